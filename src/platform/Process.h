// The process: how it starts, where its executable lies, and the channel of
// its failure report. Each side of the platform layer supplies it
// (posix/Process.cpp, windows/Process.cpp).
#pragma once

#include <string>
#include <string_view>

// Sets the process up before anything else runs: a closed output pipe must
// be a console failure like any other, never a signal that ends the process
// (POSIX); a drive without a medium is an error code, not a dialog box
// (Windows).
void PrepareProcess();

// Standard output and standard error carry every byte as it is written, so
// that a tool's output is the same on every system: on Windows the C
// runtime's text mode would put a CR before each LF, one of a CR LF too.
// Nothing to do on POSIX. For the companion tool; the program writes its
// console through its own channel.
void BinaryStandardStreams();

// The full path of the running executable, as the system reports it, however
// long, links followed; empty when the system offers no way to find it.
std::string ExecutablePath();

// Whether a failed write's error number (errno) says that the reader of the
// pipe has gone: EPIPE; on Windows also EINVAL, which the C runtime gives
// for the system's ERROR_NO_DATA there and a write to the standard output
// gives for nothing else.
bool ClosedPipeError(int error);
// Ends the process as a write to a closed pipe ends it, by SIGPIPE, where
// there is the signal (PrepareProcess set it aside so that the write fails
// instead); returns where there is none, and where it is blocked.
void EndAsAClosedPipeEnds();

// The folder part of a path: everything up to and including its last
// separator; empty when there is none.
std::string FolderPart(std::string_view path);
// The folder part, or "." for a name alone: a folder that the system's calls
// take.
std::string FolderOrHere(std::string_view path);
// What follows the folder part: the file's own name.
std::string FileNamePart(std::string_view path);
// The folder of a file as a message names it: the folder part without its
// last separator, unless that is the root ("/"; on Windows also "C:\\");
// "." for a name alone.
std::string FolderName(std::string_view file);

// Writes the failure report to standard error, converted to the code page of
// the console window where the system has a separate one; ignores failures,
// and gives up rather than wait on a standard error that takes nothing. A
// TConsoleCodePages still in force is ended first.
void WriteErrorReport(std::string_view text);

// Whether standard output is a terminal (a console window on Windows).
bool StandardOutputIsTerminal();

// This process's number, and whether the process of a number has ended
// (false while it runs, and when that cannot be told).
unsigned long ProcessId();
bool ProcessEnded(unsigned long id);

// Eight random hexadecimal digits, new at each call.
std::string RandomPart();

// A temporary file's path beside `path`: "<path>.<process number>.<random
// hex>.tmp", with a new random part each call, so that a name another user
// put there first is never the one taken.
std::string TemporaryName(const std::string& path);
// The process number in a file name that TemporaryName made for the file
// `name` ("<name>.<number>.<hex>.tmp"), also of the form that saves of 1.1.0
// left ("<name>.<number>.tmp", on Windows "<name>.<number>.<n>.tmp"); 0 for
// any other name. `ignoreCase` compares `name` as Windows does.
unsigned long TemporaryOwner(std::string_view entry, std::string_view name, bool ignoreCase);
