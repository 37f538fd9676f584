#include "platform/CodePage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// UTF-16LE bytes of the given units.
std::string Utf16Le(std::initializer_list<char16_t> units) {
  std::string bytes;
  for (const char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// Code point of a UTF-8 text holding one character of one to three bytes
// (all the code page needs); -1 when the text is anything else.
int32_t SingleCodePoint(const std::string& utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  if (utf8.size() == 1 && p[0] < 0x80) return p[0];
  if (utf8.size() == 2 && (p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
    return ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
  }
  if (utf8.size() == 3 && (p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 &&
      (p[2] & 0xC0) == 0x80) {
    return ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  }
  return -1;
}

struct SampleCharacter {
  const char* name;
  unsigned char byte;
  char16_t codePoint;
  const char* utf8;
};

const SampleCharacter kSamples[] = {
    {"L with stroke", 0xA3, 0x0141, "\xC5\x81"},
    {"a with ogonek", 0xB9, 0x0105, "\xC4\x85"},
    {"e with ogonek", 0xEA, 0x0119, "\xC4\x99"},
    {"s with acute", 0x9C, 0x015B, "\xC5\x9B"},
    {"z with acute", 0x9F, 0x017A, "\xC5\xBA"},
    {"z with dot", 0xBF, 0x017C, "\xC5\xBC"},
    {"capital S with acute", 0x8C, 0x015A, "\xC5\x9A"},
    {"capital Z with dot", 0xAF, 0x017B, "\xC5\xBB"},
    {"o with acute", 0xF3, 0x00F3, "\xC3\xB3"},
    {"euro sign", 0x80, 0x20AC, "\xE2\x82\xAC"},
    {"low double quote", 0x84, 0x201E, "\xE2\x80\x9E"},
    {"right double quote", 0x94, 0x201D, "\xE2\x80\x9D"},
    {"en dash", 0x96, 0x2013, "\xE2\x80\x93"},
    {"copyright", 0xA9, 0x00A9, "\xC2\xA9"},
    {"no-break space", 0xA0, 0x00A0, "\xC2\xA0"},
    {"dot above", 0xFF, 0x02D9, "\xCB\x99"},
    {"unassigned 0x81", 0x81, 0x0081, "\xC2\x81"},
    {"unassigned 0x83", 0x83, 0x0083, "\xC2\x83"},
    {"unassigned 0x88", 0x88, 0x0088, "\xC2\x88"},
    {"unassigned 0x90", 0x90, 0x0090, "\xC2\x90"},
    {"unassigned 0x98", 0x98, 0x0098, "\xC2\x98"},
};

TEST(CodePageTest, SampleCharactersConvertBothWays) {
  for (const auto& sample : kSamples) {
    SCOPED_TRACE(sample.name);
    const std::string ansi(1, static_cast<char>(sample.byte));
    EXPECT_EQ(AnsiToUtf8(ansi), sample.utf8);
    EXPECT_EQ(Utf8ToAnsi(sample.utf8), ansi);
    EXPECT_EQ(Utf16LeToAnsi(Utf16Le({sample.codePoint})), ansi);
  }
}

TEST(CodePageTest, TextOfSeveralCharactersConverts) {
  const std::string ansi = "\xA3ukasz \xAF\xF3\xB3w, \x84" "cytat\x94 \x96 10 \x80";
  const std::string utf8 =
      "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82w, \xE2\x80\x9E" "cytat\xE2\x80\x9D "
      "\xE2\x80\x93 10 \xE2\x82\xAC";
  EXPECT_EQ(AnsiToUtf8(ansi), utf8);
  EXPECT_EQ(Utf8ToAnsi(utf8), ansi);
}

TEST(CodePageTest, AsciiIsUnchanged) {
  std::string ascii;
  for (int c = 0; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
  EXPECT_EQ(AnsiToUtf8(ascii), ascii);
  EXPECT_EQ(Utf8ToAnsi(ascii), ascii);
  std::string utf16;
  for (int c = 0; c < 0x80; ++c) utf16 += Utf16Le({static_cast<char16_t>(c)});
  EXPECT_EQ(Utf16LeToAnsi(utf16), ascii);
}

TEST(CodePageTest, EveryByteRoundTripsThroughItsOwnCodePoint) {
  std::set<int32_t> codePoints;
  std::string all;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string ansi(1, static_cast<char>(b));
    all += ansi;
    const std::string utf8 = AnsiToUtf8(ansi);
    const int32_t codePoint = SingleCodePoint(utf8);
    ASSERT_GE(codePoint, 0) << "not one well-formed character";
    ASSERT_LE(codePoint, 0xFFFF);
    EXPECT_FALSE(codePoint >= 0xD800 && codePoint <= 0xDFFF);
    codePoints.insert(codePoint);
    EXPECT_EQ(Utf8ToAnsi(utf8), ansi);
    EXPECT_EQ(Utf16LeToAnsi(Utf16Le({static_cast<char16_t>(codePoint)})), ansi);
  }
  EXPECT_EQ(codePoints.size(), 256u) << "two bytes share a code point";
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

TEST(CodePageTest, EveryTwoByteSequenceMatchesTheSameCodePointInUtf16) {
  for (char16_t cp = 0x80; cp < 0x800; ++cp) {
    SCOPED_TRACE(static_cast<int>(cp));
    const std::string utf8 = {static_cast<char>(0xC0 | (cp >> 6)),
                              static_cast<char>(0x80 | (cp & 0x3F))};
    EXPECT_EQ(Utf8ToAnsi(utf8), Utf16LeToAnsi(Utf16Le({cp})));
  }
}

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::string ansi;
};

TEST(CodePageTest, Utf8ThatTheCodePageCannotHoldBecomesQuestionMarks) {
  const Utf8Case cases[] = {
      {"CJK ideograph", "\xE4\xB8\xAD", "?"},
      {"emoji beyond the BMP", "\xF0\x9F\x98\x80", "?"},
      {"largest code point", "\xF4\x8F\xBF\xBF", "?"},
      {"A with grave (cp1250 has R with acute at C0)", "\xC3\x80", "?"},
      {"Cyrillic", "\xD0\x96", "?"},
      {"C1 control not among the unassigned bytes", "\xC2\x85", "?"},
      {"unmappable among mappable", "a\xE4\xB8\xAD" "b\xC5\x81", "a?b\xA3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
  }
}

TEST(CodePageTest, EachMalformedUtf8ByteBecomesOneQuestionMark) {
  const Utf8Case cases[] = {
      {"lone continuation", "\x80", "?"},
      {"continuations after text", "a\xBF\x80z", "a??z"},
      {"overlong NUL", "\xC0\x80", "??"},
      {"overlong two-byte", "\xC1\xBF", "??"},
      {"overlong three-byte", "\xE0\x80\x80", "???"},
      {"overlong three-byte of U+07FF", "\xE0\x9F\xBF", "???"},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", "????"},
      {"encoded high surrogate", "\xED\xA0\x80", "???"},
      {"encoded low surrogate", "\xED\xBF\xBF", "???"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"lead byte F5", "\xF5\x80\x80\x80", "????"},
      {"byte FF", "\xFF", "?"},
      {"byte FE amid text", "x\xFEy", "x?y"},
      {"two-byte cut short by ASCII", "\xC5" "A", "?A"},
      {"three-byte cut short by ASCII", "\xE2\x82" "A", "??A"},
      {"four-byte cut short", "\xF0\x9F\x98" "x", "???x"},
      {"cut at the end", "ok\xC5", "ok?"},
      {"lead byte followed by a lead byte", "\xC5\xC5\x81", "?\xA3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
  }
}

struct Utf16Case {
  const char* name;
  std::string bytes;
  std::string ansi;
};

TEST(CodePageTest, Utf16SurrogatesAndUnmappableCodePoints) {
  const Utf16Case cases[] = {
      {"empty", "", ""},
      {"Polish name", Utf16Le({0x0141, u'u', u'k', u'a', u's', u'z'}), "\xA3ukasz"},
      {"surrogate pair (beyond the BMP)", Utf16Le({u'a', 0xD83D, 0xDE00, u'b'}), "a?b"},
      {"high surrogate then text", Utf16Le({0xD83D, u'A'}), "?A"},
      {"high surrogate at the end", Utf16Le({u'A', 0xD800}), "A?"},
      {"low surrogate alone", Utf16Le({0xDC00, u'A'}), "?A"},
      {"two high surrogates then a low one", Utf16Le({0xD83D, 0xD83D, 0xDE00}), "??"},
      {"reversed pair", Utf16Le({0xDE00, 0xD83D}), "??"},
      {"CJK ideograph", Utf16Le({0x4E2D}), "?"},
      {"A with grave", Utf16Le({0x00C0}), "?"},
      {"stray last byte", Utf16Le({u'A'}) + "B", "A?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16LeToAnsi(c.bytes), c.ansi);
  }
}

}  // namespace
