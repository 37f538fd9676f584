#include "platform/Locale.h"

#include "platform/CodePage.h"
#include "platform/windows/WinApi.h"

#include <climits>

namespace {

// The symbol's first character (one UTF-16 unit, or a surrogate pair) in
// the code page for texts.
std::string ReadDecimalSeparator() {
  wchar_t symbol[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, symbol, 8) <= 1) return ".";
  const bool pair =
      symbol[0] >= 0xD800 && symbol[0] <= 0xDBFF && symbol[1] >= 0xDC00 && symbol[1] <= 0xDFFF;
  std::string utf16;
  for (int i = 0; i < (pair ? 2 : 1); ++i) {
    utf16.push_back(static_cast<char>(symbol[i] & 0xFF));
    utf16.push_back(static_cast<char>(symbol[i] >> 8));
  }
  return TCodePage::System().FromUtf16Le(utf16);
}

}  // namespace

const std::string& DecimalSeparator() {
  static const std::string separator = ReadDecimalSeparator();
  return separator;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() > INT_MAX || b.size() > INT_MAX) return a == b;
  // The comparison refuses a null text even when its length is 0.
  const char* textA = a.empty() ? "" : a.data();
  const char* textB = b.empty() ? "" : b.data();
  return CompareStringA(LOCALE_USER_DEFAULT, 0, textA, static_cast<int>(a.size()), textB,
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}
