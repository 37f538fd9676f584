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

#include "platform/posix/Files.h"

namespace {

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
  std::string resolved = posix::RealPath(path);
  return resolved.empty() ? path : resolved;
}

// Linux, and the systems that mirror its /proc. The link holds the path
// however long it is, but the system gives it only up to a page; past that
// (or with no /proc), the path the program was started by, made absolute
// from the working folder and resolved through links.
std::string SystemExecutablePath() {
  if (std::string path; posix::ReadLink("/proc/self/exe", path) && !path.empty()) return path;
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

}  // namespace

void PrepareProcess() { std::signal(SIGPIPE, SIG_IGN); }

bool ClosedPipeError(int error) { return error == EPIPE; }

void EndAsAClosedPipeEnds() {
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
}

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
