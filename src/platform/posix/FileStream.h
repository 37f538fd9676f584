// The file stream on POSIX (included by platform/FileStream.h, which states
// what both sides promise).
//
// Nothing is locked: a program that reads the file (the companion tool, a
// backup) never makes a load or a save fail, and keeps reading the file it
// opened, whole, while a save puts a new one in its place. The copies of the
// program keep each other out with TFileLock. A symbolic link at the path
// stays: the file it names is the one replaced, also one that does not exist
// yet in a folder that does; in a sticky folder that everybody may write to,
// only a link of the user or of the folder's owner is followed (as the
// kernel's protected_symlinks rule has it), else the open fails with EACCES.
// Nothing is opened that blocks: a device, FIFO or socket is refused before
// it is opened and again once open, and never replaced.
//
// The new file is named "<file>.<pid>.tmp". It takes the old file's (or the
// model's) owner and group where the process may give them (a group it may
// not keep leaves the file closed to group and others), its extended
// attributes (ACLs included) where the file system takes them, and its
// permission bits, and is readable by its owner alone until then; with no
// file to take them from, it gets what any new file in its folder gets.
// Until Commit has renamed it, SIGINT, and SIGTERM and SIGHUP where they
// would end the process, remove it before the process ends.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ErrorText.h"
#include "platform/Stream.h"

class TFileStream : public TStream {
 public:
  TFileStream(const std::string& path, TFileMode mode, const std::string& model = {});
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  ~TFileStream() override;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  void Flush();
  bool Commit();

  static bool FileExists(const std::string& path);
  static void RemoveLeftovers(const std::string& path, const std::string& sibling = {});
  static bool Remove(const std::string& path);
  static std::string Target(const std::string& path);
  uint64_t Links() const;
  // The bytes the file really stores: its size, or less when it has holes
  // (the blocks the file system gave it, where fewer); 0 when that cannot
  // be told.
  uint64_t StoredBytes() const;

 private:
  void OpenForReading();
  void OpenExisting();
  static int OpenModel(const std::string& model);
  void CreateTemporary(bool takesAttributes);
  [[noreturn]] void FailCreate(TOsError error) const;
  void StartWriteback(size_t count);

  std::string path_;
  std::string target_;  // the file replaced: path_, or the file a link there names
  std::string temporary_;
  int fd_ = -1;      // the file read, or the new file written
  int existingFd_ = -1;  // the existing file, while it is replaced
  bool committed_ = false;
  uint64_t written_ = 0;      // bytes written to the new file
  uint64_t writtenBack_ = 0;  // of those, the ones sent on their way to the disk
};
