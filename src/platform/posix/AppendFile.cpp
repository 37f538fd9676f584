#include "platform/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/Process.h"

namespace {

// Whether a file of `owner` in the folder of `path` may be trusted: anywhere
// but in a sticky folder that everybody may write to, where anybody may have
// put it; there only the user's own and the folder owner's (as the kernel's
// protected_symlinks rule has it for links).
bool Trusted(const std::string& path, uid_t owner) {
  const std::string folder = FolderPart(path).empty() ? "." : FolderPart(path);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return false;
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  return (st.st_mode & kShared) != kShared || owner == geteuid() || owner == st.st_uid;
}

// Opens without following a link and without waiting on a FIFO; anything but
// a regular file is refused, and one that another user may have planted.
// Returns -1 with errno set.
int OpenRegular(const std::string& path, int access) {
  int fd = open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  // A file of another kind is refused as a folder would be (EISDIR for
  // both): the open's caller words it.
  int error = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EISDIR;
  if (error == 0 && !Trusted(path, st.st_uid)) error = EACCES;
  int flags = fcntl(fd, F_GETFL);
  if (error == 0 && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) error = errno;
  if (error != 0) {
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<TAppendFile> TAppendFile::OpenExisting(const std::string& path) {
  std::unique_ptr<TAppendFile> file(new TAppendFile());
  file->fd_ = OpenRegular(path, O_RDWR);
  file->writable_ = file->fd_ >= 0;
  if (file->fd_ < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    file->fd_ = OpenRegular(path, O_RDONLY);
  }
  if (file->fd_ >= 0) return file;
  if (errno == ENOENT) return nullptr;
  // A link is refused by its own open failure (ELOOP), worded by the system.
  const TOsError error = errno == EISDIR ? TOsError::NotRegularFile() : TOsError::System(errno);
  throw EFOpenError(FileErrorMessage("Cannot open", path, error));
}

TAppendFile::~TAppendFile() {
  if (fd_ >= 0) close(fd_);
}

std::string TAppendFile::ReadAll() {
  std::string bytes;
  char buffer[64 * 1024];
  off_t offset = 0;
  for (;;) {
    ssize_t n = pread(fd_, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(kReadErrorMessage);
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
}

void TAppendFile::WriteAt(uint64_t offset, std::string_view bytes) {
  if (!writable_) throw EWriteError(kWriteErrorMessage);
  while (!bytes.empty()) {
    ssize_t n = pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EWriteError(kWriteErrorMessage);
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
}

bool TAppendFile::Removed() const {
  struct stat st;
  return fstat(fd_, &st) == 0 && st.st_nlink == 0;
}

void TAppendFile::Truncate(uint64_t size) {
  if (!writable_ || ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    throw EWriteError(kWriteErrorMessage);
  }
}

void TAppendFile::Sync() {
  int result;
  do {
#if defined(__linux__)
    result = fdatasync(fd_);
#else
    result = fsync(fd_);
#endif
  } while (result != 0 && errno == EINTR);
  if (!writable_ || result != 0) throw EWriteError(kWriteErrorMessage);
}
