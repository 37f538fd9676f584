#include "platform/Process.h"

#include "platform/windows/ConsoleCodePages.h"
#include "platform/windows/WinApi.h"

#include <fcntl.h>
#include <io.h>
#include <cerrno>
#include <climits>
#include <cstdio>

bool ClosedPipeError(int error) { return error == EPIPE || error == EINVAL; }

void EndAsAClosedPipeEnds() {}  // no such signal: the exit status is 1

void PrepareProcess() {
  // A drive without a medium is an error code for the program, not a dialog
  // box that waits for someone to click it away.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void BinaryStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::string ExecutablePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);  // cut off: try a larger buffer
  }
}

namespace {

// The text in the console windows' (OEM) code page: from the ANSI code page
// to UTF-16 and on to the OEM code page, with the system's nearest look-alike
// or its default character for what the OEM code page lacks, as USER32's
// CharToOem does. KERNEL32 alone does it here: the program imports nothing
// from USER32, whose start-up costs every run. Unchanged when it cannot be
// converted.
std::string ToOem(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return std::string(text);
  const int length = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (units <= 0) return std::string(text);
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), units);
  const int bytes =
      WideCharToMultiByte(CP_OEMCP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string(text);
  std::string oem(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, wide.data(), units, oem.data(), bytes, nullptr, nullptr);
  return oem;
}

}  // namespace

void WriteErrorReport(std::string_view text) {
  RestoreConsoleCodePages();  // the report is converted for the window's own
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  std::string oem = ToOem(text);
  std::string_view rest = oem;
  while (!rest.empty()) {
    DWORD n = 0;
    DWORD piece = static_cast<DWORD>(rest.size() < 16384 ? rest.size() : 16384);
    if (!WriteFile(error, rest.data(), piece, &n, nullptr) || n == 0) return;
    rest.remove_prefix(n);
  }
}

bool StandardOutputIsTerminal() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return output != nullptr && output != INVALID_HANDLE_VALUE &&
         GetFileType(output) == FILE_TYPE_CHAR;
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

// A process that has ended has no number any more: it cannot be opened.
bool ProcessEnded(unsigned long id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  if (process != nullptr) {
    CloseHandle(process);
    return false;
  }
  return GetLastError() == ERROR_INVALID_PARAMETER;
}

std::string FolderPart(std::string_view path) {
  // A backslash, a slash and a drive colon all end a folder.
  size_t separator = path.find_last_of("\\/:");
  return separator == std::string_view::npos ? std::string()
                                             : std::string(path.substr(0, separator + 1));
}
