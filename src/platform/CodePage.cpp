#include "platform/CodePage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/Coding.h"

namespace {

// Unicode code points of the Windows-1250 bytes 0x80..0xFF (0x00..0x7F are
// ASCII). The five bytes the code page leaves unassigned (0x81, 0x83, 0x88,
// 0x90, 0x98) stand for the C1 control of the same number.
// Eight code points a line, as the code page lays them out.
// clang-format off
constexpr std::array<char16_t, 128> kHighHalf = {
    // 0x80
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    // 0x90
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    // 0xA0
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    // 0xB0
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    // 0xC0
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    // 0xD0
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    // 0xE0
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    // 0xF0
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};
// clang-format on

struct TReverseEntry {
  char16_t codePoint;
  unsigned char byte;
};

// kHighHalf inverted and sorted by code point, for a binary search.
constexpr std::array<TReverseEntry, 128> MakeReverse() {
  std::array<TReverseEntry, 128> entries{};
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i] = {kHighHalf[i], static_cast<unsigned char>(0x80 + i)};
  }
  std::sort(entries.begin(), entries.end(), [](const TReverseEntry& a, const TReverseEntry& b) {
    return a.codePoint < b.codePoint;
  });
  return entries;
}

constexpr std::array<TReverseEntry, 128> kReverse = MakeReverse();

constexpr bool AllDistinct() {
  for (size_t i = 1; i < kReverse.size(); ++i) {
    if (kReverse[i - 1].codePoint == kReverse[i].codePoint) return false;
  }
  return true;
}
static_assert(AllDistinct(), "two code-page bytes map to one code point");

// The code-page byte of a code point U+0080..U+FFFF, or '?' when the code
// page lacks it.
constexpr char SearchAnsi(char32_t codePoint) {
  const auto it =
      std::lower_bound(kReverse.begin(), kReverse.end(), codePoint,
                       [](const TReverseEntry& e, char32_t cp) { return e.codePoint < cp; });
  if (it == kReverse.end() || it->codePoint != codePoint) return '?';
  return static_cast<char>(it->byte);
}

// The code-page byte of every code point below U+0800 (all one- and two-byte
// UTF-8 sequences, the Polish letters among them), worked out at compile time.
constexpr std::array<char, 0x800> MakeLowTable() {
  std::array<char, 0x800> table{};
  for (char32_t cp = 0; cp < table.size(); ++cp) {
    table[cp] = cp < 0x80 ? static_cast<char>(cp) : SearchAnsi(cp);
  }
  return table;
}

constexpr std::array<char, 0x800> kLowTable = MakeLowTable();

// The code-page byte of a code point, or '?' when the code page lacks it.
char ToAnsi(char32_t codePoint) {
  if (codePoint < kLowTable.size()) return kLowTable[codePoint];
  if (codePoint > 0xFFFF) return '?';
  return SearchAnsi(codePoint);
}

