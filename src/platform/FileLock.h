// The lock that keeps a second copy of the program away from a data file for
// a whole run: from before the load until after the save, also while the
// file does not exist yet. It is taken on the folder that holds the file,
// which needs no file of its own. POSIX: an flock(2) of the folder, advisory,
// binding every copy of the program. Windows: a mutex named after the
// folder's identity (volume and file index, so every spelling of its path
// gives the same one), shared by the processes of one log-on session.
//
// The constructor throws EFOpenError "Cannot open file "<path>". <OS text>",
// with the text of a sharing violation when another copy holds the lock.
// The lock is let go when the object is destroyed or the process ends,
// however it ends.
#pragma once

#include <string>

#ifdef _WIN32
#include "platform/windows/Handle.h"
#endif

class TFileLock {
 public:
  explicit TFileLock(const std::string& path);
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  ~TFileLock();

 private:
#ifdef _WIN32
  THandle mutex_;
#else
  int fd_ = -1;  // the folder
#endif
};
