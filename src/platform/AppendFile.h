// A file kept open to be read at any place and written at its end, as the
// register's journal is: its entries are read at the start and appended one
// after another through the handle that made or opened it, so that a name
// changed meanwhile (a link planted there, the file removed) is never
// written through. Nothing but a regular file of one name is taken, and a
// link is never followed.
//
// Open and CreateNew throw EFOpenError "Cannot open file "<path>". <OS text>"
// and EFCreateError "Cannot create file ..."; ReadAt throws EReadError
// "Stream read error"; WriteAt, Truncate and Sync throw EWriteError "Stream
// write error" (a full disk, a file that may not be written).
//
// POSIX: the file is shared with every other program. Windows: the program
// shares it with readers and with one who deletes or renames it; the
// companion tool opens it to read alone, sharing it with every other opener
// (ForReading), so that a listing never keeps a start or a rename from
// working.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ErrorText.h"
#ifdef _WIN32
#include "platform/windows/Handle.h"
#endif

class TAppendFile {
 public:
  // What stands at a name, looked at without following a link.
  enum class TFound {
    kNothing,  // no name there
    kFile,     // a regular file of one name, open
    kForeign,  // anything else: a link, a folder, a device, a file of several
               // names, or another user's file that may not be opened
  };

  // The file at `path`, for reading and writing where it may be written, else
  // for reading (ForReading: for reading alone); null with `found` saying
  // what stands there instead. Throws EFOpenError for a file of the user's
  // own that cannot be opened, and when the folder cannot be searched.
  static std::unique_ptr<TAppendFile> Open(const std::string& path, TFound& found);
  static std::unique_ptr<TAppendFile> ForReading(const std::string& path, TFound& found);
  // A new file at `path`, where no name stands (never through a link), for
  // the journal of the register file at `model`: that file's owner and
  // group where they can be given (when the group cannot, the new file is
  // closed to group and others), its permission bits with the owner's read
  // and write besides, and no access control list; with no such file, for
  // its owner alone. Null when a name stands at `path` already. Throws
  // EFCreateError.
  static std::unique_ptr<TAppendFile> CreateNew(const std::string& path, const std::string& model);

  TAppendFile(const TAppendFile&) = delete;
  TAppendFile& operator=(const TAppendFile&) = delete;
  ~TAppendFile();

  uint64_t Size() const;
  // Reads `count` bytes at `offset`; fewer only where the file ends.
  size_t ReadAt(uint64_t offset, void* buffer, size_t count) const;
  // Whether every byte from `offset` to the end is zero (a hole reads as
  // zeros), looked at without reading a hole.
  bool ZerosFrom(uint64_t offset) const;
  // Whether the file stores nothing (a hole) somewhere in [from, to).
  bool HoleWithin(uint64_t from, uint64_t to) const;
  // Writes all of `bytes` at `offset`, the file growing as needed.
  void WriteAt(uint64_t offset, std::string_view bytes);
  // Cuts the file to `size` bytes.
  void Truncate(uint64_t size);
  // Returns once what was written has reached the disk.
  void Sync();
  bool Writable() const { return writable_; }
  // Whether the file has no name any more (another program removed it),
  // while it stays open here.
  bool Removed() const;
  // Whether `path` still names this file.
  bool NamedBy(const std::string& path) const;

  // Whether the file may be taken for the journal of the register file at
  // `rejestr` (a link there followed already): the user's own, or the
  // register's owner's, or, for a register its group may write, a member's
  // of that group; and no access control list on either, and no one may
  // write it who may not write the register. With no register file, only
  // the user's own. Windows: only the user's own.
  bool TrustedBeside(const std::string& rejestr) const;
  // Whether the file belongs to the user running the program.
  bool Own() const;

  // Renames `from` to `to` only where no name stands at `to` (never
  // replacing one, also where the file system has no such rename), and makes
  // the rename reach the disk. The failure, if any: the system's EEXIST
  // (ERROR_ALREADY_EXISTS) when a name stands there.
  static TOsError Rename(const std::string& from, const std::string& to);
  // Whether the failure of Rename says that a name stands at the target.
  static bool NameTaken(TOsError error);
  // Removes the name `path` when it names a file; false when it could not.
  static bool Remove(const std::string& path);
  // The paths of the names in the folder of `path` that begin with its file
  // name and a dot, in no particular order. Empty when the folder cannot be
  // read.
  static std::vector<std::string> Siblings(const std::string& path);

 private:
  TAppendFile() = default;
  static std::unique_ptr<TAppendFile> Opened(const std::string& path, TFound& found, bool writing);

#ifdef _WIN32
  THandle file_;
#else
  int fd_ = -1;
#endif
  bool writable_ = false;
};