// Decodes one well-formed UTF-8 sequence starting at `p` (p < end, *p >= 0x80).
// Returns its length and sets `codePoint`, or returns 0 when the bytes at `p`
// do not start a well-formed sequence (overlong forms, encoded surrogates and
// values above U+10FFFF are not well-formed).
size_t DecodeMultiByte(const unsigned char* p, const unsigned char* end, char32_t& codePoint) {
  const unsigned char lead = p[0];
  size_t length;
  unsigned char low = 0x80;  // allowed range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // U+D800..U+DFFF
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;  // continuation byte, C0, C1 or F5..FF
  }
  if (static_cast<size_t>(end - p) < length) return 0;
  if (p[1] < low || p[1] > high) return 0;
  char32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if (i > 1 && (p[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (p[i] & 0x3F);
  }
  codePoint = value;
  return length;
}

// The UTF-8 in Windows-1250; `lost` counts the characters (and malformed
// bytes) that became '?'. Every other character has a byte of its own that
// stands for it alone, so the result is exact when `lost` stays 0.
std::string Utf8ToWindows1250(std::string_view utf8, size_t& lost) {
  // Never longer than the UTF-8: written in place, then cut to length.
  std::string result(utf8.size(), '\0');
  char* out = result.data();
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* const end = p + utf8.size();
  lost = 0;
  while (p < end) {
    if (*p < 0x80) {
      *out++ = static_cast<char>(*p++);
    } else {
      char32_t cp = 0;
      const size_t length = DecodeMultiByte(p, end, cp);
      const char byte = length == 0 ? '?' : ToAnsi(cp);  // one mark per malformed byte
      lost += byte == '?';
      *out++ = byte;
      p += length == 0 ? 1 : length;
    }
  }
  result.resize(static_cast<size_t>(out - result.data()));
  return result;
}

// Calls `take` with each character of UTF-16 little-endian bytes, a
// surrogate pair as one code point beyond the BMP, and with kBadUnit for an
// unpaired surrogate and for a stray last byte.
constexpr char32_t kBadUnit = 0xFFFFFFFF;
template <class Take>
void ForEachUtf16(std::string_view bytes, Take take) {
  const size_t units = bytes.size() / 2;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  auto unitAt = [p](size_t i) -> char32_t {
    return static_cast<char32_t>(p[2 * i] | (p[2 * i + 1] << 8));
  };
  for (size_t i = 0; i < units; ++i) {
    const char32_t unit = unitAt(i);
    if (unit < 0xD800 || unit > 0xDFFF) {
      take(unit);
    } else if (unit <= 0xDBFF && i + 1 < units && unitAt(i + 1) >= 0xDC00 &&
               unitAt(i + 1) <= 0xDFFF) {
      take(0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
      ++i;
    } else {
      take(kBadUnit);
    }
  }
  if (bytes.size() & 1) take(kBadUnit);
}

// UTF-16 in Windows-1250; what it cannot hold (every code point beyond the
// BMP among it) and what is not UTF-16 become '?'.
std::string Utf16LeToWindows1250(std::string_view bytes) {
  std::string result;
  result.reserve(bytes.size() / 2 + 1);
  ForEachUtf16(bytes, [&](char32_t cp) {
    result.push_back(cp == kBadUnit || cp > 0xFFFF ? '?' : ToAnsi(cp));
  });
  return result;
}

void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The UTF-8 of each Windows-1250 byte 0x80..0xFF: its length and bytes, made
// at compile time, so that a text is converted without a call a character.
struct TUtf8Char {
  uint8_t size;
  char bytes[4];
};
constexpr std::array<TUtf8Char, 128> MakeHighUtf8() {
  std::array<TUtf8Char, 128> table{};
  for (size_t i = 0; i < table.size(); ++i) {
    const char32_t cp = kHighHalf[i];
    TUtf8Char& c = table[i];
    if (cp < 0x800) {
      c = {2, {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0, 0}};
    } else {
      c = {3,
           {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F)), 0}};
    }
  }
  return table;
}
constexpr std::array<TUtf8Char, 128> kHighUtf8 = MakeHighUtf8();

uint64_t Windows1250Utf8Length(std::string_view text) {
  uint64_t length = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    length += byte < 0x80 ? 1 : kHighUtf8[byte - 0x80].size;
  }
  return length;
}

// The UTF-8 of the Windows-1250 text at `out`, which has room for its length
// and three bytes more: each table entry's four bytes are stored at once, and
// the next character writes over what is not its own.
char* PutWindows1250AsUtf8(char* out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      *out++ = c;
    } else {
      const TUtf8Char& utf8 = kHighUtf8[byte - 0x80];
      std::memcpy(out, utf8.bytes, sizeof utf8.bytes);
      out += utf8.size;
    }
  }
  return out;
}

// The Windows-1250 text as UTF-8.
std::string Windows1250ToUtf8(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      result.push_back(c);
    } else {
      AppendUtf8(kHighHalf[byte - 0x80], result);
    }
  }
  return result;
}

