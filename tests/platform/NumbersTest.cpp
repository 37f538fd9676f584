/*
 * Checks the conversions between text and numbers in both directions, for 32-bit integers and for
 * doubles. Tables of written examples pin the edges of each grammar and format. Random inputs are
 * then compared with a second way to the same answer: a separate reading of the grammar, strtod,
 * or exact decimal arithmetic. The random generators have fixed seeds, so a failure comes back on
 * the next run, and several tests count outcomes to prove that the generated inputs reach the
 * cases they are meant for.
 */
#include "platform/Numbers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/BigDecimal.h"
#include "platform/Exception.h"
#include "support/Matchers.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMinSubnormal = std::numeric_limits<double>::denorm_min();

// Doubles are compared by their bits because == takes 0.0 and -0.0 for equal, and the parser has
// to keep the sign of a zero.
uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }

// Shown with the hexadecimal mantissa so that two doubles that differ in the
// last bit, or only in the sign of zero, never look alike in a failure.
std::string Describe(double value) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::hex);
  return std::string(buffer, written.ptr);
}

// The arguments are evaluated a second time when the check fails, to build the message, so pass
// plain values without side effects.
#define EXPECT_SAME_DOUBLE(expected, actual) \
  EXPECT_EQ(Bits(expected), Bits(actual))    \
      << "expected " << Describe(expected) << ", got " << Describe(actual)

// ---------------------------------------------------------------------------
// Integer grammar

struct IntegerCase {
  // Used in both directions: the parsing test reads text and expects value, the writing test
  // formats value and expects text.
  const char* text;
  int32_t value;
};

TEST(ParseIntegerTest, AcceptsDecimalAndHexadecimalForms) {
  // Hexadecimal digits give a 32-bit pattern, not a magnitude, so $FFFFFFFF is -1. A minus then
  // negates modulo 2^32: -$FFFFFFFF is 1, and -$80000000 stays INT32_MIN. Decimal texts must fit
  // the signed range instead. Leading zeros count towards no limit in either form.
  const IntegerCase cases[] = {
      {"0", 0},
      {"7", 7},
      {"+7", 7},
      {"-7", -7},
      {"-0", 0},
      {"0012", 12},
      {"   42", 42},
      {" -42", -42},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"+2147483647", 2147483647},
      {"00000000002147483647", 2147483647},
      {"-000000000000002147483648", INT32_MIN},
      {"$1F", 31},
      {"x1F", 31},
      {"X1f", 31},
      {"0x1f", 31},
      {"0X1F", 31},
      {"$abcdef", 0xABCDEF},
      {"$0", 0},
      {"$000000001", 1},
      {"$00000000000FFFFFFFF", -1},
      {"$FFFFFFFF", -1},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", INT32_MIN},
      {"$80000001", -2147483647},
      {"-$10", -16},
      {"+$10", 16},
      {"-x10", -16},
      {"-0x10", -16},
      {"-$80000000", INT32_MIN},
      {"-$FFFFFFFF", 1},
      {"-$7FFFFFFF", -2147483647},
      {"  -$1", -1},
      {"0x0", 0},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The odd starting value exposes a parser that reports success without storing a result; a
    // start of 0 would hide that for the zero cases.
    int32_t value = 12345;
    ASSERT_TRUE(ParseInteger(c.text, value));
    EXPECT_EQ(c.value, value);
  }
}

TEST(ParseIntegerTest, RefusesEverythingElse) {
  // Blanks are allowed only in front of the sign, and a tab is no blank. A prefix needs at least
  // one digit after it, and 0x takes exactly one zero, so 00x1 fails. Hexadecimal may have no more
  // than eight digits after leading zeros: $100000000 has nine.
  const char* const cases[] = {
      "",           " ",           "   ",         "+",
      "-",          "$",           "x",           "X",
      "0x",         "0X",          "-$",          "+0x",
      "2147483648", "-2147483649", "4294967296",  "99999999999999999999",
      "$100000000", "$1FFFFFFFF",  "-$100000000", "2010abc",
      "12.5",       "1e3",         "1E3",         "12 ",
      "1 2",        "- 1",         "+-1",         "--1",
      "++1",        "$ 1",         "$1 ",         "$G",
      "$1G",        "0x1g",        "00x1",        "0$1",
      "1$",         "$-1",         "$+1",         "\t1",
      "1\t",        "1,000",       "1_000",       ".5",
      "5.",         "0b101",       "&10",         "0o7",
      "#1F",        "h1F",         "1F",          "$$1",
      "xx1",        "0xx1",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(std::string("'") + text + "'");
    int32_t value = 12345;
    EXPECT_FALSE(ParseInteger(text, value));
  }
}

TEST(ParseIntegerTest, StopsAtTheEndOfTheView) {
  // Only the characters inside the view count, whatever follows them.
  const std::string buffer = "123abc";
  int32_t value = 0;
  ASSERT_TRUE(ParseInteger(std::string_view(buffer).substr(0, 3), value));
  EXPECT_EQ(123, value);
  // The fourth character, a, is now inside the view, and one bad character refuses the whole text
  // instead of giving the 123 before it.
  EXPECT_FALSE(ParseInteger(std::string_view(buffer).substr(0, 4), value));
}

