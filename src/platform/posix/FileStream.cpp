#include "platform/FileStream.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/System.h"

namespace {

bool LockNow(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The file that a save to `path` must replace: the path itself, or, when a
// symbolic link stands there, the file it names, so that the link survives.
std::string ResolveLink(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

}  // namespace

TFileStream::TFileStream(const std::string& path, TFileMode mode) : path_(path) {
  if (mode == TFileMode::fmOpenRead) {
    OpenForReading();
  } else {
    target_ = ResolveLink(path_);
    LockExisting();
    CreateTemporary();
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) close(fd_);
  if (!temporary_.empty() && !committed_) unlink(temporary_.c_str());
  if (lockFd_ >= 0) close(lockFd_);
}

bool TFileStream::FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void TFileStream::OpenForReading() {
  fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0 || !LockNow(fd_)) {
    throw EFOpenError(FileErrorMessage("Cannot open", path_, errno));
  }
}

void TFileStream::FailCreate(int error) const {
  throw EFCreateError(FileErrorMessage("Cannot create", path_, error));
}

// Opens the existing file for writing (so a read-only file or a folder is
// refused as a plain create would refuse it) and locks it. The lock must sit
// on the file that the path names now, not on one a finished save replaced.
void TFileStream::LockExisting() {
  for (;;) {
    lockFd_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (lockFd_ < 0) {
      if (errno == ENOENT) return;
      FailCreate(errno);
    }
    if (!LockNow(lockFd_)) FailCreate(errno);
    struct stat locked, named;
    if (fstat(lockFd_, &locked) == 0 && stat(target_.c_str(), &named) == 0 &&
        locked.st_ino == named.st_ino && locked.st_dev == named.st_dev) {
      return;
    }
    close(lockFd_);
    lockFd_ = -1;
  }
}

// The new file gets a name of this process; should something already stand
// there (a planted link, a leftover), a fresh unpredictable name is taken.
// Neither open follows a symbolic link.
void TFileStream::CreateTemporary() {
  temporary_ = target_ + "." + std::to_string(getpid()) + ".tmp";
  fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0 && errno == EEXIST) {
    temporary_ = target_ + ".XXXXXX";
    fd_ = mkstemp(temporary_.data());
    if (fd_ >= 0) {
      fcntl(fd_, F_SETFD, FD_CLOEXEC);  // one thread: no exec can come between
      mode_t mask = umask(0);
      umask(mask);
      fchmod(fd_, 0666 & ~mask);
    }
  }
  if (fd_ < 0) {
    int error = errno;
    temporary_.clear();
    FailCreate(error);
  }
  struct stat old;
  if (lockFd_ >= 0 && fstat(lockFd_, &old) == 0) {
    if (fchown(fd_, old.st_uid, old.st_gid) != 0) {
      // Only a privileged process may give the file away; keeping our own
      // ownership is then the best there is.
    }
    fchmod(fd_, old.st_mode & 07777);
  }
}

size_t TFileStream::Read(void* buffer, size_t count) {
  for (;;) {
    ssize_t n = read(fd_, buffer, count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) throw EReadError(kReadErrorMessage);
  }
}

size_t TFileStream::Write(const void* buffer, size_t count) {
  const char* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = write(fd_, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  StartWriteback(done);
  return done;
}

// Every few MiB, what was written since the last time starts on its way to
// the disk while the save goes on, so that the flush in Commit, which alone
// decides, has less left to wait for. Linux only; a failure here is the
// flush's to report.
void TFileStream::StartWriteback(size_t count) {
#ifdef __linux__
  constexpr uint64_t kWritebackStep = 4 * 1024 * 1024;
  written_ += count;
  if (written_ - writtenBack_ < kWritebackStep) return;
  sync_file_range(fd_, static_cast<off_t>(writtenBack_),
                  static_cast<off_t>(written_ - writtenBack_), SYNC_FILE_RANGE_WRITE);
  writtenBack_ = written_;
#else
  (void)count;
#endif
}

void TFileStream::Commit() {
  if (fsync(fd_) != 0) throw EWriteError(kWriteErrorMessage);
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) throw EWriteError(kWriteErrorMessage);
  if (rename(temporary_.c_str(), target_.c_str()) != 0) FailCreate(errno);
  committed_ = true;
  // Make the rename itself durable; the data is safe either way.
  std::string folderPath = FolderPart(target_);
  int folder = open(folderPath.empty() ? "." : folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
}
