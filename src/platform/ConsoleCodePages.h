// The code pages of a console window, for the run of the program. Each side
// of the platform layer supplies it (posix/ConsoleCodePages.cpp,
// windows/ConsoleCodePages.cpp).
#pragma once

// While it lives, a console window on standard input or output takes and
// shows the bytes of the code page for texts (Windows: the console's input
// and output code pages become the ANSI code page when they differ from it).
// The old code pages come back when it ends, before a failure report, and
// when Ctrl+C, Ctrl+Break or closing the window ends the process.
// Redirected streams, and every stream on POSIX, are left as they are.
class TConsoleCodePages {
 public:
  TConsoleCodePages();
  TConsoleCodePages(const TConsoleCodePages&) = delete;
  TConsoleCodePages& operator=(const TConsoleCodePages&) = delete;
  ~TConsoleCodePages();
};
