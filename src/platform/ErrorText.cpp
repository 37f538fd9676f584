#include "platform/ErrorText.h"

#include <cstring>

namespace {

// The words of the failures that the system has no text for.
const char* OwnErrorText(int error) {
  if (error == kNotRegularFileError) return "Not a regular file";
  if (error == kSharingViolationError && error < 0) {
    return "The process cannot access the file because it is being used by another process";
  }
  return nullptr;
}

}  // namespace

std::string OsErrorText(int error) {
  const char* own = OwnErrorText(error);
  std::string text = own != nullptr ? own : SystemErrorText(error);
  while (!text.empty() && std::strchr(" \t\r\n.", text.back()) != nullptr) text.pop_back();
  return text;
}

std::string FileErrorMessage(const char* action, const std::string& path, int error) {
  return std::string(action) + " file \"" + path + "\". " + OsErrorText(error);
}
