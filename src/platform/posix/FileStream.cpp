#include "platform/FileStream.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <vector>

#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/Parallel.h"
#include "platform/Process.h"
#include "platform/Signals.h"
#include "platform/posix/Files.h"

namespace {

using posix::KindError;
using posix::LinkRefused;
using posix::OpenWithoutWaiting;
using posix::ReadLink;
using posix::RealPath;
using posix::RegularOpened;

// The file that a save to `path` must replace: the path itself, or, when a
// symbolic link stands there, the file it names, so that the link survives;
// for a link to a file that does not exist yet, the file it would make in a
// folder that does. None, or the failure of a link that leads into no folder
// (ENOENT, ENOTDIR, EACCES, ELOOP). A link that cannot be followed for
// another reason is left to the open to report.
TOsError ResolveLink(const std::string& path, std::string& target) {
  target = path;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
  if (std::string resolved = RealPath(path); !resolved.empty()) {
    target = resolved;
    return {};
  }
  if (errno != ENOENT) return {};
  std::string at = path, text;
  for (int hop = 0; hop < 40; ++hop) {
    if (!ReadLink(at, text)) return TOsError::System(errno);
    at = text.starts_with("/") ? text : FolderPart(at) + text;
    if (lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) continue;
    if (errno != ENOENT) return {};
    const std::string folder = RealPath(FolderOrHere(at));
    if (folder.empty()) return TOsError::System(errno);
    target = folder + (folder == "/" ? "" : "/") + FileNamePart(at);
    return {};
  }
  return TOsError::System(ELOOP);
}

// The extended attributes of `from` (ACLs among them) given to `to`; each
// that cannot be read or that the file system refuses is left out.
void CopyExtendedAttributes([[maybe_unused]] int from, [[maybe_unused]] int to) {
#if defined(__linux__)
  ssize_t size = flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<size_t>(size), '\0');
  size = flistxattr(from, names.data(), names.size());
  if (size <= 0) return;
  names.resize(static_cast<size_t>(size));
  std::string value;
  for (size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    ssize_t length = fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<size_t>(length));
    length = fgetxattr(from, name, value.data(), value.size());
    if (length >= 0) fsetxattr(to, name, value.data(), static_cast<size_t>(length), 0);
  }
#endif
}

// `to` takes the owner and group of `from` where the process may give them,
// its extended attributes and its permission bits.
void GiveAttributes(int from, int to) {
  struct stat old;
  if (fstat(from, &old) != 0) return;
  // Only a privileged process may give a file away; any member of the group
  // may keep the group. A file that keeps neither is the process's own and
  // its group's: it is then closed to the group and to others alike.
  const bool groupKept = fchown(to, old.st_uid, old.st_gid) == 0 ||
                         fchown(to, static_cast<uid_t>(-1), old.st_gid) == 0;
  CopyExtendedAttributes(from, to);
  fchmod(to, old.st_mode & (groupKept ? 07777 : 07700));
}

}  // namespace

TFileStream::TFileStream(const std::string& path, TFileMode mode, const std::string& model)
    : path_(path) {
  if (mode == TFileMode::fmOpenRead) {
    OpenForReading();
    return;
  }
  if (TOsError error = LinkRefused(path_)) FailCreate(error);
  if (TOsError error = ResolveLink(path_, target_)) FailCreate(error);
  OpenExisting();
  const int from = existingFd_ >= 0 ? existingFd_ : OpenModel(model);
  CreateTemporary(from >= 0);
  if (from >= 0) GiveAttributes(from, fd_);
  if (from != existingFd_ && from >= 0) close(from);
}

// The model file, open for reading its attributes; -1 when there is none
// that is a regular file.
int TFileStream::OpenModel(const std::string& model) {
  if (model.empty()) return -1;
  int fd = OpenWithoutWaiting(model, O_RDONLY);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  return fd;
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) close(fd_);
  if (!temporary_.empty() && !committed_) {
    unlink(temporary_.c_str());
    KeepOnEnd(temporary_.c_str());
  }
  if (existingFd_ >= 0) close(existingFd_);
}

