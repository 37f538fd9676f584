#include "platform/ErrorText.h"

#include <cerrno>
#include <cstring>

namespace {

// strerror_r comes in two forms: the XSI one returns 0 and fills the buffer,
// the GNU one returns the text, in the buffer or elsewhere. Whichever the C
// library declares, one of these takes its result.
[[maybe_unused]] const char* ErrorTextOf(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* ErrorTextOf(const char* result, const char*) { return result; }

}  // namespace

std::string SystemErrorText(int error) {
  char buffer[256] = {};
  const char* text = ErrorTextOf(strerror_r(error, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(error);
  return text;
}

const int kSharingViolationError = -2;
const int kNoSuchFileError = ENOENT;
const int kTooManyLinksError = EMLINK;
