// A file as a stream, with a POSIX side and a Windows side of its own
// (posix/FileStream.cpp, windows/FileStream.cpp). Both sides promise:
//
// fmOpenRead opens an existing file for reading. Other programs may read it
// meanwhile, and a save may replace it: the reader goes on with the file it
// opened, whole. Throws EFOpenError "Cannot open file "<path>". <OS text>".
// Links() tells how many names (hard links) the file has.
//
// fmCreate replaces the file safely: the writes go to a new file in the same
// folder, and only Commit() puts it in place of the old one, once Flush()
// (which Commit calls when it has not run) has made its bytes reach the disk
// and closed it. Commit returns whether the move itself has reached the disk
// too. Destroying the stream without a Commit removes the new file, so the
// old contents stay. The new file takes the attributes of the file it
// replaces, or, when there is none, those of the file at `model` where one
// is given and exists, or else those of any new file in its folder. The
// constructor and Commit throw EFCreateError "Cannot create file "<path>".
// <OS text>"; Flush and Commit throw EWriteError when the bytes cannot be
// made to reach the disk.
//
// Read throws EReadError "Stream read error"; Write returns fewer bytes than
// given when the disk is full. Whatever the stream holds is released when the
// process ends, however it ends.
//
// Both opens refuse, with the OS text "Not a regular file", anything at the
// path but a regular file or a link to one, and never replace it; a folder
// gives the system's own failure.
//
// TFileStream::FileExists(path): true when `path` names something that is not
// a folder; false when nothing stands there (or a folder). Throws EFOpenError
// when what stands there cannot be examined (a link loop, a folder that may
// not be searched, an I/O error).
//
// TFileStream::Target(path): the file that a save to `path` replaces: the
// path itself, or the file that a symbolic link there names (one that does
// not exist yet, in a folder that does, included). Throws EFOpenError
// "Cannot open file "<path>". <OS text>" for a link that leads into no
// folder (a share not mounted yet).
//
// TFileStream::Remove(path): removes the file at `path`; false when it could
// not.
//
// TFileStream::SaveRefused(path): the failure that every save to `path`
// would end in, whatever is done before it, or none: in a folder with the
// sticky bit, only the owner of the file there (or of the folder) may
// replace it (POSIX; none on Windows).
//
// TFileStream::RemoveLeftovers(path, sibling): removes the new files that
// saves to `path`, and to the file `path` + `sibling` beside it when a sibling
// is named, by processes that have ended left behind ("<file>.<pid>.tmp",
// the process's own files only), in one look at the folder. Only a copy that
// holds the file's TFileLock may call it. Throws nothing.
//
// How each side shares the file with other programs:
//
// POSIX.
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
// The new file is named "<file>.<pid>.<random hex>.tmp", made where no name
// stands. It takes the old file's (or the
// model's) owner and group where the process may give them (a group it may
// not keep leaves the file closed to group and others), its extended
// attributes (ACLs included) where the file system takes them, and its
// permission bits, and is readable by its owner alone until then; with no
// file to take them from, it gets what any new file in its folder gets.
// Until Commit has renamed it, SIGINT, and SIGTERM and SIGHUP where they
// would end the process, remove it before the process ends.
//
// Windows.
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
#ifdef _WIN32
#include "platform/windows/Handle.h"
#endif

enum class TFileMode { fmOpenRead, fmCreate };

class TFileStream : public TStream {
 public:
  TFileStream(const std::string& path, TFileMode mode, const std::string& model = {});
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  ~TFileStream() override;

  size_t Read(void* buffer, size_t count) override;
#ifndef _WIN32
  // A large read in parts on threads of their own, so that the fresh memory
  // it fills is taken on several processors at once.
  size_t ReadFully(void* buffer, size_t count) override;
#endif
  // Tells the system that the bytes read are held elsewhere now: it may
  // drop its copies of them (POSIX only; only a hint).
  void DropCached();
  size_t Write(const void* buffer, size_t count) override;
  void Flush();
  bool Commit();
  uint64_t Links() const;
  // The size of the file open for reading, as it is now.
  uint64_t Size() const;
  // The bytes the file really stores: its size, or less when it has holes
  // (the blocks the file system gave it, where fewer); 0 when that cannot
  // be told.
  uint64_t StoredBytes() const;

  static bool FileExists(const std::string& path);
  static void RemoveLeftovers(const std::string& path, const std::string& sibling = {});
  static bool Remove(const std::string& path);
  static std::string Target(const std::string& path);
  static TOsError SaveRefused(const std::string& path);

 private:
  void OpenForReading();
  void OpenExisting();
  void CreateTemporary(bool takesAttributes);
  [[noreturn]] void FailCreate(TOsError error) const;

  std::string path_;
  std::string temporary_;
  bool committed_ = false;
#ifdef _WIN32
  [[noreturn]] void FailCreate(unsigned long error) const;

  THandle file_;      // the file read, or the new file written
  THandle existing_;  // the existing file, held while it is replaced
  bool flushed_ = false;
  bool held_ = false;  // another program held the existing file, sharing it with nobody
#else
  static int OpenModel(const std::string& model);
  void StartWriteback(size_t count);

  std::string target_;        // the file replaced: path_, or the file a link there names
  int fd_ = -1;               // the file read, or the new file written
  int existingFd_ = -1;       // the existing file, while it is replaced
  uint64_t written_ = 0;      // bytes written to the new file
  uint64_t writtenBack_ = 0;  // of those, the ones sent on their way to the disk
#endif
};

// What stands at `path`, looked at without following a link there, beside
// the file that `file` names: nothing (or nothing that can be looked at);
// that very file or folder, reached through a link, another name or another
// spelling of its path (the same device and inode; on Windows the same
// volume and file index); or something else: another file or folder, a link
// that leads nowhere, a device, FIFO or socket. On Windows a device's name
// (NUL, CON) is nothing there. Throws nothing.
enum class TNameAt { kNothing, kSameFile, kOther };
TNameAt NameAt(const std::string& path, const std::string& file);
