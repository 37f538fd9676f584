// The failures of the operating system's file operations, and their texts,
// built alike on every system: the OS message of a failure and the message of
// a failed file operation.
#pragma once

#include <string>

// A failure of a file operation: none, the system's own error code (errno on
// POSIX, a system error code on Windows), or one of the failures that the
// program words itself because the system has no code for them.
class TOsError {
 public:
  enum class TKind { kNone, kSystem, kNotRegularFile, kSharingViolation };

  constexpr TOsError() = default;
  // The system's code; code 0 is no failure.
  static constexpr TOsError System(int code) {
    return code == 0 ? TOsError() : TOsError(TKind::kSystem, code);
  }
  // "Not a regular file": a device, pipe, socket or the like where a data
  // file belongs.
  static constexpr TOsError NotRegularFile() { return TOsError(TKind::kNotRegularFile, 0); }
  // "The process cannot access the file because it is being used by another
  // process": another copy of the program holds the file (on Windows the
  // system's own ERROR_SHARING_VIOLATION, worded by the system).
  static TOsError SharingViolation();
  // The system's codes for a file that does not exist (the executable's own
  // path cannot be found), and for a file of too many names (a hard link
  // that a save by a new file would split).
  static TOsError NoSuchFile();
  static TOsError TooManyLinks();

  explicit operator bool() const { return kind_ != TKind::kNone; }
  TKind Kind() const { return kind_; }
  int Code() const { return code_; }  // the system's code, for kSystem
  bool operator==(const TOsError&) const = default;

 private:
  constexpr TOsError(TKind kind, int code) : kind_(kind), code_(code) {}

  TKind kind_ = TKind::kNone;
  int code_ = 0;
};

// The OS message of a failure, without trailing blanks, line ends and full
// stops.
std::string OsErrorText(TOsError error);

// `<action> file "<path>". <OS message>`, as in
// Cannot open file "/opt/kadry/dane.dat". No such file or directory
std::string FileErrorMessage(const char* action, const std::string& path, TOsError error);

// The OS message for a system error code as the system words it; each side's
// ErrorText.cpp supplies it, with the codes of TOsError's named failures.
std::string SystemErrorText(int code);
