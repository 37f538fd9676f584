// The POSIX side of platform/Signals.h, with what its console takes of it
// besides (used by StdConsole.cpp only).
//
// SIGHUP and SIGTERM ask the run to end as the end of input does: their
// handler notes the request, and the next read of standard input (or the one
// waiting) then finds the end of input; no screen is written after it, and a
// write in progress is abandoned. From the request on, SIGALRM comes every
// tenth of a second, so that no call stays blocked without seeing it. A
// hang-up (SIGHUP, or the terminal failing with EIO) also means that the
// terminal is gone. SIGINT keeps its own action.
#pragma once

#include <csignal>

#include "platform/Signals.h"

// CatchEndRequests installs the handlers of SIGHUP and SIGTERM, unless the
// process was started with the signal ignored (as nohup starts it), and lets
// them in; EndRequested tells whether one has come.
// Whether the terminal has hung up (SIGHUP, or a failure that says so).
bool HungUp();
void NoteHangUp();

// Waits until `fd` is ready for `events` (poll(2) events) or an ending
// signal comes, with no moment in which a signal could come unseen between
// the test of EndRequested and the wait. Returns false when an end was
// requested.
bool WaitReady(int fd, short events);
