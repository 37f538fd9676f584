#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/System.h"
#include "platform/posix/Flock.h"

int LockExclusively(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return kSharingViolationError;
    if (errno != EINTR) return errno;
  }
  return 0;
}

namespace {

// Moves a descriptor that the system gave in place of a closed standard
// channel above them: held for the whole run, it must not pass for one.
int AboveStandardChannels(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int error = errno;
  close(fd);
  errno = error;
  return moved;
}

}  // namespace

TFileLock::TFileLock(const std::string& path) {
  const std::string folder = FolderPart(path);
  fd_ = AboveStandardChannels(
      open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int error = fd_ < 0 ? errno : LockExclusively(fd_);
  if (error != 0) {
    if (fd_ >= 0) close(fd_);
    throw EFOpenError(FileErrorMessage("Cannot open", path, error));
  }
}

TFileLock::~TFileLock() { close(fd_); }
