#include "platform/Numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

#include "platform/Exception.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

size_t SkipBlanks(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  return pos;
}

// Reads the hexadecimal digits of text[pos..] as a 32-bit pattern.
bool ReadHexPattern(std::string_view text, size_t pos, uint32_t& pattern) {
  if (pos == text.size()) return false;  // a prefix without digits
  uint64_t accumulated = 0;
  for (; pos < text.size(); ++pos) {
    const int digit = HexDigitValue(text[pos]);
    if (digit < 0) return false;
    accumulated = accumulated * 16 + static_cast<uint64_t>(digit);
    if (accumulated > 0xFFFFFFFFu) return false;
  }
  pattern = static_cast<uint32_t>(accumulated);
  return true;
}

// Reads the decimal digits of text[pos..] as a magnitude; a magnitude beyond
// 2^31 fails at once (it fits neither sign), the sign decides the rest.
bool ReadDecimalMagnitude(std::string_view text, size_t pos, uint64_t& magnitude) {
  if (pos == text.size()) return false;
  constexpr uint64_t kLimit = uint64_t{1} << 31;
  uint64_t accumulated = 0;
  for (; pos < text.size(); ++pos) {
    if (!IsDigit(text[pos])) return false;
    accumulated = accumulated * 10 + static_cast<uint64_t>(text[pos] - '0');
    if (accumulated > kLimit) return false;
  }
  magnitude = accumulated;
  return true;
}

// The significant digits that decide the rounding of any decimal to double:
// every double and every midpoint between two neighbouring doubles has at
// most 767 significant digits, so after 800 digits only "is anything nonzero
// left" matters, and a single 1 digit stands for that remainder.
constexpr size_t kKeptDigits = 800;

// Magnitudes 0.d1d2... x 10^X with X beyond these bounds are far outside the
// double range (above 10^309 or below 10^-331), whatever the digits.
constexpr int64_t kOverflowScale = 400;
constexpr int64_t kUnderflowScale = -400;

// Exponent digits saturate here: no text can hold enough digits or zeros to
// move a decimal exponent of this size back into the double range.
constexpr int64_t kExponentSaturation = 1'000'000'000'000'000;

}  // namespace

bool ParseInteger(std::string_view text, int32_t& value) {
  size_t pos = SkipBlanks(text);
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos == text.size()) return false;

  size_t hexDigits = std::string_view::npos;
  if (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X') {
    hexDigits = pos + 1;
  } else if (text[pos] == '0' && pos + 1 < text.size() &&
             (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    hexDigits = pos + 2;
  }

  if (hexDigits != std::string_view::npos) {
    uint32_t pattern = 0;
    if (!ReadHexPattern(text, hexDigits, pattern)) return false;
    // Two's complement: the pattern is the value, a minus negates it modulo 2^32.
    if (negative) pattern = 0u - pattern;
    value = static_cast<int32_t>(pattern);
    return true;
  }

  uint64_t magnitude = 0;
  if (!ReadDecimalMagnitude(text, pos, magnitude)) return false;
  if (negative) {
    value = static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  } else {
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    value = static_cast<int32_t>(magnitude);
  }
  return true;
}

int32_t IntegerFromText(const std::string& text) {
  int32_t value = 0;
  if (!ParseInteger(text, value)) {
    throw EConvertError("'" + text + "' is not a valid integer value");
  }
  return value;
}

TNumberParse ParseNumber(std::string_view text, double& value) {
  size_t pos = SkipBlanks(text);
  if (pos == text.size()) return TNumberParse::kInvalid;
  bool negative = false;
  if (text[pos] == '-' || text[pos] == '+') {
    negative = text[pos] == '-';
    ++pos;
    if (pos == text.size()) return TNumberParse::kInvalid;
  }

  const size_t integerStart = pos;
  while (pos < text.size() && IsDigit(text[pos])) ++pos;
  const size_t integerEnd = pos;
  size_t fractionStart = pos;
  size_t fractionEnd = pos;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    fractionStart = pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    fractionEnd = pos;
  }

  int64_t exponent = 0;
  if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
    ++pos;
    bool exponentNegative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
      exponentNegative = text[pos] == '-';
      ++pos;
    }
    if (pos == text.size() || !IsDigit(text[pos])) return TNumberParse::kInvalid;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
      exponent = exponent * 10 + (text[pos] - '0');
      if (exponent > kExponentSaturation) exponent = kExponentSaturation;
    }
    if (exponentNegative) exponent = -exponent;
  }
  if (pos != text.size()) return TNumberParse::kInvalid;

  // The digits before and after the point, read as one sequence.
  const size_t integerCount = integerEnd - integerStart;
  const size_t digitCount = integerCount + (fractionEnd - fractionStart);
  auto digitAt = [&](size_t index) {
    return index < integerCount ? text[integerStart + index]
                                : text[fractionStart + (index - integerCount)];
  };

  size_t first = 0;
  while (first < digitCount && digitAt(first) == '0') ++first;
  const double zero = negative ? -0.0 : 0.0;
  if (first == digitCount) {
    value = zero;
    return TNumberParse::kOk;
  }

  // The magnitude is 0.d1d2... x 10^scale, d1 the first nonzero digit.
  const int64_t scale = static_cast<int64_t>(integerCount) - static_cast<int64_t>(first) + exponent;
  if (scale > kOverflowScale) {
    value = negative ? -HUGE_VAL : HUGE_VAL;
    return TNumberParse::kOverflow;
  }
  if (scale < kUnderflowScale) {
    value = zero;
    return TNumberParse::kOk;
  }

  // Canonical text for the conversion: the significant digits without a point
  // (at most kKeptDigits of them, plus a sticky 1 for a nonzero remainder),
  // then the exponent of their last digit.
  std::array<char, kKeptDigits + 1 + 16> canonical;
  size_t length = 0;
  size_t significantLength = 0;  // up to the last nonzero digit kept
  size_t index = first;
  for (; index < digitCount && length < kKeptDigits; ++index) {
    const char digit = digitAt(index);
    canonical[length++] = digit;
    if (digit != '0') significantLength = length;
  }
  for (; index < digitCount; ++index) {
    if (digitAt(index) != '0') {
      canonical[kKeptDigits] = '1';
      significantLength = kKeptDigits + 1;
      break;
    }
  }
  length = significantLength;
  canonical[length++] = 'e';
  const int64_t lastDigitExponent = scale - static_cast<int64_t>(length - 1);
  const auto written = std::to_chars(canonical.data() + length, canonical.data() + canonical.size(),
                                     lastDigitExponent);
  length = static_cast<size_t>(written.ptr - canonical.data());

  double magnitude = 0;
  const auto converted = std::from_chars(canonical.data(), canonical.data() + length, magnitude,
                                         std::chars_format::general);
  if (converted.ec == std::errc::result_out_of_range) {
    // A magnitude of at least 0.1 cannot underflow, one below 1 cannot overflow.
    if (scale > 0) {
      value = negative ? -HUGE_VAL : HUGE_VAL;
      return TNumberParse::kOverflow;
    }
    value = zero;
    return TNumberParse::kOk;
  }
  value = negative ? -magnitude : magnitude;
  return TNumberParse::kOk;
}

