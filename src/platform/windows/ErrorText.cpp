#include "platform/ErrorText.h"

#include "platform/windows/WinApi.h"

const int kSharingViolationError = ERROR_SHARING_VIOLATION;
const int kNoSuchFileError = ERROR_FILE_NOT_FOUND;
const int kTooManyLinksError = ERROR_TOO_MANY_LINKS;

std::string SystemErrorText(int error) {
  char* buffer = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text(buffer != nullptr ? buffer : "", n);
  LocalFree(buffer);
  return text;
}
