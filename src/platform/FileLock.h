// The lock that keeps a second copy of the program away from a data file for
// a whole run: from before the load until after the save, also while the
// file does not exist yet. It is taken on the folder that holds the file,
// which needs no file of its own, and, when the file is a link into another
// folder, on the folder of the file it names as well, so that every copy
// working on that file meets it, however it reaches the file. POSIX: an
// flock(2) of each folder, advisory, binding every copy of the program.
// Windows: a mutex named after each folder's identity (volume and file index,
// so every spelling of its path gives the same one), shared by the processes
// of one log-on session.
//
// The constructor throws EFOpenError "Cannot open file "<path>". <OS text>",
// with the text of a sharing violation when another copy holds the lock, and
// naming the folder instead when the folder itself cannot be opened (one the
// user may not read). The lock is let go when the object is destroyed or the
// process ends, however it ends.
#pragma once

#include <string>

#ifdef _WIN32
#include "platform/windows/Handle.h"
#endif

class TFileLock {
 public:
  // Locks the folder of `path`, and that of `target` (the file that `path`
  // names, a link there followed) when it is another folder.
  explicit TFileLock(const std::string& path, const std::string& target = {});
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  ~TFileLock();

 private:
  void Lock(const std::string& path, const std::string& file);
  void Release() noexcept;

#ifdef _WIN32
  THandle mutexes_[2];
  std::string names_[2];
#else
  int fds_[2] = {-1, -1};  // the folders
#endif
};
