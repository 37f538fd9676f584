#include "platform/Signals.h"

#include <atomic>

#include "platform/windows/WinApi.h"

namespace {

std::atomic<bool> endRequested{false};
HANDLE mainThread = nullptr;

// Closing the console window, logging off and shutting down: the request is
// noted, the read of standard input that waits is cancelled, and the
// system's ending of the process is held back until the main thread has
// saved and ended it, or the system's few seconds are over.
BOOL WINAPI OnEndingEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    // They end the process at once, as the system's own handler does, with
    // the status that tells a script the run was interrupted. This handler
    // was set first, so it is called last: the others (the code pages put
    // back, a save's new file deleted) have done their part.
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  }
  if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  endRequested = true;
  if (mainThread != nullptr) CancelSynchronousIo(mainThread);
  // Returning would end the process now; the main thread ends it instead,
  // once it has saved.
  Sleep(INFINITE);
  return TRUE;
}

// While a save's new file waits for its move, Ctrl+C and Ctrl+Break delete it
// before they end the process: the deletion takes effect when the process's
// handle of it closes, and a move of it fails from then on.
std::atomic<const char*> rollbackPath{nullptr};

BOOL WINAPI OnInterruptDuringSave(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    const char* path = rollbackPath.load();
    if (path != nullptr) DeleteFileA(path);
  }
  return FALSE;  // on to the next handler, and in the end the process's end
}

}  // namespace

bool RemoveOnEnd(const char* path) {
  const char* none = nullptr;
  if (!rollbackPath.compare_exchange_strong(none, path)) return false;
  SetConsoleCtrlHandler(OnInterruptDuringSave, TRUE);
  return true;
}

void KeepOnEnd(const char* path) {
  const char* armed = path;
  if (rollbackPath.compare_exchange_strong(armed, nullptr)) {
    SetConsoleCtrlHandler(OnInterruptDuringSave, FALSE);
  }
}

bool EndRequested() { return endRequested; }

void CatchEndRequests() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(OnEndingEvent, TRUE);
}