TEST(IntegerFromTextTest, ReturnsTheValue) {
  EXPECT_EQ(31, IntegerFromText("$1F"));
  // Written as a subtraction because 2147483648 does not fit int, so -2147483648 would be a
  // constant of a wider type.
  EXPECT_EQ(-2147483647 - 1, IntegerFromText("-2147483648"));
  EXPECT_EQ(7, IntegerFromText(" +7"));
  // No length cap: a thousand leading zeros are still a valid integer.
  EXPECT_EQ(5, IntegerFromText(std::string(1000, '0') + "5"));
  EXPECT_EQ(-5, IntegerFromText(std::string(300, ' ') + "-" + std::string(1000, '0') + "5"));
  EXPECT_EQ(255, IntegerFromText("$" + std::string(1000, '0') + "FF"));
}

TEST(IntegerFromTextTest, ThrowsConvertErrorNamingTheText) {
  struct Case {
    std::string text;
    const char* message;
  };
  // The message quotes the text exactly as it was given, blanks included, so ' 12 ' shows the
  // trailing blank that made it fail.
  const Case cases[] = {
      {"", "'' is not a valid integer value"},
      {"2010abc", "'2010abc' is not a valid integer value"},
      {"2147483648", "'2147483648' is not a valid integer value"},
      {" 12 ", "' 12 ' is not a valid integer value"},
      {"$", "'$' is not a valid integer value"},
      {"12.5", "'12.5' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THROW_MSG(IntegerFromText(c.text), EConvertError, c.message);
  }
}

TEST(IntegerFromTextTest, ConvertErrorReportsItsClassName) {
  EXPECT_THROW_MSG(IntegerFromText("x"), EConvertError, "'x' is not a valid integer value");
}

// An independent reading of the integer grammar: prefix tests on the text
// for the shape, the standard library for the value.
std::optional<int32_t> ReferenceInteger(std::string_view text) {
  // For a text of blanks alone the search finds nothing and returns npos. The minimum turns that
  // into the text's length, because removing more characters than a view holds is undefined.
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  const bool negative = text.starts_with('-');
  if (text.starts_with('-') || text.starts_with('+')) text.remove_prefix(1);
  bool hexadecimal = false;
  for (std::string_view prefix : {"$", "x", "X", "0x", "0X"}) {
    if (text.starts_with(prefix)) {
      text.remove_prefix(prefix.size());
      hexadecimal = true;
      // Only one prefix may go. Without the break, $x1 would lose both $ and x and pass as 1. None
      // of the prefixes begins another, so their order in the list does not matter.
      break;
    }
  }
  const std::string_view allowed = hexadecimal ? "0123456789ABCDEFabcdef" : "0123456789";
  if (text.empty() || text.find_first_not_of(allowed) != std::string_view::npos) {
    return std::nullopt;
  }
  // Drops leading zeros but keeps the last character, so 0012 becomes 12 and 000 becomes 0. The
  // check for an empty text above has to come first, or size() - 1 would wrap around.
  text.remove_prefix(std::min(text.find_first_not_of('0'), text.size() - 1));
  // With at most 8 hexadecimal or 10 decimal digits left, stoul and stoll below cannot run out of
  // range and throw.
  if (text.size() > (hexadecimal ? 8u : 10u)) return std::nullopt;
  const std::string digits(text);
  if (hexadecimal) {
    uint32_t pattern = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    // Negation in two's complement on the unsigned pattern, where wrapping is defined: 0x80000000
    // inverts to 0x7FFFFFFF, and adding 1 gives 0x80000000 again.
    if (negative) pattern = ~pattern + 1;
    return static_cast<int32_t>(pattern);
  }
  // The sign is applied in the wider type before the range check, so 2147483648 passes with a
  // minus and fails without one.
  const long long magnitude = std::stoll(digits);
  const long long value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

TEST(ParseIntegerTest, AgreesWithAnIndependentReadingOnRandomTokens) {
  std::mt19937_64 random(20240611);
  const std::string noise = " +-$xX0123456789aAfFgG.e";
  // Repeated empty entries set the odds: three tokens in eight have no prefix and are read as
  // decimal.
  const std::string prefixes[] = {"", "", "", "$", "x", "X", "0x", "0X"};
  const std::string signs[] = {"", "", "-", "+"};
  auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };
  int accepted = 0;
  for (int i = 0; i < 60000; ++i) {
    std::string text(pick(3), ' ');
    text += signs[pick(4)];
    const std::string prefix = prefixes[pick(8)];
    text += prefix;
    // Up to 12 digits, which goes past both the 8 of a hexadecimal pattern and the 10 of a decimal
    // value.
    const size_t length = pick(13);
    const char* digits = prefix.empty() ? "0123456789" : "0123456789ABCDEFabcdef";
    const size_t digitCount = prefix.empty() ? 10 : 22;
    // Bias towards the boundaries: many 7, 8, 9, F and 0 digits.
    for (size_t k = 0; k < length; ++k) {
      // One digit in three comes from the boundary set. A decimal token picks from its first four
      // characters only, 0789, because F and f would make it invalid.
      text += random() % 3 == 0 ? "0789Ff"[pick(prefix.empty() ? 4 : 6)] : digits[pick(digitCount)];
    }
    // One token in five gets a stray character at any place, the end included, which may break it
    // or leave it valid.
    if (random() % 5 == 0) text.insert(pick(text.size() + 1), 1, noise[pick(noise.size())]);
    SCOPED_TRACE("'" + text + "'");
    const std::optional<int32_t> expected = ReferenceInteger(text);
    int32_t value = 0;
    const bool ok = ParseInteger(text, value);
    ASSERT_EQ(expected.has_value(), ok);
    if (ok) {
      ++accepted;
      ASSERT_EQ(*expected, value);
    }
  }
  EXPECT_GT(accepted, 10000);  // the generator reaches both outcomes
}

// ---------------------------------------------------------------------------
// Integer text

TEST(IntegerTextTest, WritesPlainDecimal) {
  const IntegerCase cases[] = {
      {"0", 0},
      {"5", 5},
      {"-5", -5},
      {"10", 10},
      {"-100", -100},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"1000000", 1000000},
  };
  for (const IntegerCase& c : cases) {
    EXPECT_EQ(c.text, IntegerText(c.value));
  }
}

