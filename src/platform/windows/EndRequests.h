// The console events that end a run on Windows (used by EndRequests.cpp and
// StdConsole.cpp only; CatchEndRequests in System.h installs the handler).
//
// Closing the console window, logging off and shutting down ask the run to
// end as the end of input does: the handler notes the request, cancels the
// read of standard input that waits, and then holds the system's ending of
// the process back until the main thread has saved and ended it, or the
// system's few seconds are over. The console is gone by then: output that
// can no longer be written is dropped.
#pragma once

bool EndRequested();
