#include "platform/StdConsole.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>

#include "platform/posix/Signals.h"

namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

TStdInput::TStdInput() : interactive_(isatty(STDIN_FILENO) == 1) {}

// Waits for input first, so that SIGHUP or SIGTERM ends a wait at once (and
// one that came before it ends the read before it starts); a standard input
// that does not block is waited for the same way. A terminal that has hung
// up (EIO) has ended the input.
size_t TStdInput::Read(char* buffer, size_t count, int& error) {
  for (;;) {
    if (!WaitReady(STDIN_FILENO, POLLIN)) return 0;
    ssize_t n = read(STDIN_FILENO, buffer, count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    if (errno == EIO) {
      NoteHangUp();
      return 0;
    }
    error = errno == EBADF && !IsOpen(STDIN_FILENO) ? kInputNotOpenCode : errno;
    return 0;
  }
}

// A file, a hung-up or closed channel and a pipe or terminal with bytes in it
// do not make a read wait.
bool TStdInput::Ready() {
  struct pollfd wanted = {STDIN_FILENO, POLLIN, 0};
  return poll(&wanted, 1, 0) > 0;
}

TStdOutput::TStdOutput() : interactive_(isatty(STDOUT_FILENO) == 1) {}

// After a request to end the run no screen is written: what is left of it
// is dropped, so that a terminal stopped with Ctrl+S or a pipe that nobody
// reads cannot hold the run back from its save. A write waits for room
// first with the request let in, and one that still blocks is interrupted
// by the signals that follow the request. After a hang-up the terminal is
// gone: output that cannot be written is dropped.
bool TStdOutput::Write(const char* buffer, size_t count, int& error) {
  while (count > 0) {
    if (!WaitReady(STDOUT_FILENO, POLLOUT)) return true;
    ssize_t n = write(STDOUT_FILENO, buffer, count);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      if (errno == EIO && interactive_) NoteHangUp();
      if (HungUp()) return true;
      error = errno == EBADF && !IsOpen(STDOUT_FILENO) ? kOutputNotOpenCode : errno;
      return false;
    }
    buffer += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool TStdOutput::Discarding() const { return EndRequested(); }
