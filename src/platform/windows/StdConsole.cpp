#include "platform/StdConsole.h"

#include "platform/windows/WinApi.h"

#include <algorithm>

#include "platform/Signals.h"

namespace {

// A console takes and gives its text in pieces of limited size; files and
// pipes take whatever is asked.
constexpr size_t kConsolePiece = 16 * 1024;
constexpr size_t kLargestPiece = 1u << 30;

enum class TKind { kMissing, kConsole, kFileOrPipe };

// What stands behind a standard handle: a console (a character device), a
// file or pipe, or nothing usable (no handle, or a device of unknown kind).
TKind KindOf(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return TKind::kMissing;
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR: return TKind::kConsole;
    case FILE_TYPE_DISK:
    case FILE_TYPE_PIPE: return TKind::kFileOrPipe;
    default: return TKind::kMissing;
  }
}

DWORD Piece(TKind kind, size_t count) {
  return static_cast<DWORD>(
      std::min(count, kind == TKind::kConsole ? kConsolePiece : kLargestPiece));
}

}  // namespace

TStdInput::TStdInput() : interactive_(KindOf(GetStdHandle(STD_INPUT_HANDLE)) == TKind::kConsole) {}

// A file, and a pipe with bytes in it or whose writer has gone, do not make
// a read wait; a console is taken to wait, as its lines come when typed.
bool TStdInput::Ready() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (KindOf(input) == TKind::kMissing) return true;
  switch (GetFileType(input)) {
    case FILE_TYPE_DISK: return true;
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      if (PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return available > 0;
      return GetLastError() == ERROR_BROKEN_PIPE;  // the writer has gone: the input ends
    }
    default: return false;
  }
}

size_t TStdInput::Read(char* buffer, size_t count, int& error) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  TKind kind = KindOf(input);
  if (kind == TKind::kMissing) {
    error = kInputNotOpenCode;
    return 0;
  }
  // A request to end the run ends the input, also a read it cancelled.
  if (EndRequested()) return 0;
  DWORD n = 0;
  if (ReadFile(input, buffer, Piece(kind, count), &n, nullptr)) return EndRequested() ? 0 : n;
  DWORD code = GetLastError();
  // The writer of a pipe has closed it: that is the end of input.
  if (code != ERROR_BROKEN_PIPE && !EndRequested()) error = static_cast<int>(code);
  return 0;
}

TStdOutput::TStdOutput()
    : interactive_(KindOf(GetStdHandle(STD_OUTPUT_HANDLE)) == TKind::kConsole) {}

bool TStdOutput::Write(const char* buffer, size_t count, int& error) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  TKind kind = KindOf(output);
  if (kind == TKind::kMissing) {
    error = kOutputNotOpenCode;
    return false;
  }
  while (count > 0) {
    DWORD n = 0;
    if (!WriteFile(output, buffer, Piece(kind, count), &n, nullptr)) {
      if (EndRequested()) return true;  // the console is gone: dropped
      error = static_cast<int>(GetLastError());
      return false;
    }
    if (n == 0) {  // nothing taken and no error: the medium is full
      error = kDiskFullCode;
      return false;
    }
    buffer += n;
    count -= n;
  }
  return true;
}

bool TStdOutput::Discarding() const { return EndRequested(); }
