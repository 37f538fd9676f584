#include "platform/windows/ConsoleCodePages.h"

#include <atomic>

#include "platform/ConsoleCodePages.h"
#include "platform/windows/WinApi.h"

// A console window works in its own code pages (the OEM code page, such as
// 852 for Polish), while the program's texts are in the ANSI code page (1250):
// for the run, the console is switched to the ANSI code page, so that letters
// typed there are stored, shown and found as themselves.

namespace {

UINT savedInput = 0;
UINT savedOutput = 0;
std::atomic<bool> changed{false};

bool IsConsole(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Ctrl+C, Ctrl+Break, a closed window: the code pages go back, and the
// process ends as it would without this handler.
BOOL WINAPI OnConsoleEvent(DWORD) {
  RestoreConsoleCodePages();
  return FALSE;
}

}  // namespace

void RestoreConsoleCodePages() {
  if (!changed.exchange(false)) return;
  SetConsoleCP(savedInput);
  SetConsoleOutputCP(savedOutput);
}

TConsoleCodePages::TConsoleCodePages() {
  if (!IsConsole(STD_INPUT_HANDLE) && !IsConsole(STD_OUTPUT_HANDLE)) return;
  const UINT ansi = GetACP();
  savedInput = GetConsoleCP();
  savedOutput = GetConsoleOutputCP();
  if (savedInput == 0 || savedOutput == 0) return;  // no console after all
  if (savedInput == ansi && savedOutput == ansi) return;
  changed = true;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  SetConsoleCP(ansi);
  SetConsoleOutputCP(ansi);
}

TConsoleCodePages::~TConsoleCodePages() {
  RestoreConsoleCodePages();
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}
