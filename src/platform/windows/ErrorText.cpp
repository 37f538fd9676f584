/*
 * Turns Windows error codes into text and supplies the fixed codes that stand for a few common
 * failures.
 */
#include "platform/ErrorText.h"

#include "platform/windows/WinApi.h"

TOsError TOsError::SharingViolation() { return System(ERROR_SHARING_VIOLATION); }
TOsError TOsError::NoSuchFile() { return System(ERROR_FILE_NOT_FOUND); }
TOsError TOsError::TooManyLinks() { return System(ERROR_TOO_MANY_LINKS); }

std::string SystemErrorText(int code) {
  char* buffer = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  // Without a message the buffer stays null and the result is an empty string.
  std::string text(buffer != nullptr ? buffer : "", n);
  LocalFree(buffer);
  return text;
}