TEST(IntegerTextTest, RoundTripsRandomValuesThroughBothForms) {
  std::mt19937 random(77);
  for (int i = 0; i < 100000; ++i) {
    // The shift by 0 to 31 bits spreads the values over all lengths; unshifted ones would nearly
    // all have nine or ten decimal digits.
    const auto pattern = static_cast<uint32_t>(random() >> (random() % 32));
    const int32_t value = static_cast<int32_t>(pattern);
    const std::string text = IntegerText(value);
    ASSERT_EQ(std::to_string(value), text);
    int32_t parsed = 0;
    ASSERT_TRUE(ParseInteger(text, parsed)) << text;
    ASSERT_EQ(value, parsed);

    char hex[16];
    // to_chars writes no terminating zero, so the text is built from the range up to written.ptr.
    // Eight digits are the longest a 32-bit pattern can need.
    const auto written = std::to_chars(hex, hex + sizeof hex, pattern, 16);
    ASSERT_TRUE(ParseInteger("$" + std::string(hex, written.ptr), parsed));
    ASSERT_EQ(value, parsed);
    // The negated pattern with a minus in front must give the value back: for 5 the digits are
    // fffffffb, and -0xfffffffb reads as 5.
    const auto negated = std::to_chars(hex, hex + sizeof hex, 0u - pattern, 16);
    ASSERT_TRUE(ParseInteger("-0x" + std::string(hex, negated.ptr), parsed));
    ASSERT_EQ(value, parsed);
  }
}

// ---------------------------------------------------------------------------
// Number grammar

struct NumberCase {
  std::string text;
  double value;
};

TEST(ParseNumberTest, ReadsWrittenDecimals) {
  // Digits may be missing on either side of the point, or altogether: a lone point and E5 both
  // read as zero. The sign survives on a zero, also when a tiny value underflows, and underflow
  // counts as kOk. An exponent must be weighed together with the zeros of the mantissa before it
  // is judged too large: a point, a million zeros and 1e1000010 make 10^(1000010 - 1000001), which
  // is 1e9.
  const NumberCase cases[] = {
      {"180.5", 180.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e2", 100.0},
      {"1E+2", 100.0},
      {"1e-2", 0.01},
      {"-0", -0.0},
      {"0", 0.0},
      {"+0", 0.0},
      {".", 0.0},
      {"-.", -0.0},
      {"E5", 0.0},
      {"e5", 0.0},
      {"-E5", -0.0},
      {".E5", 0.0},
      {"0.e-3", 0.0},
      {"+.5", 0.5},
      {"-5.", -5.0},
      {"   12", 12.0},
      {"  -1.5E-3", -0.0015},
      {"0012.50", 12.5},
      {"000.000100", 0.0001},
      {"1e+0000000000000000000000000000001", 10.0},
      {"0.1", 0.1},
      {"0.3", 0.3},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"2550", 2550.0},
      {"1.385083906478775", 1.385083906478775},
      {"9007199254740993", 9007199254740992.0},  // tie between 2^53 and 2^53+2: even
      {"9007199254740995", 9007199254740996.0},
      {"1.7976931348623157E308", DBL_MAX},
      {"1.7976931348623158e308", DBL_MAX},
      {"-1.7976931348623158e308", -DBL_MAX},
      {"2.2250738585072014e-308", DBL_MIN},
      {"2.2250738585072011e-308", std::nextafter(DBL_MIN, 0.0)},
      {"1e-310", 1e-310},
      {"4.9406564584124654e-324", kMinSubnormal},
      {"5e-324", kMinSubnormal},
      {"2.4703282292062328e-324", kMinSubnormal},
      {"2.4703282292062327e-324", 0.0},
      {"-2.4703282292062327e-324", -0.0},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"1e-999999999999", 0.0},
      {"-1e-99999999999999999999999999999999", -0.0},
      {"0e999999999999", 0.0},
      {"-0.000e99999999999999999999999999", -0.0},
      {"0." + std::string(500, '0') + "1e400", 1e-101},
      {"0." + std::string(1000000, '0') + "1e1000010", 1e9},
      {"1" + std::string(1000, '0') + "e-1000", 1.0},
      {std::string(100000, '0') + "1" + std::string(100000, '0') + "e-99999", 10.0},
      {"." + std::string(400, '0') + "17976931348623157e709", DBL_MAX},
      {"3." + std::string(2000, '3') + "e-1", 0.33333333333333333},
  };
  for (const NumberCase& c : cases) {
    // Some texts run to a million characters, so the trace shows only their beginning.
    SCOPED_TRACE(c.text.substr(0, 60));
    double value = 12345;
    ASSERT_EQ(TNumberParse::kOk, ParseNumber(c.text, value));
    EXPECT_SAME_DOUBLE(c.value, value);
  }
}

