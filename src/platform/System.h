// What the program asks of the operating system besides files and the
// console: its own path, the date, the locale's decimal symbol, the
// comparison of names and the channel of the failure report (the texts of
// error codes: ErrorText.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Sets the process up before anything else runs: a closed output pipe must
// be a console failure like any other, never a signal that ends the process.
void PrepareProcess();

// Makes a request to end the run end it as the end of input does: the read
// of standard input that waits, or the next one, finds the end of input.
// POSIX: SIGHUP (a hang-up, after which output that cannot be written is
// dropped) and SIGTERM, unless started ignored. Windows: the console window
// closing, a log-off or a shutdown; the process then has the few seconds the
// system gives it. Ctrl+C keeps ending the process at once. The program
// calls it; the companion tool keeps the default actions.
void CatchEndRequests();
// Whether such a request has come.
bool EndRequested();

// Standard output and standard error carry every byte as it is written, so
// that a tool's output is the same on every system: on Windows the C
// runtime's text mode would put a CR before each LF, one of a CR LF too.
// Nothing to do on POSIX. For the companion tool; the program writes its
// console through its own channel.
void BinaryStandardStreams();

// The full path of the running executable, as the system reports it, however
// long; empty when the system offers no way to find it.
std::string ExecutablePath();

// The calendar year of today's local date.
int32_t CurrentYear();

// The first character of the locale's decimal symbol, in the code page of
// the texts: one byte, or several where the locale's character set takes
// more for it ("." when it cannot be read). Read once, on the first call;
// main calls it at start-up.
const std::string& DecimalSeparator();

// Whether two texts are the same name over their whole length, so case,
// accents and blanks all count: byte for byte on POSIX, the user locale's
// comparison without options on Windows.
bool SameName(std::string_view a, std::string_view b);

// Writes the failure report to standard error, converted to the code page of
// the console window where the system has a separate one; ignores failures.
// A TConsoleCodePages still in force is ended first.
void WriteErrorReport(std::string_view text);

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

// The folder part of a path: everything up to and including its last
// separator; empty when there is none.
std::string FolderPart(std::string_view path);
