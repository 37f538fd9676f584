#include "platform/StdConsole.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

size_t TStdInput::Read(char* buffer, size_t count, int& error) {
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buffer, count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    error = errno == EBADF && !IsOpen(STDIN_FILENO) ? kInputNotOpenCode : errno;
    return 0;
  }
}

TStdOutput::TStdOutput() : interactive_(isatty(STDOUT_FILENO) == 1) {}

bool TStdOutput::Write(const char* buffer, size_t count, int& error) {
  while (count > 0) {
    ssize_t n = write(STDOUT_FILENO, buffer, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno == EBADF && !IsOpen(STDOUT_FILENO) ? kOutputNotOpenCode : errno;
      return false;
    }
    buffer += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}