// UTF-16 little-endian bytes as UTF-8; an unpaired surrogate and a stray last
// byte become '?'.
std::string Utf16LeToUtf8(std::string_view bytes) {
  std::string result;
  result.reserve(bytes.size() / 2 + 1);
  ForEachUtf16(bytes, [&](char32_t cp) {
    if (cp == kBadUnit) {
      result.push_back('?');
    } else {
      AppendUtf8(cp, result);
    }
  });
  return result;
}

// The text with each byte that is not part of a well-formed UTF-8 sequence
// replaced: by the UTF-8 of its Windows-1250 character (`repair`), or by '?'.
std::string MendedUtf8(std::string_view text, bool repair) {
  if (TCodePage::WellFormedUtf8(text)) return std::string(text);
  std::string result;
  result.reserve(text.size() + (repair ? text.size() : 0));
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    char32_t cp = 0;
    const size_t length = *p < 0x80 ? 1 : DecodeMultiByte(p, end, cp);
    if (length != 0) {
      result.append(reinterpret_cast<const char*>(p), length);
      p += length;
    } else if (repair) {
      AppendUtf8(kHighHalf[*p++ - 0x80], result);
    } else {
      result.push_back('?');
      ++p;
    }
  }
  return result;
}

// The name of a character set in capitals, without '-' and '_':
// "utf-8" and "UTF8" are both "UTF8".
std::string Plain(std::string_view name) {
  std::string plain;
  for (const char c : name) {
    if (c == '-' || c == '_') continue;
    plain.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return plain;
}

}  // namespace

TCodePage::TCodePage(std::string_view charset) : kind_(TKind::kWindows1250) {
  const std::string plain = Plain(charset);
  if (plain == "UTF8" || plain == "CP65001") {
    kind_ = TKind::kUtf8;
  } else if (!plain.empty() && plain != "CP1250" && plain != "WINDOWS1250") {
    converter_ = OpenCharset(charset);
    if (converter_) {
      kind_ = TKind::kCharset;
      charset_ = charset;
    }
    if (converter_ && !KeepsAscii()) {
      converter_.reset();
      charset_.clear();
      kind_ = TKind::kWindows1250;
    }
  }
  c1Bytes_ = C1Bytes();
}

std::optional<TCodePage> TCodePage::Copy() const {
  if (kind_ != TKind::kCharset) return TCodePage(kind_);
  TCodePage copy(TKind::kWindows1250);
  copy.converter_ = OpenCharset(charset_);
  if (!copy.converter_) return std::nullopt;
  copy.kind_ = kind_;
  copy.charset_ = charset_;
  copy.c1Bytes_ = c1Bytes_;
  return copy;
}

bool TCodePage::KeepsAscii() const {
  // Every ASCII byte reads as itself, alone and among the others, and
  // writes as itself.
  std::string ascii;
  for (int b = 1; b < 0x80; ++b) {
    const std::string one(1, static_cast<char>(b));
    if (ToUtf8(one) != one || FromUtf8(one) != one) return false;
    ascii += one;
  }
  if (ToUtf8(ascii) != ascii || FromUtf8(ascii) != ascii) return false;
  // No other character is written in ASCII bytes alone (as a shift
  // sequence or a lead byte's trail would), so that a text of ASCII bytes
  // never stands for anything else.
  static constexpr const char* kOthers[] = {
      "\xC3\xA9",     "\xC5\x81",     "\xC4\x85",     "\xC3\x9F",     "\xD0\x96", "\xCE\xB1",
      "\xE4\xB8\xAD", "\xE3\x81\x82", "\xED\x95\x9C", "\xE2\x82\xAC", "\xC2\xA5", "\xE2\x80\xBE"};
  for (const char* other : kOthers) {
    bool exact = false;
    const std::string text = FromUtf8(other, exact);
    if (exact && IsAscii(text)) return false;
  }
  return true;
}