TEST(ParseNumberTest, RefusesOtherTexts) {
  // An exponent letter needs digits after it, which is why 1e and e fail while e5 is a zero. Only
  // a point separates the fraction: 180,5 is refused although NumberText can write it with a
  // comma. The words INF and NAN, which NumberText also writes, do not read back either.
  const char* const cases[] = {
      "",      " ",     "   ",  "+",    "-",    "  -",   "180,5", "1,5",      "$10",   "0x10",
      "0X1p3", "x10",   "inf",  "-inf", "INF",  "nan",   "NAN",   "infinity", "1e",    "1E",
      "1e+",   "1e-",   "e",    "E",    "E+",   "e-",    ".e",    "+e",       "-E",    "1 ",
      " 1 ",   "1 2",   "- 1",  "+ .5", "1e 2", "1e+ 2", "1.2.3", "1e2.5",    "1e2e3", "++1",
      "+-1",   "-+1",   "..",   "1..",  "\t1",  "1\t",   "1f",    "1d2",      "0b1",   "1_000",
      "1'000", "1e+-2", "1ee2", ".5.",  "5e.",  "abc",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(std::string("'") + text + "'");
    double value = 12345;
    EXPECT_EQ(TNumberParse::kInvalid, ParseNumber(text, value));
  }
}

TEST(ParseNumberTest, ReportsOverflowBeyondTheLargestDouble) {
  // The limit is the midpoint between DBL_MAX and 2^1024, about 1.79769313486231581e308. Hence a
  // mantissa ending in 8 still rounds down to DBL_MAX in the test above, and one ending in 9
  // overflows here. Zeros after the point count against the exponent: a thousand of them and
  // 1e1310 make 1e309.
  const std::string cases[] = {
      "1e400",
      "-1e400",
      "1e309",
      "1.7976931348623159e308",
      "-1.7976931348623159e308",
      "1.8e308",
      "1e999999999999",
      "-1e999999999999",
      "1e99999999999999999999999999999999999",
      "0." + std::string(1000, '0') + "1e1310",
      std::string(400, '9'),
      "." + std::string(400, '0') + "17976931348623159e709",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    double value = 0;
    EXPECT_EQ(TNumberParse::kOverflow, ParseNumber(text, value));
  }
}

// The exact decimal text of mantissa x 2^exponent.
std::string ExactText(uint64_t mantissa, int exponent) {
  // Exact gives digits that stand behind the point and a power of ten to go with them: 0.15e1 is
  // 1.5. No rounding takes place, so a midpoint between two doubles can be written in full.
  const bigdecimal::Decimal exact = bigdecimal::Exact(mantissa, exponent);
  return "0." + exact.digits + "e" + std::to_string(exact.scale);
}

