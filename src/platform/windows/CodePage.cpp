#include "platform/CodePage.h"

#include "platform/windows/WinApi.h"

#include <cctype>
#include <climits>
#include <memory>
#include <string>

// On Windows the code page of the texts is the ANSI code page of the current
// locale (GetACP). Windows-1250 and UTF-8 are converted by the code of every
// platform, any other code page by the system. A character the code page
// cannot hold becomes '?', never a look-alike letter, so that a name is never
// silently turned into another name.

struct TCodePage::TConverter {
  UINT codePage;
};

namespace {

// Pieces of at most this many bytes keep every length within an int.
constexpr size_t kPiece = 1 << 20;

std::wstring ToWide(UINT codePage, std::string_view text) {
  if (text.empty()) return {};
  int length = static_cast<int>(text.size());
  int n = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), n);
  return wide;
}

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A character beyond the basic plane takes two UTF-16 units; no 8-bit code
// page holds it, and it must become one '?', not one for each unit.
std::wstring OneUnitPerCharacter(std::wstring_view wide) {
  std::wstring units;
  units.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    if (IsHighSurrogate(wide[i]) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
      units.push_back(L'\uFFFD');
      ++i;
    } else {
      units.push_back(wide[i]);
    }
  }
  return units;
}

std::string FromWide(UINT codePage, std::wstring_view wide) {
  if (wide.empty()) return {};
  // UTF-8 holds every character and takes neither options nor a default.
  const bool utf8 = codePage == CP_UTF8;
  const std::wstring units = utf8 ? std::wstring(wide) : OneUnitPerCharacter(wide);
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = utf8 ? nullptr : "?";
  int length = static_cast<int>(units.size());
  int n = WideCharToMultiByte(codePage, flags, units.data(), length, nullptr, 0, fallback, nullptr);
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, flags, units.data(), length, text.data(), n, fallback, nullptr);
  return text;
}

// The length of the next piece of `text` at most kPiece long that does not
// end inside a double-byte character of the code page.
size_t NextPiece(UINT codePage, std::string_view text) {
  if (text.size() <= kPiece) return text.size();
  size_t end = 0;
  while (end < kPiece) {
    end += IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[end])) ? 2 : 1;
  }
  return end < text.size() ? end : text.size();
}

// The number of a code page named "CP" and its number; 0 for any other name.
UINT CodePageNumber(std::string_view name) {
  if (name.size() < 3 || std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
      std::toupper(static_cast<unsigned char>(name[1])) != 'P') {
    return 0;
  }
  UINT number = 0;
  for (const char c : name.substr(2)) {
    if (c < '0' || c > '9' || number > 99999) return 0;
    number = number * 10 + static_cast<UINT>(c - '0');
  }
  return number;
}

}  // namespace

void TCodePage::TConverterDeleter::operator()(TConverter* converter) const {
  std::default_delete<TConverter>()(converter);
}

TCodePage::TConverterPtr TCodePage::OpenCharset(std::string_view charset) {
  const UINT codePage = CodePageNumber(charset);
  if (codePage == 0 || !IsValidCodePage(codePage)) return nullptr;
  return TConverterPtr(std::make_unique<TConverter>(TConverter{codePage}).release());
}

const TCodePage& TCodePage::System() {
  static const TCodePage codePage("CP" + std::to_string(GetACP()));
  return codePage;
}

std::string TCodePage::CharsetToUtf8(std::string_view text) const {
  const UINT codePage = converter_->codePage;
  std::string utf8;
  while (!text.empty()) {
    size_t piece = NextPiece(codePage, text);
    utf8 += FromWide(CP_UTF8, ToWide(codePage, text.substr(0, piece)));
    text.remove_prefix(piece);
  }
  return utf8;
}

std::string TCodePage::CharsetFromUtf8(std::string_view utf8) const {
  if (utf8.size() > INT_MAX) return std::string(utf8.size(), '?');
  return FromWide(converter_->codePage, ToWide(CP_UTF8, utf8));
}