uint32_t TCodePage::C1Bytes() const {
  if (kind_ == TKind::kUtf8) return 0;
  uint32_t bytes = 0;
  for (unsigned i = 0; i < 32; ++i) {
    // Each byte followed by a letter: a lead byte of a character set of
    // several bytes a character makes a character with it, never a control.
    const char pair[] = {static_cast<char>(0x80 + i), 'A'};
    const std::string utf8 = ToUtf8(std::string_view(pair, sizeof pair));
    if (utf8.size() == 3 && static_cast<unsigned char>(utf8[0]) == 0xC2 &&
        static_cast<unsigned char>(utf8[1]) < 0xA0 && utf8[2] == 'A') {
      bytes |= uint32_t{1} << i;
    }
  }
  return bytes;
}

size_t TCodePage::ControlAt(std::string_view rest) const {
  const auto byte = static_cast<unsigned char>(rest[0]);
  if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return 1;
  if (kind_ == TKind::kUtf8) {
    // C2 cannot continue another sequence: C2 80 to C2 9F is U+0080..U+009F.
    const bool c1 =
        byte == 0xC2 && rest.size() > 1 && (static_cast<unsigned char>(rest[1]) & 0xE0) == 0x80;
    return c1 ? 2 : 0;
  }
  return byte >= 0x80 && byte < 0xA0 ? (c1Bytes_ >> (byte - 0x80)) & 1 : 0;
}

bool TCodePage::HasControls(std::string_view text) const {
  for (size_t i = 0; i < text.size(); ++i) {
    if (ControlAt(text.substr(i)) != 0) return true;
  }
  return false;
}

std::string TCodePage::Printable(std::string_view text) const {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const size_t control = ControlAt(text);
    if (control != 0) {
      shown.push_back('?');
      text.remove_prefix(control);
    } else {
      shown.push_back(text.front());
      text.remove_prefix(1);
    }
  }
  return shown;
}

std::string_view TCodePage::CharsetOfLocaleName(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view charset = name.substr(dot + 1);
  return charset.substr(0, charset.find('@'));
}

const TCodePage& TCodePage::Windows1250() {
  static const TCodePage codePage(TKind::kWindows1250);
  return codePage;
}

const TCodePage& TCodePage::Utf8() {
  static const TCodePage codePage(TKind::kUtf8);
  return codePage;
}

namespace {

// Whether the UTF-8 at [p, end) is well formed, a character at a time.
bool WellFormedBytewise(const unsigned char* p, const unsigned char* end) {
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    char32_t cp = 0;
    const size_t length = DecodeMultiByte(p, end, cp);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

// The text's bytes as words of eight, little-endian, the last one filled
// with zero bytes (which are ASCII). Whether all are ASCII or two-byte
// characters, well formed: each byte 110xxxxx (but C0 and C1, which are
// overlong) followed by one 10xxxxxx, each 10xxxxxx after one of those. A
// name of Polish letters is checked so without a branch a byte. False also
// when a byte starts a longer character (111xxxxx), for the bytewise check.
bool TwoByteUtf8(const unsigned char* p, size_t size) {
  constexpr uint64_t kTop = 0x8080808080808080u;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  uint64_t carry = 0;  // a lead byte ended the last word: the next must continue it
  uint64_t wrong = 0;
  for (size_t at = 0; at < size; at += 8) {
    uint64_t word = 0;
    const size_t left = size - at;
    if (left >= 8) {
      word = LittleEndianAt<8>(p + at);
    } else if (size >= 8) {  // the last eight bytes, less those checked already
      word = LittleEndianAt<8>(p + size - 8) >> (8 * (8 - left));
    } else {
      word = LittleEndianAt(p + at, left);
    }
    const uint64_t top = word & kTop;  // bit 7 of each byte, in place
    const uint64_t bit6 = (word << 1) & kTop;
    const uint64_t bit5 = (word << 2) & kTop;
    const uint64_t continuation = top & ~bit6;
    const uint64_t lead = top & bit6 & ~bit5;
    const uint64_t longer = top & bit6 & bit5;
    // C0 and C1: a lead whose bits 4 to 1 are all zero.
    const uint64_t middle = word & 0x1E1E1E1E1E1E1E1Eu;
    const uint64_t nonzero = (((middle & kLow7) + kLow7) | middle) & kTop;
    const uint64_t overlong = lead & ~nonzero;
    wrong |= longer | overlong | (continuation ^ ((lead << 8) | carry));
    carry = lead >> 56;
  }
  return (wrong | carry) == 0;
}

}  // namespace

bool TCodePage::WellFormedUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  return TwoByteUtf8(p, text.size()) || WellFormedBytewise(p, p + text.size());
}

