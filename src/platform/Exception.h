// The failure hierarchy of the program. Every failure is an Exception with a
// class name (shown by the top-level failure report) and a message; the
// console, list, conversion, floating-point and stream failures derive from it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <version>

#ifdef __cpp_lib_source_location
#include <source_location>
using TSourceLocation = std::source_location;
#else
// The same place of a call, for a library without std::source_location
// (libstdc++ 12 under clang 14).
struct TSourceLocation {
  static constexpr TSourceLocation current(const char* file = __builtin_FILE(),
                                           unsigned line = __builtin_LINE()) noexcept {
    return {file, line};
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }
  const char* file_;
  unsigned line_;
};
#endif

class Exception : public std::exception {
 public:
  explicit Exception(std::string message, TSourceLocation where = TSourceLocation::current());

  const char* what() const noexcept override { return Message.c_str(); }
  // The class name as the failure report prints it ("EReadError", ...).
  virtual const char* ClassName() const noexcept { return "Exception"; }
  // A stable 32-bit tag of the place that raised the failure.
  uint32_t Location() const noexcept { return location_; }

  std::string Message;

 private:
  uint32_t location_;
};

#define DECLARE_EXCEPTION(Name, Parent)                               \
  class Name : public Parent {                                        \
   public:                                                            \
    using Parent::Parent;                                             \
    const char* ClassName() const noexcept override { return #Name; } \
  };

DECLARE_EXCEPTION(EListError, Exception)
DECLARE_EXCEPTION(EConvertError, Exception)
DECLARE_EXCEPTION(EOverflow, Exception)
DECLARE_EXCEPTION(EInvalidOp, Exception)
DECLARE_EXCEPTION(EReadError, Exception)
DECLARE_EXCEPTION(EWriteError, Exception)
DECLARE_EXCEPTION(EFOpenError, Exception)
DECLARE_EXCEPTION(EFCreateError, Exception)
DECLARE_EXCEPTION(EOutOfMemory, Exception)

#undef DECLARE_EXCEPTION

// A failed console operation, with the code that caused it (one of the
// console's own codes in ConsoleDevice.h, or the OS error number).
class EInOutError : public Exception {
 public:
  EInOutError(int code, std::string message, TSourceLocation where = TSourceLocation::current())
      : Exception(std::move(message), where), ErrorCode(code) {}
  const char* ClassName() const noexcept override { return "EInOutError"; }

  int ErrorCode;
};

// A failure's message as the top-level failure report shows it, and the
// companion tool after it: ended by a full stop, unless it is empty or ends
// in one already.
std::string AsSentence(std::string_view message);

// The messages of the failures that the platform raises in several places.
inline constexpr const char* kOverflowMessage = "Floating point overflow";
inline constexpr const char* kInvalidOpMessage = "Invalid floating point operation";
inline constexpr const char* kReadErrorMessage = "Stream read error";
inline constexpr const char* kWriteErrorMessage = "Stream write error";
inline constexpr const char* kInvalidValueMessage = "Invalid property value";
inline constexpr const char* kInvalidFormatMessage = "Invalid stream format";
inline constexpr const char* kOutOfMemoryMessage = "Out of memory";
