// Fuzz target: the integer and number grammars and the number text, against
// each other and against independent references.
//
// The input is read as a typed answer: the integer grammar must agree with a
// plain reference reading (and integer text must read back to the value), the
// number grammar with the C library's correctly rounded strtod. Number text of
// the value read, and of the first 8 bytes taken as a double, must match a
// text built from the C library's digits and read back with '.' as
// separator: to the same double when the value has at most 15 significant
// digits, and always to a value with the same text.
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/Numbers.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The integer grammar read the plain way: strip, then convert the digits.
bool ReferenceInteger(std::string_view s, int32_t& value) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X')) {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  for (char c : s) {
    if (base == 16 ? !IsHex(c) : !IsDigit(c)) return false;
  }
  while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
  if (s.size() > (base == 16 ? 8u : 10u)) return false;
  const long long magnitude = std::stoll(std::string(s), nullptr, base);
  if (base == 16) {
    const auto pattern = static_cast<uint32_t>(magnitude);
    value = static_cast<int32_t>(negative ? 0u - pattern : pattern);
    return true;
  }
  const long long signedValue = negative ? -magnitude : magnitude;
  if (signedValue < std::numeric_limits<int32_t>::min() ||
      signedValue > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  value = static_cast<int32_t>(signedValue);
  return true;
}

struct ReferenceNumber {
  TNumberParse result = TNumberParse::kInvalid;
  double value = 0;
  size_t significantDigits = 0;
};

// The number grammar matched by hand, the value from strtod.
ReferenceNumber ReadReferenceNumber(std::string_view s) {
  ReferenceNumber ref;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (s.empty()) return ref;
  const std::string_view number = s;
  bool negative = false;
  if (s.front() == '-' || s.front() == '+') {
    negative = s.front() == '-';
    s.remove_prefix(1);
    if (s.empty()) return ref;
  }
  std::string digits;
  while (!s.empty() && IsDigit(s.front())) {
    digits += s.front();
    s.remove_prefix(1);
  }
  if (!s.empty() && s.front() == '.') {
    s.remove_prefix(1);
    while (!s.empty() && IsDigit(s.front())) {
      digits += s.front();
      s.remove_prefix(1);
    }
  }
  if (!s.empty() && (s.front() == 'e' || s.front() == 'E')) {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    if (s.empty() || !IsDigit(s.front())) return ref;
    while (!s.empty() && IsDigit(s.front())) s.remove_prefix(1);
  }
  if (!s.empty()) return ref;

  ref.result = TNumberParse::kOk;
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    ref.value = negative ? -0.0 : 0.0;
    return ref;
  }
  ref.significantDigits = digits.find_last_not_of('0') + 1 - first;
  errno = 0;
  ref.value = std::strtod(std::string(number).c_str(), nullptr);
  if (std::isinf(ref.value)) ref.result = TNumberParse::kOverflow;
  return ref;
}

std::string Describe(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (%016llx)", value,
                static_cast<unsigned long long>(std::bit_cast<uint64_t>(value)));
  return text;
}

// Significant digits of the shortest decimal that reads back as `value`.
size_t ShortestDigits(double value) {
  char text[64];
  const auto written =
      std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
  size_t digits = 0;
  for (const char* p = text; p < written.ptr && *p != 'e'; ++p) digits += IsDigit(*p);
  return digits;
}

