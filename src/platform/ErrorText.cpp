#include "platform/ErrorText.h"

#include <cstring>

std::string OsErrorText(int error) {
  std::string text = SystemErrorText(error);
  while (!text.empty() && std::strchr(" \t\r\n.", text.back()) != nullptr) text.pop_back();
  return text;
}

std::string FileErrorMessage(const char* action, const std::string& path, int error) {
  return std::string(action) + " file \"" + path + "\". " + OsErrorText(error);
}
