#include "platform/AppendFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#if defined(__linux__)
#include <sys/syscall.h>
#include <sys/xattr.h>
#endif

#include "platform/Exception.h"
#include "platform/Process.h"
#include "platform/posix/Files.h"

namespace {

constexpr const char* kAclName = "system.posix_acl_access";
// An access control list of no more than its three entries of owner, group
// and others says nothing that the permission bits do not: 4 bytes of
// header and 8 an entry.
constexpr ssize_t kPlainAcl = 4 + 3 * 8;

[[noreturn]] void FailOpen(const std::string& path, int error) {
  throw EFOpenError(FileErrorMessage("Cannot open", path, TOsError::System(error)));
}

// Whether an access control list beyond the permission bits stands on the
// file open at `fd`, or at `path`.
bool HasAcl([[maybe_unused]] int fd) {
#if defined(__linux__)
  return fgetxattr(fd, kAclName, nullptr, 0) > kPlainAcl;
#else
  return false;
#endif
}

bool HasAcl([[maybe_unused]] const std::string& path) {
#if defined(__linux__)
  return getxattr(path.c_str(), kAclName, nullptr, 0) > kPlainAcl;
#else
  return false;
#endif
}

// Whether the user `uid` belongs to the group `gid`: as its first group or a
// member named in the group. A user or group that cannot be looked up
// belongs to none.
bool Member(uid_t uid, gid_t gid) {
  std::string room(16 * 1024, '\0');
  struct passwd user, *foundUser = nullptr;
  if (getpwuid_r(uid, &user, room.data(), room.size(), &foundUser) != 0 || foundUser == nullptr) {
    return false;
  }
  if (user.pw_gid == gid) return true;
  const std::string name = user.pw_name;
  struct group group, *foundGroup = nullptr;
  if (getgrgid_r(gid, &group, room.data(), room.size(), &foundGroup) != 0 ||
      foundGroup == nullptr) {
    return false;
  }
  for (char** member = group.gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (name == *member) return true;
  }
  return false;
}

// Opens what `path` names without following a link and without waiting on a
// FIFO; -1 with errno set.
int OpenNoFollow(const std::string& path, int access) {
  return posix::OpenWithoutWaiting(path, access | O_NOFOLLOW);
}

// The open file is a regular file of one name, waiting again as a file does.
bool RegularOfOneName(int fd) {
  struct stat st;
  return !posix::RegularOpened(fd) && fstat(fd, &st) == 0 && st.st_nlink == 1;
}

// The permission bits of a journal beside the register file of `model`,
// once it has been given that file's owner and group where it may be.
mode_t JournalMode(int fd, const std::string& model) {
  struct stat st;
  if (model.empty() || stat(model.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0600;
  const bool groupKept =
      fchown(fd, st.st_uid, st.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), st.st_gid) == 0;
  const mode_t mode = (st.st_mode & 0777) | S_IRUSR | S_IWUSR;
  return groupKept ? mode : mode & 0700;
}

bool SyncFolder(const std::string& path) {
  const int folder = open(FolderOrHere(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  const bool synced = fsync(folder) == 0;
  close(folder);
  return synced;
}

// rename(2) that never replaces: 0, or the failure's errno.
int RenameExclusive(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kNoReplace) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  // A file system without that rename: a second name, then the first goes.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

}  // namespace

// For writing too (falling back to reading where writing is refused), or
// for reading alone.
std::unique_ptr<TAppendFile> TAppendFile::Opened(const std::string& path, TFound& found,
                                                 bool writing) {
  found = TFound::kForeign;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) FailOpen(path, errno);
    found = TFound::kNothing;
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) return nullptr;
  std::unique_ptr<TAppendFile> file(new TAppendFile());
  file->fd_ = writing ? OpenNoFollow(path, O_RDWR) : -1;
  file->writable_ = file->fd_ >= 0;
  if (!writing || (file->fd_ < 0 &&
                   (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY))) {
    file->fd_ = OpenNoFollow(path, O_RDONLY);
  }
  if (file->fd_ < 0) {
    if (errno == ENOENT) found = TFound::kNothing;
    // The user's own file is the user's to mend; anyone else's is passed by.
    if (errno != ENOENT && errno != ELOOP && st.st_uid == geteuid()) FailOpen(path, errno);
    return nullptr;
  }
  if (!RegularOfOneName(file->fd_)) return nullptr;
  found = TFound::kFile;
  return file;
}

std::unique_ptr<TAppendFile> TAppendFile::CreateNew(const std::string& path,
                                                    const std::string& model) {
  std::unique_ptr<TAppendFile> file(new TAppendFile());
  file->fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file->fd_ < 0) {
    if (errno == EEXIST) return nullptr;
    throw EFCreateError(FileErrorMessage("Cannot create", path, TOsError::System(errno)));
  }
  file->writable_ = true;
  const mode_t mode = JournalMode(file->fd_, model);
#if defined(__linux__)
  fremovexattr(file->fd_, kAclName);  // one that the folder's default ACL gave it
#endif
  fchmod(file->fd_, mode);
  return file;
}

