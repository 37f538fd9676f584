// An existing file kept open to be read whole and written at any place, as
// the register's journal is: its entries are read at the start and appended
// one after another. The file is opened only if it is a regular file reached
// without following a link. Where it may be read but not written (another
// user's file, a read-only disk), it is opened for reading, and every write
// fails. In a sticky folder that everybody may write to (POSIX), only a file
// of the user or of the folder's owner is opened: another user's is refused
// as one that may not be read. The handle is closed when the object is
// destroyed.
//
// OpenExisting throws EFOpenError "Cannot open file "<path>". <OS text>";
// ReadAll throws EReadError "Stream read error"; WriteAt, Truncate and Sync
// throw EWriteError "Stream write error" (a full disk, a read-only file).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#ifdef _WIN32
#include "platform/windows/Handle.h"
#endif

class TAppendFile {
 public:
  // The file at `path`, or null when nothing stands there.
  static std::unique_ptr<TAppendFile> OpenExisting(const std::string& path);

  TAppendFile(const TAppendFile&) = delete;
  TAppendFile& operator=(const TAppendFile&) = delete;
  ~TAppendFile();

  std::string ReadAll();
  // Writes all of `bytes` at `offset`, the file growing as needed.
  void WriteAt(uint64_t offset, std::string_view bytes);
  // Cuts the file to `size` bytes.
  void Truncate(uint64_t size);
  // Returns once what was written has reached the disk.
  void Sync();
  // Whether the file has no name any more (another program removed it),
  // while it stays open here.
  bool Removed() const;

 private:
  TAppendFile() = default;

#ifdef _WIN32
  THandle file_;
#else
  int fd_ = -1;
#endif
  bool writable_ = false;
};
