#include "platform/Locale.h"

#include <clocale>
#include <cstring>
#include <cwchar>

namespace {

// The symbol's first character, as long as the locale's character set makes
// it. Everything but the decimal symbol stays in the C locale.
std::string ReadDecimalSeparator() {
  std::string separator = ".";
  if (std::setlocale(LC_NUMERIC, "") != nullptr) {
    const char* point = std::localeconv()->decimal_point;
    if (point != nullptr && point[0] != '\0') {
      const size_t size = std::strlen(point);
      std::setlocale(LC_CTYPE, "");
      std::mbstate_t state{};
      const size_t length = std::mbrlen(point, size, &state);
      std::setlocale(LC_CTYPE, "C");
      separator.assign(point, length >= 1 && length <= size ? length : 1);
    }
  }
  std::setlocale(LC_NUMERIC, "C");
  return separator;
}

}  // namespace

const std::string& DecimalSeparator() {
  static const std::string separator = ReadDecimalSeparator();
  return separator;
}

bool SameName(std::string_view a, std::string_view b) { return a == b; }
