// The file stream on POSIX (included by platform/FileStream.h, which states
// what both sides promise).
//
// Other openers are kept out with flock(2) locks: advisory, so they bind every
// copy of the program and any program that takes the same locks, but not one
// that opens the file without asking. fmOpenRead locks the file it reads.
// fmCreate locks the existing file until the stream is destroyed; Commit
// renames the new file over it. A symbolic link at the path stays: the file
// it names is the one replaced; in a sticky folder that everybody may write
// to, only a link of the user or of the folder's owner is followed (as the
// kernel's protected_symlinks rule has it), else the open fails with EACCES.
// Nothing is opened that blocks: a device, FIFO or socket is refused before
// it is opened and again once open, and never replaced.
//
// The new file is named "<file>.<pid>.tmp" (another unpredictable name when
// that one is taken) and is made readable by its owner alone; it then takes
// the old file's owner and group where the process may give them, its
// extended attributes (ACLs included) where the file system takes them, and
// its permission bits; with no old file, 0666 less the umask. Until Commit
// has renamed it, SIGINT, and SIGTERM and SIGHUP where they would end the
// process, remove it before the process ends.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Stream.h"

class TFileStream : public TStream {
 public:
  TFileStream(const std::string& path, TFileMode mode);
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  ~TFileStream() override;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  void Flush();
  bool Commit();
  void TakeAttributesOf(const std::string& model);

  static bool FileExists(const std::string& path);
  static void RemoveLeftovers(const std::string& path, const std::string& sibling = {});
  static bool Remove(const std::string& path);
  static std::string Target(const std::string& path);

 private:
  void OpenForReading();
  void LockExisting();
  void CreateTemporary();
  void TakeOver();
  [[noreturn]] void FailCreate(int error) const;
  void StartWriteback(size_t count);

  std::string path_;
  std::string target_;  // the file replaced: path_, or the file a link there names
  std::string temporary_;
  int fd_ = -1;      // the file read, or the new file written
  int lockFd_ = -1;  // the existing file, locked while it is replaced
  bool committed_ = false;
  uint64_t written_ = 0;      // bytes written to the new file
  uint64_t writtenBack_ = 0;  // of those, the ones sent on their way to the disk
};