TAppendFile::~TAppendFile() {
  if (fd_ >= 0) close(fd_);
}

uint64_t TAppendFile::Size() const {
  struct stat st;
  if (fstat(fd_, &st) != 0) throw EReadError(kReadErrorMessage);
  return static_cast<uint64_t>(st.st_size);
}

size_t TAppendFile::ReadAt(uint64_t offset, void* buffer, size_t count) const {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(kReadErrorMessage);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool TAppendFile::ZerosFrom(uint64_t offset) const {
  const uint64_t size = Size();
  char buffer[64 * 1024];
  uint64_t at = offset;
  while (at < size) {
    off_t data = lseek(fd_, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0 && errno == ENXIO) return true;  // nothing but a hole to the end
    if (data < 0) data = static_cast<off_t>(at);
    off_t hole = lseek(fd_, data, SEEK_HOLE);
    const uint64_t end = hole < 0 ? size : static_cast<uint64_t>(hole);
    for (at = static_cast<uint64_t>(data); at < end;) {
      const size_t n =
          ReadAt(at, buffer, static_cast<size_t>(std::min<uint64_t>(sizeof buffer, end - at)));
      if (n == 0) return true;
      for (size_t i = 0; i < n; ++i) {
        if (buffer[i] != 0) return false;
      }
      at += n;
    }
  }
  return true;
}

bool TAppendFile::HoleWithin(uint64_t from, uint64_t to) const {
  const off_t hole = lseek(fd_, static_cast<off_t>(from), SEEK_HOLE);
  return hole >= 0 && static_cast<uint64_t>(hole) < to;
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

bool TAppendFile::Removed() const {
  struct stat st;
  return fstat(fd_, &st) == 0 && st.st_nlink == 0;
}

bool TAppendFile::NamedBy(const std::string& path) const {
  struct stat named, opened;
  return lstat(path.c_str(), &named) == 0 && fstat(fd_, &opened) == 0 &&
         named.st_ino == opened.st_ino && named.st_dev == opened.st_dev;
}

bool TAppendFile::Own() const {
  struct stat st;
  return fstat(fd_, &st) == 0 && st.st_uid == geteuid();
}

bool TAppendFile::TrustedBeside(const std::string& rejestr) const {
  struct stat journal, reg;
  if (fstat(fd_, &journal) != 0 || !S_ISREG(journal.st_mode) || journal.st_nlink != 1 ||
      HasAcl(fd_)) {
    return false;
  }
  const bool registerFile = stat(rejestr.c_str(), &reg) == 0 && S_ISREG(reg.st_mode);
  if (journal.st_uid != geteuid()) {
    if (!registerFile || HasAcl(rejestr)) return false;
    const bool member = (reg.st_mode & S_IWGRP) != 0 && Member(journal.st_uid, reg.st_gid);
    if (journal.st_uid != reg.st_uid && !member) return false;
  }
  if ((journal.st_mode & S_IWOTH) != 0 && !(registerFile && (reg.st_mode & S_IWOTH) != 0)) {
    return false;
  }
  return (journal.st_mode & S_IWGRP) == 0 ||
         (registerFile && journal.st_gid == reg.st_gid && (reg.st_mode & S_IWGRP) != 0);
}

TOsError TAppendFile::Rename(const std::string& from, const std::string& to) {
  if (const int error = RenameExclusive(from, to)) return TOsError::System(error);
  SyncFolder(to);
  return {};
}

bool TAppendFile::NameTaken(TOsError error) { return error == TOsError::System(EEXIST); }

bool TAppendFile::Remove(const std::string& path) { return unlink(path.c_str()) == 0; }

std::vector<std::string> TAppendFile::Siblings(const std::string& path) {
  std::vector<std::string> names;
  const std::string folder = FolderPart(path);
  const std::string prefix = FileNamePart(path) + ".";
  const posix::TFolderEntries entries = posix::OpenFolderEntries(FolderOrHere(path));
  if (!entries) return names;
  while (const dirent* entry = readdir(entries.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() > prefix.size() && name.starts_with(prefix)) {
      names.push_back(folder + std::string(name));
    }
  }
  return names;
}
