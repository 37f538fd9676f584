/*
 * Turns a failure into words: its kind picks a fixed text or the system's own, and the trimmed
 * result closes the message of a failed file operation.
 */
#include "platform/ErrorText.h"

#include <cstring>

std::string OsErrorText(TOsError error) {
  std::string text;
  switch (error.Kind()) {
    case TOsError::TKind::kNotRegularFile: text = "Not a regular file"; break;
    case TOsError::TKind::kSharingViolation:
      text = "The process cannot access the file because it is being used by another process";
      break;
    // No failure carries code 0, so it gets the system's text for 0.
    case TOsError::TKind::kNone:
    case TOsError::TKind::kSystem: text = SystemErrorText(error.Code()); break;
  }
  while (!text.empty() && std::strchr(" \t\r\n.", text.back()) != nullptr) text.pop_back();
  return text;
}

std::string FileErrorMessage(const char* action, const std::string& path, TOsError error) {
  return std::string(action) + " file \"" + path + "\". " + OsErrorText(error);
}