std::string IntegerText(int32_t value) {
  std::array<char, 16> buffer;
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), written.ptr);
}

std::string NumberText(double value, std::string_view separator) {
  if (value == 0) return "0";
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

  // Whole numbers and halves below 10^14 have at most 15 significant digits,
  // so the digits below are theirs exactly: the usual hours and pay figures,
  // written without the general rounding.
  const double magnitude = std::fabs(value);
  const double twice = magnitude * 2;    // exact
  constexpr size_t kQuickSeparator = 8;  // longer ones take the general way
  if (magnitude < 1e14 && twice == std::floor(twice) && separator.size() <= kQuickSeparator) {
    std::array<char, 24 + kQuickSeparator> quick;
    char* p = quick.data();
    if (value < 0) *p++ = '-';
    const auto whole = static_cast<uint64_t>(magnitude);
    p = std::to_chars(p, quick.data() + quick.size(), whole).ptr;
    if (static_cast<uint64_t>(twice) % 2 != 0) {
      p = std::copy(separator.begin(), separator.end(), p);
      *p++ = '5';
    }
    return std::string(quick.data(), p);
  }

  // 18 significant digits, correctly rounded from the exact binary value:
  // "d.ddddddddddddddddde+XX". Exact ties at the 18th digit go to even; that
  // choice cannot show below, since the 15-digit rounding sees the 18th digit
  // only through a carry, which needs a 9 there, and an odd 9 rounds up under
  // either tie rule.
  std::array<char, 40> scientific;
  const auto written = std::to_chars(scientific.data(), scientific.data() + scientific.size(),
                                     std::fabs(value), std::chars_format::scientific, 17);
  const char* end = written.ptr;

  std::array<char, 18> digits;
  digits[0] = scientific[0];
  for (size_t i = 1; i < 18; ++i) digits[i] = scientific[i + 1];
  const char* exponentText = scientific.data() + 20;  // after "d.<17 digits>e"
  const bool exponentNegative = *exponentText == '-';
  int exponent = 0;
  for (const char* p = exponentText + 1; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  if (exponentNegative) exponent = -exponent;

  // 15 digits, half up on the 18-digit decimal.
  int count = 15;
  if (digits[15] >= '5') {
    size_t i = 15;  // one past the digit looked at
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i > 0) {
      ++digits[i - 1];
    } else {
      digits[0] = '1';  // 9.99...9 became 10
      ++exponent;
    }
  }
  while (count > 1 && digits[static_cast<size_t>(count - 1)] == '0') --count;

  // E of the form 0.d1d2...dn x 10^E.
  const int e = exponent + 1;
  std::string text;
  if (value < 0) text += '-';
  if (e > 15 || e < -3) {
    text += digits[0];
    if (count > 1) {
      text += separator;
      text.append(digits.data() + 1, static_cast<size_t>(count - 1));
    }
    text += 'E';
    std::array<char, 8> exponentDigits;
    const auto exponentWritten =
        std::to_chars(exponentDigits.data(), exponentDigits.data() + exponentDigits.size(), e - 1);
    text.append(exponentDigits.data(), exponentWritten.ptr);
  } else if (e > 0) {
    if (count <= e) {
      text.append(digits.data(), static_cast<size_t>(count));
      text.append(static_cast<size_t>(e - count), '0');
    } else {
      text.append(digits.data(), static_cast<size_t>(e));
      text += separator;
      text.append(digits.data() + e, static_cast<size_t>(count - e));
    }
  } else {
    text += '0';
    text += separator;
    text.append(static_cast<size_t>(-e), '0');
    text.append(digits.data(), static_cast<size_t>(count));
  }
  return text;
}
