#include "platform/Process.h"

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>

#if defined(__linux__)
#include <sys/auxv.h>
#endif

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#elif defined(__FreeBSD__) || defined(__DragonFly__) || defined(__NetBSD__)
#include <sys/sysctl.h>
#include <sys/types.h>
#endif

namespace {

// The full path of the running executable, by the means the system offers.
#if defined(__APPLE__)
std::string SystemExecutablePath() {
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);  // asks for the size
  std::string path(size, '\0');
  if (_NSGetExecutablePath(path.data(), &size) != 0) return {};
  // The path the program was started by: made absolute and free of links.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string(path.c_str());
}
#elif defined(__FreeBSD__) || defined(__DragonFly__) || defined(__NetBSD__)
std::string SystemExecutablePath() {
#if defined(__NetBSD__)
  int name[] = {CTL_KERN, KERN_PROC_ARGS, -1, KERN_PROC_PATHNAME};
#else
  int name[] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
#endif
  size_t size = 0;
  if (sysctl(name, 4, nullptr, &size, nullptr, 0) != 0 || size == 0) return {};
  std::string path(size, '\0');
  if (sysctl(name, 4, path.data(), &size, nullptr, 0) != 0) return {};
  return std::string(path.c_str());
}
#else
// The working folder, however long its path. Empty when it cannot be read.
std::string WorkingFolder() {
  std::unique_ptr<char, decltype(&std::free)> folder(getcwd(nullptr, 0), &std::free);
  return folder ? std::string(folder.get()) : std::string();
}

// The path with every symbolic link on it followed, as /proc/self/exe gives
// it, so that a program started through a link (bin/kadry -> app/pracownicy)
// finds its own folder. A path that cannot be resolved stays as it is: one
// longer than the system takes (the data file beside it cannot be opened
// either, and says so), or one that is gone.
std::string Resolved(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

// Linux, and the systems that mirror its /proc. The link holds the path
// however long it is, but the system gives it only up to a page; past that
// (or with no /proc), the path the program was started by, made absolute
// from the working folder and resolved through links.
std::string SystemExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) break;
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);  // cut off: try a larger buffer
  }
#if defined(__linux__)
  const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (started == nullptr || *started == '\0') return {};
  if (*started == '/') return Resolved(started);
  std::string folder = WorkingFolder();
  if (folder.empty()) return {};
  return Resolved(folder + (folder.back() == '/' ? "" : "/") + started);
#else
  return {};
#endif
}
#endif

}  // namespace

void PrepareProcess() { std::signal(SIGPIPE, SIG_IGN); }

void BinaryStandardStreams() {}

std::string ExecutablePath() { return SystemExecutablePath(); }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

bool ProcessEnded(unsigned long id) {
  return kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

std::string FolderPart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// A standard error that takes nothing (a pipe nobody reads, a terminal
// stopped with Ctrl+S) does not hold the end of the run back: the report
// waits for room a short while, then goes unwritten. Pieces of PIPE_BUF
// bytes fit whole once there is room at all.
void WriteErrorReport(std::string_view text) {
  constexpr int kReportWait = 500;  // milliseconds
  while (!text.empty()) {
    struct pollfd wanted = {STDERR_FILENO, POLLOUT, 0};
    const int ready = poll(&wanted, 1, kReportWait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    ssize_t n = write(STDERR_FILENO, text.data(), std::min<size_t>(text.size(), PIPE_BUF));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}
