// The requests that end a run, and what a save does when the process ends in
// the middle of it. Each side of the platform layer supplies them
// (posix/Signals.cpp, windows/Signals.cpp); the POSIX side keeps more of its
// own for its console in posix/Signals.h.
#pragma once

// Makes a request to end the run end it as the end of input does: the read
// of standard input that waits, or the next one, finds the end of input, and
// no screen is written after it. POSIX: SIGHUP (a hang-up) and SIGTERM,
// unless started ignored. Windows: the console window closing, a log-off or
// a shutdown; the process then has the few seconds the system gives it.
// Ctrl+C keeps ending the process at once. The program calls it; the
// companion tool keeps the default actions.
void CatchEndRequests();
// Whether such a request has come.
bool EndRequested();

// While a save's new file at `path` waits to be put in place: a signal or
// console event that would end the process (Ctrl+C; on POSIX SIGINT, and
// SIGTERM and SIGHUP where they end it) removes the file first. `path` must
// live until KeepOnEnd. One file at a time: false when another is armed.
bool RemoveOnEnd(const char* path);
// The file at `path` is no longer to be removed (put in place, or gone).
void KeepOnEnd(const char* path);