TEST(ParseNumberTest, RoundsExactMidpointsToEvenAndAnythingAboveUp) {
  // The midpoint between the largest double and 2^1024 rounds up, to overflow;
  // anything below it gives the largest double.
  // 2^1024 - 2^970 is a 309-digit integer ending in 2.
  const std::string top = bigdecimal::Exact((uint64_t{1} << 54) - 1, 970).digits;
  ASSERT_EQ(309u, top.size());
  double value = 0;
  EXPECT_EQ(TNumberParse::kOverflow, ParseNumber(top, value));
  EXPECT_EQ(TNumberParse::kOverflow, ParseNumber(top + ".000000000000000000001", value));
  std::string below = top;  // the midpoint less 10^-20
  // The last digit is 2, so taking 1 away needs no borrow. Twenty nines after the point then bring
  // the number back to 10^-20 short of the midpoint.
  below.back() = static_cast<char>(below.back() - 1);
  below += "." + std::string(20, '9');
  ASSERT_EQ(TNumberParse::kOk, ParseNumber(below, value));
  EXPECT_SAME_DOUBLE(DBL_MAX, value);

  struct Case {
    std::string text;
    double value;
  };
  const double aboveOne = std::nextafter(1.0, 2.0);
  // This is 1 + 2^-53, halfway between 1 and the next double, 1 + 2^-52. The tie goes to 1, whose
  // last mantissa bit is even.
  const std::string oneMidpoint = ExactText((uint64_t{1} << 53) + 1, -53);
  const double smallest = kMinSubnormal;
  // In units of the smallest subnormal this is 12345.5, a tie that goes up to the even 12346. The
  // 12346.5 in the table goes down to the same value, so the two together tell half to even from
  // always up or always down.
  const std::string subnormalMidpoint = ExactText(2 * 12345 + 1, -1075);  // some 750 digits
  const std::string padding(1000, '0');
  // Puts more digits at the end of the fraction, in front of the exponent. Zeros leave the value
  // as it is, but a single 1 after a thousand zeros lifts it above the midpoint, so a parser may
  // not ignore digits far to the right.
  auto withTail = [&](const std::string& text, const std::string& tail) {
    const size_t e = text.find('e');
    return text.substr(0, e) + tail + text.substr(e);
  };
  const Case cases[] = {
      {oneMidpoint, 1.0},
      {withTail(oneMidpoint, padding), 1.0},
      {withTail(oneMidpoint, padding + "1"), aboveOne},
      {withTail(oneMidpoint, "1"), aboveOne},
      {subnormalMidpoint, 12346 * smallest},
      {withTail(subnormalMidpoint, padding + "1"), 12346 * smallest},
      {ExactText(2 * 12346 + 1, -1075), 12346 * smallest},
      {withTail(ExactText(2 * 12346 + 1, -1075), padding + "1"), 12347 * smallest},
      {ExactText(1, -1075), 0.0},
      {withTail(ExactText(1, -1075), padding + "1"), smallest},
      {ExactText(3, -1075), 2 * smallest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    ASSERT_EQ(TNumberParse::kOk, ParseNumber(c.text, value));
    EXPECT_SAME_DOUBLE(c.value, value);
  }
}

// Random decimal tokens of the number grammar, with their canonical form for
// std::strtod (digits on both sides of the point, a plain exponent).
struct RandomToken {
  std::string text;
  std::string canonical;
};

RandomToken MakeRandomToken(std::mt19937_64& random) {
  auto pick = [&](uint64_t count) { return random() % count; };
  auto digits = [&](size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('0' + pick(10));
    return text;
  };
  auto lengthOfPart = [&]() -> size_t {
    switch (pick(10)) {
      case 0: return 0;
      case 1: return 700 + pick(400);  // past the digits that decide the rounding
      case 2: return 17 + pick(4);
      default: return pick(20);
    }
  };
  RandomToken token;
  static const char* const kSigns[] = {"", "-", "+"};
  const std::string sign = kSigns[pick(3)];
  // One part in four starts with up to 29 extra zeros, which in a fraction shift the value without
  // adding significant digits.
  std::string integer = std::string(pick(4) == 0 ? pick(30) : 0, '0') + digits(lengthOfPart());
  std::string fraction = std::string(pick(4) == 0 ? pick(30) : 0, '0') + digits(lengthOfPart());
  // A token without integer digits gets a point. Without a point the fraction has to be emptied,
  // or the canonical form would hold digits that the text lacks.
  const bool point = pick(3) != 0 || integer.empty();
  if (!point) fraction.clear();
  std::string exponent;
  // Two empty parts force an exponent, giving tokens such as .e5, whose value is zero whatever the
  // exponent says.
  if (pick(3) != 0 || (integer.empty() && fraction.empty())) {
    int64_t magnitude = 0;
    // The first two cases lie around the ends of the double range, the fourth goes up to twelve
    // digits, and half of the tokens stay below 30.
    switch (pick(8)) {
      case 0: magnitude = 290 + static_cast<int64_t>(pick(40)); break;
      case 1: magnitude = 300 + static_cast<int64_t>(pick(40)); break;
      case 2: magnitude = static_cast<int64_t>(pick(1000)); break;
      case 3: magnitude = static_cast<int64_t>(pick(1'000'000'000'000)); break;
      default: magnitude = static_cast<int64_t>(pick(30)); break;
    }
    const std::string exponentSign = kSigns[pick(3)];
    exponent = std::string(pick(2) == 0 ? "e" : "E") + exponentSign +
               std::string(pick(5) == 0 ? pick(5) : 0, '0') + std::to_string(magnitude);
  }
  token.text =
      std::string(pick(3), ' ') + sign + integer + (point ? "." : "") + fraction + exponent;
  // Blanks and a plus are dropped and empty parts become 0, so " +.5E3" turns into 0.5e3. The
  // filling matters for "-.": strtod finds no number in it and would return a zero without the
  // sign.
  token.canonical = (sign == "-" ? "-" : "") + (integer.empty() ? "0" : integer) + "." +
                    (fraction.empty() ? "0" : fraction) +
                    (exponent.empty() ? "" : "e" + exponent.substr(1));
  return token;
}

// Tokens near the ends of the double range: 16 to 20 significant digits and
// exponents around 308, -308 and -324.
RandomToken MakeBoundaryToken(std::mt19937_64& random) {
  auto pick = [&](uint64_t count) { return random() % count; };
  std::string mantissa(1, static_cast<char>('1' + pick(9)));
  mantissa += '.';
  const size_t length = 15 + pick(5);
  for (size_t i = 0; i < length; ++i) mantissa += static_cast<char>('0' + pick(10));
  const int64_t exponents[] = {308, -308, -309, -320, -323, -324};
  // Moves the chosen exponent by -1, 0 or 1, so 308 gives 307 to 309 and both sides of a limit are
  // reached.
  const int64_t exponent = exponents[pick(6)] + static_cast<int64_t>(pick(3)) - 1;
  const std::string text = (pick(2) == 0 ? "-" : "") + mantissa + "e" + std::to_string(exponent);
  return {text, text};
}

TEST(ParseNumberTest, AgreesWithStrtodOnRandomTokens) {
  std::mt19937_64 random(4242);
  int overflows = 0;
  int subnormals = 0;
  for (int i = 0; i < 100000; ++i) {
    const RandomToken token = i % 4 == 3 ? MakeBoundaryToken(random) : MakeRandomToken(random);
    SCOPED_TRACE(token.text.substr(0, 80));
    // strtod sets errno on a range error but does not clear it on success, so an earlier overflow
    // would otherwise linger.
    errno = 0;
    const double expected = std::strtod(token.canonical.c_str(), nullptr);
    // ERANGE alone is not enough, because strtod may also set it for results too small to be
    // normal, and those are valid here.
    const bool expectOverflow = errno == ERANGE && std::isinf(expected);
    double value = 0;
    const TNumberParse result = ParseNumber(token.text, value);
    if (expectOverflow) {
      ++overflows;
      ASSERT_EQ(TNumberParse::kOverflow, result);
    } else {
      if (std::fpclassify(expected) == FP_SUBNORMAL) ++subnormals;
      ASSERT_EQ(TNumberParse::kOk, result);
      ASSERT_EQ(Bits(expected), Bits(value))
          << "expected " << Describe(expected) << ", got " << Describe(value);
    }
  }
  EXPECT_GT(overflows, 1000);
  EXPECT_GT(subnormals, 1000);
}

// The number grammar as a finite automaton, for comparison with the parser.
bool ReferenceNumberShape(std::string_view text) {
  enum State {
    kBlanks,
    kSign,
    kInteger,
    kFraction,
    kExponent,
    kExponentSign,
    kExponentDigits,
    kNone
  };
  State state = kBlanks;
  for (const char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool sign = c == '+' || c == '-';
    const bool exponent = c == 'e' || c == 'E';
    switch (state) {
      // Blanks keep the automaton in its first state and no later state accepts one, so they count
      // only in front. That state is not an accepting one, which refuses empty and blank texts.
      case kBlanks:
        state = c == ' '   ? kBlanks
                : sign     ? kSign
                : digit    ? kInteger
                : c == '.' ? kFraction
                : exponent ? kExponent
                           : kNone;
        break;
      case kSign:
      case kInteger:
        // A sign and an integer digit allow the same next characters. They stay separate states
        // because a text may end after a digit but not after a sign.
        state = digit ? kInteger : c == '.' ? kFraction : exponent ? kExponent : kNone;
        break;
      case kFraction: state = digit ? kFraction : exponent ? kExponent : kNone; break;
      case kExponent: state = sign ? kExponentSign : digit ? kExponentDigits : kNone; break;
      case kExponentSign:
      case kExponentDigits: state = digit ? kExponentDigits : kNone; break;
      case kNone: return false;
    }
  }
  // A text may end in the fraction without any digit, so "-." is valid, but not right after the
  // exponent letter or its sign. A last character that leads to kNone is refused here, since the
  // loop has no further turn to notice it.
  return state == kInteger || state == kFraction || state == kExponentDigits;
}

TEST(ParseNumberTest, RefusesExactlyWhatTheGrammarRefusesOnRandomTokens) {
  std::mt19937_64 random(99);
  const std::string alphabet = " +-.eE0159x$,";
  int accepted = 0;
  for (int i = 0; i < 60000; ++i) {
    std::string text;
    const size_t length = random() % 8;
    for (size_t k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    SCOPED_TRACE("'" + text + "'");
    const bool valid = ReferenceNumberShape(text);
    double value = 0;
    const TNumberParse result = ParseNumber(text, value);
    // Overflow counts as well formed: the alphabet can produce 1e999, whose shape is right
    // although its value does not fit.
    ASSERT_EQ(valid, result != TNumberParse::kInvalid);
    if (valid) ++accepted;
  }
  EXPECT_GT(accepted, 1000);
}

// ---------------------------------------------------------------------------
// Number text

struct TextCase {
  double value;
  const char* separator;
  const char* text;
};

TEST(NumberTextTest, WritesFixedAndScientificForms) {
  // At most 15 significant digits are written, without trailing zeros. From 0.0001 up to below
  // 1e15 the form is fixed, outside that scientific, and the choice is made after rounding:
  // 999999999999999.9 becomes 1E15. The sign of a zero or of a NaN is dropped.
  const TextCase cases[] = {
      {0.0, ".", "0"},
      {-0.0, ".", "0"},
      {kInf, ".", "INF"},
      {-kInf, ".", "-INF"},
      {kNaN, ".", "NAN"},
      {-kNaN, ".", "NAN"},
      {2550.0, ".", "2550"},
      {180.5, ".", "180.5"},
      {-180.5, ".", "-180.5"},
      {420.0, ".", "420"},
      {1.0, ".", "1"},
      {-7.0, ".", "-7"},
      {0.5, ".", "0.5"},
      {0.0001, ".", "0.0001"},
      {0.000123, ".", "0.000123"},
      {-0.000123, ".", "-0.000123"},
      {0.00001, ".", "1E-5"},
      {0.000099999, ".", "9.9999E-5"},
      {1e15, ".", "1E15"},
      {1e20, ".", "1E20"},
      {-1e20, ".", "-1E20"},
      {1.5e-7, ".", "1.5E-7"},
      {-1.5e-7, ".", "-1.5E-7"},
      {1234567890123456.0, ".", "1.23456789012346E15"},
      {1e15 - 1, ".", "999999999999999"},
      {123456789012345.0, ".", "123456789012345"},
      {100000000000000.0, ".", "100000000000000"},
      {12345678901234.5, ".", "12345678901234.5"},
      {1.0 / 3, ".", "0.333333333333333"},
      {2.0 / 3, ".", "0.666666666666667"},
      {0.1 + 0.2, ".", "0.3"},
      {DBL_MAX, ".", "1.79769313486232E308"},
      {-DBL_MAX, ".", "-1.79769313486232E308"},
      {DBL_MIN, ".", "2.2250738585072E-308"},
      {kMinSubnormal, ".", "4.94065645841247E-324"},
      {-kMinSubnormal, ".", "-4.94065645841247E-324"},
      {180.5, ",", "180,5"},
      {1.5e-7, ",", "1,5E-7"},
      {0.0001, ",", "0,0001"},
      {1e15, ",", "1E15"},
      {2550.0, ",", "2550"},
      // A separator of several bytes: the Arabic decimal separator in UTF-8.
      {180.5, "\xD9\xAB",
       "180\xD9\xAB"
       "5"},
      {-1.5e-7, "\xD9\xAB",
       "-1\xD9\xAB"
       "5E-7"},
      {0.333, "\xD9\xAB",
       "0\xD9\xAB"
       "333"},
      // A carry adds a digit in front and may change the form.
      {std::nextafter(10.0, 0.0), ".", "10"},
      {999999999999999.9, ".", "1E15"},
      {std::nextafter(0.001, 0.0), ".", "0.001"},
      {std::nextafter(0.0001, 0.0), ".", "0.0001"},
      {std::nextafter(0.00001, 0.0), ".", "1E-5"},
      // Half up on the 16th digit of an exact 16-digit value.
      {1000000000000005.0, ".", "1.00000000000001E15"},
      {1000000000000015.0, ".", "1.00000000000002E15"},
      {1000000000000004.0, ".", "1E15"},
      // The exact value is 1.385083906478774995..., its 18 digits end in
      // ...77500, and half up on those gives ...78.
      {1.385083906478775, ".", "1.38508390647878"},
      {7.230543097564615, ".", "7.23054309756462"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(Describe(c.value) + " '" + c.separator + "'");
    EXPECT_EQ(c.text, NumberText(c.value, c.separator));
  }
}

// The same text by exact decimal arithmetic: the full decimal expansion of the
// double, 18 digits half to even, then 15 digits half up.
void AddOneAt(std::string& digits, int64_t& scale) {
  // Adds one to the last digit with carry: 199 becomes 200. When all digits are nines they
  // collapse to a single 1 and the scale grows, so 0.999 x 10^3 turns into 0.1 x 10^4.
  size_t i = digits.size();
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) {
    digits = "1";
    ++scale;
  } else {
    ++digits[i - 1];
  }
}

std::string ReferenceNumberText(double value, const std::string& separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  const uint64_t bits = Bits(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  // Normal doubles have a leading mantissa bit that is not stored and must be put back; subnormals
  // have none and share the exponent -1074 with the lowest normals. For 1.0 this gives 2^52 x
  // 2^-52.
  const uint64_t mantissa = biased == 0 ? fraction : fraction | (uint64_t{1} << 52);
  const int exponent = biased == 0 ? -1074 : biased - 1075;
  bigdecimal::Decimal exact = bigdecimal::Exact(mantissa, exponent);
  std::string digits = exact.digits;
  int64_t scale = exact.scale;

  if (digits.size() > 18) {
    // Looks past the first dropped digit, since a 5 there is a tie only if nothing but zeros
    // follows it.
    const bool restNonzero = digits.find_first_not_of('0', 19) != std::string::npos;
    const char dropped = digits[18];
    const bool lastOdd = (digits[17] - '0') % 2 == 1;
    const bool up = dropped > '5' || (dropped == '5' && (restNonzero || lastOdd));
    digits.resize(18);
    if (up) AddOneAt(digits, scale);
  }
  // Measured afresh, because a carry in the first rounding can have shortened the digits to a lone
  // 1. The two steps may not be merged: 1.385083906478775 is stored slightly too low, and rounding
  // its exact value once would end in 77 instead of 78.
  if (digits.size() > 15) {
    const bool up = digits[15] >= '5';
    digits.resize(15);
    if (up) AddOneAt(digits, scale);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string text = value < 0 ? "-" : "";
  const int64_t count = static_cast<int64_t>(digits.size());
  // The value is 0.digits x 10^scale. So 1e15 has scale 16 and goes scientific, 0.0001 has scale
  // -3 and stays fixed, and 0.00001 with scale -4 becomes 1E-5, the written exponent being one
  // less than the scale.
  if (scale > 15 || scale < -3) {
    text += digits.substr(0, 1);
    if (count > 1) text += separator + digits.substr(1);
    text += "E" + std::to_string(scale - 1);
  } else if (scale > 0) {
    std::string padded = digits;
    // Puts back the zeros that were stripped from a whole number: 2550 has the digits 255 and
    // scale 4.
    if (count < scale) padded.append(static_cast<size_t>(scale - count), '0');
    text += padded.substr(0, static_cast<size_t>(scale));
    if (count > scale) text += separator + padded.substr(static_cast<size_t>(scale));
  } else {
    text += "0";
    text += separator;
    // A scale of zero or less counts the zeros after the separator: 0.000123 is 123 with scale -3,
    // and 0.5 has none.
    text += std::string(static_cast<size_t>(-scale), '0') + digits;
  }
  return text;
}

// The reference is itself checked against written results first, so that agreement with it in the
// random test carries weight.
TEST(NumberTextTest, ReferenceAgreesWithTheWrittenExamples) {
  EXPECT_EQ("1.38508390647878", ReferenceNumberText(1.385083906478775, "."));
  EXPECT_EQ("1.79769313486232E308", ReferenceNumberText(DBL_MAX, "."));
  EXPECT_EQ("4,94065645841247E-324", ReferenceNumberText(kMinSubnormal, ","));
  EXPECT_EQ("0,0001", ReferenceNumberText(0.0001, ","));
  EXPECT_EQ("10", ReferenceNumberText(std::nextafter(10.0, 0.0), "."));
}

TEST(NumberTextTest, AgreesWithExactDecimalArithmeticOnRandomDoubles) {
  std::mt19937_64 random(1975);
  auto pick = [&](uint64_t count) { return random() % count; };
  const std::string separators[] = {".", ",", "\xD9\xAB"};
  for (int i = 0; i < 300000; ++i) {
    double value = 0;
    switch (i % 6) {
      case 0:
      case 1:  // any bit pattern, all exponents
        value = std::bit_cast<double>(random());
        break;
      case 2:  // subnormals and the lowest normals
        // Keeping the low 53 bits leaves a stored exponent of 0 or 1, the two that share one
        // spacing.
        value = std::bit_cast<double>(random() & ((uint64_t{1} << 53) - 1));
        break;
      case 3: {  // values people type: k/2, k/100, k/1000, integers
        const double divisors[] = {1, 2, 4, 10, 100, 1000, 1e6};
        const uint64_t limits[] = {1000, 100000, 1'000'000'000, 1'000'000'000'000'000};
        value = static_cast<double>(pick(limits[pick(4)])) / divisors[pick(7)];
        break;
      }
      case 4: {  // decimals of 16 to 18 digits, many with a 5 or 49 at the 16th digit
        // One digit and fourteen more make fifteen, so each tail starts exactly at the 16th digit,
        // where the last rounding is decided.
        std::string text = std::to_string(1 + pick(9)) + ".";
        for (int k = 0; k < 14; ++k) text += static_cast<char>('0' + pick(10));
        const char* tails[] = {"5", "49", "499", "4999", "50", "51", "9", "95"};
        text += tails[pick(8)];
        text += "e" + std::to_string(static_cast<int>(pick(640)) - 320);
        value = std::strtod(text.c_str(), nullptr);
        break;
      }
      default: {  // exact ties at 18 digits: odd multiples of 1/8 near 10^15
        const uint64_t low = 8'000'000'000'000'000;
        // An odd multiple of 1/8 ends in 125, 375, 625 or 875. With 16 digits before the point the
        // final 5 is the 19th digit with nothing after it, an exact tie. Staying below 2^53 keeps
        // m exact as a double.
        const uint64_t m = (low + pick((uint64_t{1} << 53) - low)) | 1;
        value = std::ldexp(static_cast<double>(m), -3);
        break;
      }
    }
    if (pick(2) == 0) value = -value;
    const std::string& separator = separators[pick(3)];
    ASSERT_EQ(ReferenceNumberText(value, separator), NumberText(value, separator))
        << Describe(value);
  }
}

TEST(NumberTextTest, FifteenDigitValuesSurviveTheRoundTrip) {
  std::mt19937_64 random(31337);
  auto pick = [&](uint64_t count) { return random() % count; };
  for (int i = 0; i < 200000; ++i) {
    // A double can hold any decimal of up to 15 significant digits well enough to give it back, so
    // within this length writing and reading must return the same bits. Longer values could lose
    // digits in NumberText.
    const size_t length = 1 + pick(15);
    std::string digits(1, static_cast<char>('1' + pick(9)));
    for (size_t k = 1; k < length; ++k) digits += static_cast<char>('0' + pick(10));
    const int exponent = static_cast<int>(pick(600)) - 300;
    // d.ddd...e-300 to d.ddd...e300: normal doubles, far from overflow.
    std::string written = pick(2) == 0 ? "-" : "";
    written += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exponent);
    const double value = std::strtod(written.c_str(), nullptr);
    SCOPED_TRACE(written);
    const std::string text = NumberText(value, ".");
    double parsed = 0;
    ASSERT_EQ(TNumberParse::kOk, ParseNumber(text, parsed)) << text;
    ASSERT_EQ(Bits(value), Bits(parsed)) << text;
  }
}

}  // namespace
