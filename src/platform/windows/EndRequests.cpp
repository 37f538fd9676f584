#include "platform/windows/EndRequests.h"

#include <atomic>

#include "platform/System.h"
#include "platform/windows/WinApi.h"

namespace {

std::atomic<bool> endRequested{false};
HANDLE mainThread = nullptr;

BOOL WINAPI OnEndingEvent(DWORD event) {
  if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;  // Ctrl+C and Ctrl+Break keep ending the process at once
  }
  endRequested = true;
  if (mainThread != nullptr) CancelSynchronousIo(mainThread);
  // Returning would end the process now; the main thread ends it instead,
  // once it has saved.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

bool EndRequested() { return endRequested; }

void CatchEndRequests() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(OnEndingEvent, TRUE);
}
