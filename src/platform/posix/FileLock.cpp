#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/Process.h"

namespace {

// Takes the exclusive lock of `fd` without waiting; the failure, if any: a
// sharing violation when another open file holds the lock.
TOsError LockExclusively(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return TOsError::SharingViolation();
    if (errno != EINTR) return TOsError::System(errno);
  }
  return {};
}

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

void TFileLock::Release() noexcept {
  for (int& fd : fds_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

// Locks the folder of `file` in the first free place, unless it is a folder
// locked already; a failure names `path`.
void TFileLock::Lock(const std::string& path, const std::string& file) {
  int fd =
      AboveStandardChannels(open(FolderOrHere(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd < 0) {
    throw EFOpenError(FileErrorMessage("Cannot open", FolderName(file), TOsError::System(errno)));
  }
  struct stat locked, candidate;
  if (fds_[0] >= 0 && fstat(fds_[0], &locked) == 0 && fstat(fd, &candidate) == 0 &&
      locked.st_dev == candidate.st_dev && locked.st_ino == candidate.st_ino) {
    close(fd);
    return;
  }
  (fds_[0] < 0 ? fds_[0] : fds_[1]) = fd;
  if (TOsError error = LockExclusively(fd)) {
    throw EFOpenError(FileErrorMessage("Cannot open", path, error));
  }
}