// Number text built the long way: the C library's 18 correctly rounded
// digits, rounded half up to 15, laid out in the fixed or scientific form.
std::string ReferenceNumberText(double value) {
  if (value == 0) return "0";
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char scientific[64];
  std::snprintf(scientific, sizeof scientific, "%.17e", std::fabs(value));
  std::string digits = std::string(1, scientific[0]) + std::string(scientific + 2, 17);
  int exponent = std::atoi(std::strchr(scientific, 'e') + 1);
  std::string kept = digits.substr(0, 15);
  if (digits[15] >= '5') {
    size_t i = 15;  // one past the digit looked at
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i > 0) {
      ++kept[i - 1];
    } else {
      kept[0] = '1';  // 9.99...9 became 10: the fifteen zeros become 1000...0
      ++exponent;
    }
  }
  while (kept.size() > 1 && kept.back() == '0') kept.pop_back();
  const int e = exponent + 1;  // value = 0.kept x 10^e
  const int count = static_cast<int>(kept.size());
  std::string text = value < 0 ? "-" : "";
  if (e > 15 || e < -3) {
    text += kept[0];
    if (count > 1) {
      text += '.';
      text += kept.substr(1);
    }
    text += 'E';
    text += std::to_string(e - 1);
  } else if (e > 0) {
    text += count <= e ? kept + std::string(static_cast<size_t>(e - count), '0')
                       : kept.substr(0, static_cast<size_t>(e)) + "." +
                             kept.substr(static_cast<size_t>(e));
  } else {
    text += "0." + std::string(static_cast<size_t>(-e), '0') + kept;
  }
  return text;
}

// Number text, read back with the number grammar.
void CheckNumberText(double value, bool fifteenDigits) {
  const std::string text = NumberText(value, ".");
  FUZZ_CHECK(text == ReferenceNumberText(value),
             text + " for " + Describe(value) + ", not " + ReferenceNumberText(value));
  std::string comma, arabic;  // the Arabic decimal separator takes two bytes
  for (const char c : text) {
    comma += c == '.' ? std::string(",") : std::string(1, c);
    arabic += c == '.' ? std::string("\xD9\xAB") : std::string(1, c);
  }
  FUZZ_CHECK(NumberText(value, ",") == comma, "separator of " + Describe(value));
  FUZZ_CHECK(NumberText(value, "\xD9\xAB") == arabic, "two-byte separator of " + Describe(value));
  if (!std::isfinite(value)) return;

  double back = 0;
  const TNumberParse result = ParseNumber(text, back);
  if (result == TNumberParse::kOverflow) {
    // Only the 15-digit rounding of the very largest doubles passes the top.
    FUZZ_CHECK(std::fabs(value) > 1.797693134862315e308, text + " of " + Describe(value));
    return;
  }
  FUZZ_CHECK(result == TNumberParse::kOk, text + " does not read, from " + Describe(value));
  FUZZ_CHECK(NumberText(back, ".") == text, text + " reads back to " + Describe(back));
  if (fifteenDigits && std::fabs(value) >= std::numeric_limits<double>::min()) {
    FUZZ_CHECK(back == value,
               text + " reads back to " + Describe(back) + ", not " + Describe(value));
  }
}

void CheckInteger(std::string_view text) {
  int32_t value = 0, reference = 0;
  const bool converted = ParseInteger(text, value);
  FUZZ_CHECK(converted == ReferenceInteger(text, reference),
             "integer grammar on '" + Printable(text) + "'");
  if (!converted) return;
  FUZZ_CHECK(value == reference, "integer value of '" + Printable(text) + "'");
  int32_t back = 0;
  FUZZ_CHECK(ParseInteger(IntegerText(value), back) && back == value, IntegerText(value));
}

void CheckNumber(std::string_view text) {
  double value = 0;
  const TNumberParse result = ParseNumber(text, value);
  const ReferenceNumber ref = ReadReferenceNumber(text);
  FUZZ_CHECK(result == ref.result, "number grammar on '" + Printable(text) + "'");
  if (result == TNumberParse::kInvalid) return;
  if (result == TNumberParse::kOverflow) return;
  FUZZ_CHECK(
      std::bit_cast<uint64_t>(value) == std::bit_cast<uint64_t>(ref.value),
      "'" + Printable(text) + "' reads " + Describe(value) + ", strtod " + Describe(ref.value));
  CheckNumberText(value, ref.significantDigits <= 15);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckInteger(text);
  CheckNumber(text);
  if (size >= 8) {
    uint64_t bits = 0;
    std::memcpy(&bits, data, 8);
    const double value = std::bit_cast<double>(bits);
    CheckNumberText(value, ShortestDigits(value) <= 15);
  }
  if (size >= 4) {
    int32_t integer = 0;
    std::memcpy(&integer, data, 4);
    FUZZ_CHECK(IntegerText(integer) == std::to_string(integer), std::to_string(integer));
  }
  return 0;
}
