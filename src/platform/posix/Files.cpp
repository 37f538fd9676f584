/*
 * Answers questions about paths, links and owners from fresh system calls, keeping no state
 * between them. An open takes two steps: OpenWithoutWaiting gives a descriptor, then RegularOpened
 * judges it through KindError and clears O_NONBLOCK. Both sticky-folder tests compare owners with
 * the effective user.
 */
#include "platform/posix/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/Process.h"

namespace posix {

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

bool ReadLink(const std::string& path, std::string& text) {
  text.resize(256);
  for (;;) {
    const ssize_t n = readlink(path.c_str(), text.data(), text.size());
    if (n < 0) return false;
    // readlink does not report a cut, so a full buffer counts as one: a text of 256 bytes is read
    // again into 512.
    if (static_cast<size_t>(n) < text.size()) {
      text.resize(static_cast<size_t>(n));
      return true;
    }
    text.resize(text.size() * 2);  // cut off: try a larger buffer
  }
}

TOsError LinkRefused(const std::string& path) {
  struct stat link, folder;
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return {};
  if (stat(FolderOrHere(path).c_str(), &folder) != 0) return {};
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  // Both bits must be set: mode 1777 goes on to the owner test, 0777 or 1755 does not.
  if ((folder.st_mode & kShared) != kShared) return {};
  if (link.st_uid == geteuid() || link.st_uid == folder.st_uid) return {};
  return TOsError::System(EACCES);
}

bool StickyAllowsReplacing(const struct stat& file, const struct stat& folder) {
  if ((folder.st_mode & S_ISVTX) == 0) return true;
  const uid_t user = geteuid();
  return user == 0 || file.st_uid == user || folder.st_uid == user;
}

int OpenWithoutWaiting(const std::string& path, int flags) {
  return open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

TOsError KindError(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return {};
  return S_ISDIR(st.st_mode) ? TOsError::System(EISDIR) : TOsError::NotRegularFile();
}

TOsError RegularOpened(int fd) {
  struct stat st;
  // Asks the descriptor, not the path, which may name another file by now; on failure fd stays
  // open for the caller to close.
  if (fstat(fd, &st) != 0) return TOsError::System(errno);
  if (TOsError error = KindError(st)) return error;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return TOsError::System(errno);
  return {};
}

}  // namespace posix