bool TCodePage::IsAscii(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  uint64_t bits = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    bits |= word;
  }
  for (; n > 0; ++p, --n) bits |= static_cast<unsigned char>(*p);
  return (bits & 0x8080808080808080u) == 0;
}

uint64_t TCodePage::Utf8Length(std::string_view text) const {
  if (kind_ == TKind::kWindows1250) return Windows1250Utf8Length(text);
  if (kind_ == TKind::kUtf8 && WellFormedUtf8(text)) return text.size();
  return ToUtf8(text).size();
}

char* TCodePage::PutUtf8(char* out, std::string_view text) const {
  switch (kind_) {
    case TKind::kWindows1250: return PutWindows1250AsUtf8(out, text);
    case TKind::kUtf8:
      if (!WellFormedUtf8(text)) return nullptr;
      std::memcpy(out, text.data(), text.size());
      return out + text.size();
    case TKind::kCharset: break;
  }
  return nullptr;
}

std::string TCodePage::ToUtf8(std::string_view text) const {
  switch (kind_) {
    case TKind::kWindows1250: return Windows1250ToUtf8(text);
    case TKind::kUtf8: return MendedUtf8(text, true);
    case TKind::kCharset: break;
  }
  return CharsetToUtf8(text);
}

std::string TCodePage::FromUtf8(std::string_view utf8) const {
  switch (kind_) {
    case TKind::kWindows1250: {
      size_t lost;
      return Utf8ToWindows1250(utf8, lost);
    }
    case TKind::kUtf8: return MendedUtf8(utf8, false);
    case TKind::kCharset: break;
  }
  return CharsetFromUtf8(utf8);
}

std::string TCodePage::FromUtf8(std::string_view utf8, bool& exact) const {
  switch (kind_) {
    case TKind::kWindows1250: {
      size_t lost;
      std::string text = Utf8ToWindows1250(utf8, lost);
      exact = lost == 0;
      return text;
    }
    case TKind::kUtf8:
      exact = WellFormedUtf8(utf8);
      return exact ? std::string(utf8) : MendedUtf8(utf8, false);
    case TKind::kCharset: break;
  }
  std::string text = CharsetFromUtf8(utf8);
  exact = CharsetToUtf8(text) == utf8;
  return text;
}

std::string TCodePage::AsStored(std::string_view text, std::string& stored) const {
  stored.clear();
  if (kind_ == TKind::kWindows1250 || IsAscii(text) ||
      (kind_ == TKind::kUtf8 && WellFormedUtf8(text))) {
    return std::string(text);
  }
  std::string utf8 = ToUtf8(text);
  bool exact;
  std::string back = FromUtf8(utf8, exact);
  if (!exact) stored = std::move(utf8);
  return back;
}

std::string TCodePage::FromUtf16Le(std::string_view bytes) const {
  switch (kind_) {
    case TKind::kWindows1250: return Utf16LeToWindows1250(bytes);
    case TKind::kUtf8: return Utf16LeToUtf8(bytes);
    case TKind::kCharset: break;
  }
  return CharsetFromUtf8(Utf16LeToUtf8(bytes));
}
