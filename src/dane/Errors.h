// The failures of the companion tool's own making, in the program's one
// tree of failures (platform/Exception.h). RunDane reports each in one line
// on the error channel, its message alone, without the class name that it
// shows for every other failure: EUsageError, wrong arguments, with a
// pointer to --help, exit status 2; ECommandError, a command that cannot do
// what it was asked (no file, a damaged one, an OUT that exists), exit
// status 1. EOutputClosed, a closed pipe at the standard output, ends the
// run without a word, as the signal of such a write ends other tools.
#pragma once

#include "platform/Exception.h"

class EUsageError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EUsageError"; }
};

class ECommandError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "ECommandError"; }
};

class EOutputClosed : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EOutputClosed"; }
};
