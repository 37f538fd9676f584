// What the fuzz targets share: the check that turns a broken expectation into
// a finding (a message on standard error, then abort, which libFuzzer and the
// replay driver both report), and the failures the program may raise, each
// with the message it must carry.
#pragma once

#include <string>
#include <string_view>

[[noreturn]] void FuzzFail(const std::string& what);

#define FUZZ_CHECK(condition, what)                                                                \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      FuzzFail(std::string(__FILE__) + ":" + std::to_string(__LINE__) + ": " + #condition + ": " + \
               std::string(what));                                                                 \
    }                                                                                              \
  } while (0)

// True when a failure of class `klass` may carry `message`: the platform
// failures with their fixed English texts, the file failures with their path
// and OS text, the console failures with the texts of their codes.
bool SpecifiedFailure(std::string_view klass, std::string_view message);

// Bytes as printable text for the messages of a finding.
std::string Printable(std::string_view bytes);
