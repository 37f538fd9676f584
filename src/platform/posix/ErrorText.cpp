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

std::string SystemErrorText(int code) {
  char buffer[256] = {};
  const char* text = ErrorTextOf(strerror_r(code, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return "Unknown error " + std::to_string(code);
  return text;
}

TOsError TOsError::SharingViolation() { return TOsError(TKind::kSharingViolation, 0); }
TOsError TOsError::NoSuchFile() { return System(ENOENT); }
TOsError TOsError::TooManyLinks() { return System(EMLINK); }
