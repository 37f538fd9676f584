#include "platform/posix/Signals.h"

#include <poll.h>
#include <sys/time.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <initializer_list>

namespace {

volatile sig_atomic_t endRequested = 0;
volatile sig_atomic_t hungUp = 0;

constexpr int kEndingSignals[] = {SIGHUP, SIGTERM};

// How often a call that still blocks after an end request is interrupted, so
// that it can see the request (a write to a terminal stopped with Ctrl+S, or
// to a pipe nobody reads, that began just before the signal came).
constexpr suseconds_t kNudge = 100 * 1000;  // microseconds

// While a save's new file waits for its rename, a signal that would end the
// process removes it first. The path is set before the handlers go in and
// cleared after they are out; a handler that comes after the rename finds
// nothing to remove.
constexpr int kRollbackSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<const char*> rollbackPath{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

sigset_t SetOf(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : signals) sigaddset(&set, signal);
  return set;
}

// The action of `signal`: `handler`, with `blocked` blocked while it runs,
// and no restart of the call it interrupts (so that the call returns to be
// looked at).
void SetAction(int signal, void (*handler)(int), const sigset_t& blocked = SetOf({})) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = blocked;
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
}

// The handler that `signal` has now.
void (*ActionOf(int signal))(int) {
  struct sigaction old {};
  return sigaction(signal, nullptr, &old) == 0 ? old.sa_handler : SIG_ERR;
}

void OnEndingSignal(int signal) {
  const int saved = errno;
  if (endRequested == 0) {
    struct itimerval nudge = {{0, kNudge}, {0, kNudge}};
    setitimer(ITIMER_REAL, &nudge, nullptr);
  }
  endRequested = 1;
  if (signal == SIGHUP) hungUp = 1;
  errno = saved;
}

void OnNudge(int) {}

void OnSignalDuringSave(int signal) {
  const char* path = rollbackPath.load();
  if (path != nullptr) unlink(path);
  SetAction(signal, SIG_DFL);
  raise(signal);  // delivered, to its own action, once this handler returns
}

}  // namespace

// Puts the handler on every signal whose action ends the process.
bool RemoveOnEnd(const char* path) {
  const char* none = nullptr;
  if (!rollbackPath.compare_exchange_strong(none, path)) return false;
  for (int signal : kRollbackSignals) {
    if (ActionOf(signal) == SIG_DFL) {
      SetAction(signal, OnSignalDuringSave, SetOf({SIGINT, SIGTERM, SIGHUP}));
    }
  }
  return true;
}

void KeepOnEnd(const char* path) {
  if (rollbackPath.load() != path) return;
  for (int signal : kRollbackSignals) {
    if (ActionOf(signal) == OnSignalDuringSave) SetAction(signal, SIG_DFL);
  }
  rollbackPath = nullptr;
}

void CatchEndRequests() {
  for (int signal : kEndingSignals) {
    if (ActionOf(signal) != SIG_IGN) SetAction(signal, OnEndingSignal);
  }
  SetAction(SIGALRM, OnNudge);
  // A signal mask is inherited: these two must come through.
  const sigset_t ending = SetOf({SIGHUP, SIGTERM});
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
}

bool EndRequested() { return endRequested != 0; }

bool HungUp() { return hungUp != 0; }

void NoteHangUp() { hungUp = 1; }

// The ending signals stay blocked from the test of the flag until ppoll lets
// them in atomically with the wait.
bool WaitReady(int fd, short events) {
  sigset_t ending = SetOf({SIGHUP, SIGTERM}), open;
  sigprocmask(SIG_BLOCK, &ending, &open);
  sigdelset(&open, SIGHUP);
  sigdelset(&open, SIGTERM);
  while (!EndRequested()) {
    struct pollfd wanted = {fd, events, 0};
    int n = ppoll(&wanted, 1, nullptr, &open);
    if (n > 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
  }
  sigprocmask(SIG_SETMASK, &open, nullptr);
  return !EndRequested();
}
