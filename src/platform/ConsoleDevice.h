// The byte channels under the console: standard input and output of the
// process (StdConsole.h), or memory when a session runs inside a test or a
// fuzz target (tests/support/FakeConsole.h).
#pragma once

#include <cstddef>

// The failure codes that the console names: its own, and the OS error codes
// that it words itself. Any other code is the OS error number of the read or
// write that failed. The messages are TConsole's (Console.h).
enum TConsoleCode : int {
  kFileNotFoundCode = 2,
  kInvalidFilenameCode = 3,
  kTooManyOpenFilesCode = 4,
  kAccessDeniedCode = 5,
  kReadBeyondEndCode = 100,
  kDiskFullCode = 101,            // a write took nothing
  kInputNotOpenCode = 104,        // no standard input to read
  kOutputNotOpenCode = 105,       // no standard output to write
  kInvalidNumericInputCode = 106  // a malformed number answer
};

class TConsoleInput {
 public:
  virtual ~TConsoleInput() = default;
  // Reads up to `count` bytes, waiting for at least one; returns how many, 0
  // at the end of input. On failure returns 0 and sets `error` to the code:
  // kInputNotOpenCode when the input cannot be opened, else the OS error
  // number.
  virtual size_t Read(char* buffer, size_t count, int& error) = 0;
  // Whether a Read now would return at once (bytes wait, the input has
  // ended or failed) rather than wait. False when it cannot be told.
  virtual bool Ready() { return false; }
  // True when the input comes from a terminal: someone types it, also ahead
  // of the questions, or pastes it.
  virtual bool Interactive() const { return false; }
};

class TConsoleOutput {
 public:
  virtual ~TConsoleOutput() = default;
  // Writes all `count` bytes; on failure returns false and sets `error`:
  // kOutputNotOpenCode when the output cannot be opened, else the OS error
  // number.
  virtual bool Write(const char* buffer, size_t count, int& error) = 0;
  // True when every line must reach the device at once (a terminal).
  virtual bool Interactive() const = 0;
  // True when nothing written reaches anybody any more (the run is ending:
  // screens are dropped).
  virtual bool Discarding() const { return false; }
};