bool TFileStream::FileExists(const std::string& path) {
  struct stat st;
  TOsError error = LinkRefused(path);
  if (!error) {
    if (stat(path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
    error = TOsError::System(errno);
  }
  if (error == TOsError::System(ENOENT)) return false;
  throw EFOpenError(FileErrorMessage("Cannot open", path, error));
}

void TFileStream::RemoveLeftovers(const std::string& path, const std::string& sibling) {
  std::string target;
  if (LinkRefused(path) || ResolveLink(path, target)) return;
  const std::string folder = FolderOrHere(target);
  const std::string name = FileNamePart(target);
  const posix::TFolderEntries entries = posix::OpenFolderEntries(folder);
  if (!entries) return;
  while (const dirent* entry = readdir(entries.get())) {
    unsigned long owner = TemporaryOwner(entry->d_name, name, false);
    if (owner == 0 && !sibling.empty())
      owner = TemporaryOwner(entry->d_name, name + sibling, false);
    if (owner == 0 || owner == ProcessId()) continue;
    struct stat st;
    if (fstatat(dirfd(entries.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
      continue;
    }
    // A process of that number that still runs may be another program's.
    if (!ProcessEnded(owner)) continue;
    unlinkat(dirfd(entries.get()), entry->d_name, 0);
  }
}

// Looks before it opens, so that a device or FIFO is not opened at all, and
// again once open, in case it was swapped in between.
void TFileStream::OpenForReading() {
  TOsError error = LinkRefused(path_);
  struct stat st;
  if (!error) error = stat(path_.c_str(), &st) != 0 ? TOsError::System(errno) : KindError(st);
  if (!error) {
    fd_ = OpenWithoutWaiting(path_, O_RDONLY);
    error = fd_ < 0 ? TOsError::System(errno) : RegularOpened(fd_);
  }
  if (error) throw EFOpenError(FileErrorMessage("Cannot open", path_, error));
}

void TFileStream::FailCreate(TOsError error) const {
  throw EFCreateError(FileErrorMessage("Cannot create", path_, error));
}

// Opens the existing file for writing, so that a read-only file is refused
// as a plain create would refuse it, and keeps it open for what the new file
// takes from it. The file open must be the one that the path names now, not
// one that a save of another program replaced in between. Nothing is
// locked: a program reading the file goes on reading the old one, whole.
void TFileStream::OpenExisting() {
  for (;;) {
    struct stat named, opened;
    if (stat(target_.c_str(), &named) != 0) {
      if (errno == ENOENT) return;
      FailCreate(TOsError::System(errno));
    }
    if (TOsError error = KindError(named)) FailCreate(error);
    existingFd_ = OpenWithoutWaiting(target_, O_WRONLY);
    if (existingFd_ < 0) {
      if (errno == ENOENT) continue;
      FailCreate(TOsError::System(errno));
    }
    if (TOsError error = RegularOpened(existingFd_)) FailCreate(error);
    if (fstat(existingFd_, &opened) == 0 && stat(target_.c_str(), &named) == 0 &&
        opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
      return;
    }
    close(existingFd_);
    existingFd_ = -1;
  }
}

// The new file gets a name of this process with a random part,
// "<file>.<pid>.<hex>.tmp", made where no name stands: a name that another
// program or user put there first is never opened, nor removed, and another
// random part is tried. The open follows no link. A file that takes the
// attributes of another is made readable by its owner alone until it has
// them; one with none to take gets what any new file there gets (the umask,
// or the folder's default ACL), which is then what it keeps. The handlers
// that remove the new file on a signal go in before it is made, so that no
// signal finds it made and not yet theirs to remove.
void TFileStream::CreateTemporary(bool takesAttributes) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const mode_t mode = takesAttributes ? 0600 : 0666;
  for (int attempt = 0;; ++attempt) {
    temporary_ = TemporaryName(target_);
    RemoveOnEnd(temporary_.c_str());
    fd_ = open(temporary_.c_str(), flags, mode);
    if (fd_ >= 0) return;
    const TOsError error = TOsError::System(errno);
    KeepOnEnd(temporary_.c_str());
    temporary_.clear();
    if (error != TOsError::System(EEXIST) || attempt == 100) FailCreate(error);
  }
}

size_t TFileStream::Read(void* buffer, size_t count) {
  for (;;) {
    ssize_t n = read(fd_, buffer, count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) throw EReadError(kReadErrorMessage);
  }
}

namespace {

// Reads [offset, offset + count) of the file into `buffer` with pread: the
// bytes read, fewer at the end of the file; `error` set when a read fails.
size_t ReadPart(int fd, char* buffer, uint64_t offset, size_t count, int& error) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace

size_t TFileStream::ReadFully(void* buffer, size_t count) {
  // Below a part of this size a thread costs more than it saves.
  constexpr size_t kPart = 4 * 1024 * 1024;
  const size_t parts = ParallelParts(std::min<size_t>(count / kPart, 8));
  const off_t start = parts < 2 ? -1 : lseek(fd_, 0, SEEK_CUR);
  if (start < 0) return TStream::ReadFully(buffer, count);
  const size_t each = (count + parts - 1) / parts;
  std::vector<size_t> read(parts, 0);
  std::vector<int> errors(parts, 0);
  char* bytes = static_cast<char*>(buffer);
  RunParts(parts, [&](size_t i) {
    const size_t at = i * each;
    read[i] = ReadPart(fd_, bytes + at, static_cast<uint64_t>(start) + at,
                       std::min(each, count - at), errors[i]);
  });
  // The bytes read without a gap; a part that ended early ends them (the
  // file was cut meanwhile), and what later parts read counts for nothing.
  size_t done = 0;
  for (size_t i = 0; i < parts; ++i) {
    if (errors[i] != 0) throw EReadError(kReadErrorMessage);
    done += read[i];
    if (read[i] < std::min(each, count - i * each)) break;
  }
  if (lseek(fd_, start + static_cast<off_t>(done), SEEK_SET) < 0) {
    throw EReadError(kReadErrorMessage);
  }
  return done;
}

void TFileStream::DropCached() {
#ifdef POSIX_FADV_DONTNEED
  posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
#endif
}

// Every few MiB, what was written since the last time starts on its way to
// the disk while the save goes on, so that the flush in Commit, which alone
// decides, has less left to wait for; a large write goes in pieces of that
// size for it. Linux only; a failure here is the flush's to report.
constexpr size_t kWritebackStep = 4 * 1024 * 1024;

size_t TFileStream::Write(const void* buffer, size_t count) {
  const char* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const size_t piece = std::min(count - done, kWritebackStep);
    ssize_t n = write(fd_, bytes + done, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
    StartWriteback(static_cast<size_t>(n));
  }
  return done;
}

void TFileStream::StartWriteback(size_t count) {
#ifdef __linux__
  written_ += count;
  if (written_ - writtenBack_ < kWritebackStep) return;
  sync_file_range(fd_, static_cast<off_t>(writtenBack_),
                  static_cast<off_t>(written_ - writtenBack_), SYNC_FILE_RANGE_WRITE);
  writtenBack_ = written_;
#else
  (void)count;
#endif
}

void TFileStream::Flush() {
  if (fd_ < 0) return;
  int result;
  while ((result = fsync(fd_)) != 0 && errno == EINTR) {
  }
  if (result != 0) throw EWriteError(kWriteErrorMessage);
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) throw EWriteError(kWriteErrorMessage);
}

// What stands at the path is looked at once more just before the rename: a
// device, FIFO or socket put there meanwhile is not replaced.
bool TFileStream::Commit() {
  Flush();
  struct stat st;
  if (lstat(target_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    if (TOsError error = KindError(st)) FailCreate(error);
  }
  if (rename(temporary_.c_str(), target_.c_str()) != 0) FailCreate(TOsError::System(errno));
  committed_ = true;
  KeepOnEnd(temporary_.c_str());
  // Make the rename itself durable; the data is safe either way.
  int folder = open(FolderOrHere(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  const bool synced = fsync(folder) == 0;
  close(folder);
  return synced;
}

bool TFileStream::Remove(const std::string& path) { return unlink(path.c_str()) == 0; }

std::string TFileStream::Target(const std::string& path) {
  std::string target = path;
  if (LinkRefused(path)) return path;  // refused where it is opened
  if (TOsError error = ResolveLink(path, target)) {
    throw EFOpenError(FileErrorMessage("Cannot open", path, error));
  }
  return target;
}

TOsError TFileStream::SaveRefused(const std::string& path) {
  std::string target;
  if (LinkRefused(path) || ResolveLink(path, target)) return {};  // the save says so itself
  struct stat file, folder;
  if (lstat(target.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return {};
  if (stat(FolderOrHere(target).c_str(), &folder) != 0) return {};
  if (posix::StickyAllowsReplacing(file, folder)) return {};
  // The save opens the old file for writing first, then fails at the
  // rename; the file is only asked about, never opened.
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return TOsError::System(errno);
  return TOsError::System(EPERM);
}

uint64_t TFileStream::Size() const {
  struct stat st;
  return fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

uint64_t TFileStream::Links() const {
  struct stat st;
  return fstat(fd_, &st) == 0 ? st.st_nlink : 1;
}

uint64_t TFileStream::StoredBytes() const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return 0;
  const auto size = static_cast<uint64_t>(st.st_size);
  return std::min(size, static_cast<uint64_t>(st.st_blocks) * 512);  // st_blocks: 512-byte units
}

// A device, FIFO or socket is never taken for the same file: nothing can be
// saved to one.
TNameAt NameAt(const std::string& path, const std::string& file) {
  struct stat named, reached, other;
  if (lstat(path.c_str(), &named) != 0) return TNameAt::kNothing;
  if (stat(path.c_str(), &reached) != 0 || stat(file.c_str(), &other) != 0 ||
      !(S_ISREG(reached.st_mode) || S_ISDIR(reached.st_mode))) {
    return TNameAt::kOther;
  }
  const bool same = reached.st_dev == other.st_dev && reached.st_ino == other.st_ino;
  return same ? TNameAt::kSameFile : TNameAt::kOther;
}
