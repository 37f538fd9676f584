// The file stream on Windows (included by platform/FileStream.h, which states
// what both sides promise).
//
// A file read is shared with every other opener, so that no reader makes a
// save fail; the existing file while it is replaced is shared with readers;
// the new file with nobody but one who deletes it (Ctrl+C or Ctrl+Break
// during the save does, before it ends the process). Anything but a file on
// a disk (a device name, a pipe) is refused. The existing file is held until
// Commit, which must let it go just before it moves the new file over it: a
// move does not replace a file that a handle holds open, even one shared for
// deletion. When another program holds it, the move is tried again for up
// to two seconds; then it fails with EFCreateError, the old file stays and
// the new one is removed. A link at the path is replaced, not the file it
// names. The new file is named "<path>.<process id>.tmp" and carries the old
// file's hidden, system, archive and not-indexed attributes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ErrorText.h"
#include "platform/Stream.h"
#include "platform/windows/Handle.h"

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
  uint64_t Links() const;
  // The bytes the file really stores: its size, or less when it has holes
  // (the blocks the file system gave it, where fewer); 0 when that cannot
  // be told.
  uint64_t StoredBytes() const;

  static bool FileExists(const std::string& path);
  static void RemoveLeftovers(const std::string& path, const std::string& sibling = {});
  static bool Remove(const std::string& path);
  static std::string Target(const std::string& path);

 private:
  void OpenForReading();
  void HoldExisting();
  void CreateTemporary();
  [[noreturn]] void FailCreate(TOsError error) const;
  [[noreturn]] void FailCreate(unsigned long error) const;

  std::string path_;
  std::string temporary_;
  THandle file_;      // the file read, or the new file written
  THandle existing_;  // the existing file, held while it is replaced
  bool committed_ = false;
  bool flushed_ = false;
  bool held_ = false;  // another program held the existing file, sharing it with nobody
};
