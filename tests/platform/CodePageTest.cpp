/*
 * Checks TCodePage, which converts text between UTF-8, UTF-16LE and the bytes of a code page of
 * one of three kinds: Windows-1250, UTF-8 or a character set of the system. Most tests walk a
 * table of inputs and expected bytes, and the helpers at the top fix the code page to Windows-1250
 * for the first groups. SingleCodePoint and WellFormedByTheTable work the encoding out on their
 * own, so the exhaustive loops have something independent to compare with. Further tests cover the
 * choice of a kind by name, the report of exact conversion and the masking of control characters.
 */
#include "platform/CodePage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// The conversions of Windows-1250, the code page of the C locale.
std::string AnsiToUtf8(std::string_view text) { return TCodePage::Windows1250().ToUtf8(text); }
std::string Utf8ToAnsi(std::string_view utf8) { return TCodePage::Windows1250().FromUtf8(utf8); }
// Takes bytes rather than char16_t units, so a test can also pass an odd number of them.
std::string Utf16LeToAnsi(std::string_view bytes) {
  return TCodePage::Windows1250().FromUtf16Le(bytes);
}

// UTF-16LE bytes of the given units.
std::string Utf16Le(std::initializer_list<char16_t> units) {
  // The low byte goes first: U+0141 becomes 41 01. Units are not checked as pairs, which lets the
  // tests build lone and reversed surrogates.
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
  // Read as unsigned, because a plain char may be signed and a byte such as 0xC5 would then
  // compare as negative. The size is tested before a byte is read in each branch, so an empty text
  // falls through to -1.
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  if (utf8.size() == 1 && p[0] < 0x80) return p[0];
  if (utf8.size() == 2 && (p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
    // The lead byte gives five bits and the next one six: C5 81 is (0x05 << 6) | 0x01 = 0x141.
    return ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
  }
  if (utf8.size() == 3 && (p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
    // Four bits, then six and six: E2 82 AC is 0x2000 | 0x80 | 0x2C = 0x20AC.
    return ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  }
  return -1;
}

// One character in three forms: its Windows-1250 byte, its UTF-16 unit and its UTF-8 bytes. All
// three must be kept in step when a row is added.
struct SampleCharacter {
  const char* name;
  unsigned char byte;
  char16_t codePoint;
  const char* utf8;
};

// The five bytes that Windows-1250 leaves unassigned are read as the control character of the same
// number, 0x81 as U+0081, so that they survive a load and a save.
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

// The same row is checked in three directions, so a table that is right one way and wrong the
// other is caught.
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
  // The literals are split because a \x escape takes in all hex digits that follow: "\x84"
  // directly before "cytat" would swallow the c.
  const std::string ansi =
      "\xA3ukasz \xAF\xF3\xB3w, \x84"
      "cytat\x94 \x96 10 \x80";
  const std::string utf8 =
      "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82w, \xE2\x80\x9E"
      "cytat\xE2\x80\x9D "
      "\xE2\x80\x93 10 \xE2\x82\xAC";
  EXPECT_EQ(AnsiToUtf8(ansi), utf8);
  EXPECT_EQ(Utf8ToAnsi(utf8), ansi);
}

TEST(CodePageTest, AsciiIsUnchanged) {
  // Starts with NUL, so a conversion that stopped at a zero byte would return an empty text and
  // fail.
  std::string ascii;
  for (int c = 0; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
  EXPECT_EQ(AnsiToUtf8(ascii), ascii);
  EXPECT_EQ(Utf8ToAnsi(ascii), ascii);
  std::string utf16;
  for (int c = 0; c < 0x80; ++c) utf16 += Utf16Le({static_cast<char16_t>(c)});
  EXPECT_EQ(Utf16LeToAnsi(utf16), ascii);
}

TEST(CodePageTest, EveryByteRoundTripsThroughItsOwnCodePoint) {
  // Collects the code point of each byte; the size check after the loop then shows that no two
  // bytes were read as the same character.
  std::set<int32_t> codePoints;
  std::string all;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string ansi(1, static_cast<char>(b));
    all += ansi;
    const std::string utf8 = AnsiToUtf8(ansi);
    const int32_t codePoint = SingleCodePoint(utf8);
    // Stops the test here, as the steps below would make no sense with -1 for a code point.
    ASSERT_GE(codePoint, 0) << "not one well-formed character";
    ASSERT_LE(codePoint, 0xFFFF);
    // Surrogates are halves of a UTF-16 pair and no characters, so no byte may be read as one.
    EXPECT_FALSE(codePoint >= 0xD800 && codePoint <= 0xDFFF);
    codePoints.insert(codePoint);
    EXPECT_EQ(Utf8ToAnsi(utf8), ansi);
    // The cast loses nothing, because the code point was checked to be at most 0xFFFF.
    EXPECT_EQ(Utf16LeToAnsi(Utf16Le({static_cast<char16_t>(codePoint)})), ansi);
  }
  EXPECT_EQ(codePoints.size(), 256u) << "two bytes share a code point";
  // All 256 bytes in one text, so a byte's neighbours are shown not to change how it converts.
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

TEST(CodePageTest, EveryTwoByteSequenceMatchesTheSameCodePointInUtf16) {
  // The range from 0x80 to 0x7FF is exactly what two UTF-8 bytes can hold without being overlong.
  for (char16_t cp = 0x80; cp < 0x800; ++cp) {
    SCOPED_TRACE(static_cast<int>(cp));
    // Splits the code point into five and six bits: U+0141 gives 0xC0 | 5 = C5 and 0x80 | 1 = 81.
    // The first value of the loop gives C2 80, the last DF BF.
    const std::string utf8 = {static_cast<char>(0xC0 | (cp >> 6)),
                              static_cast<char>(0x80 | (cp & 0x3F))};
    // The two conversions are compared with each other, not with a fixed answer. Characters
    // without a byte take part too, as both ways must then give the same mark.
    EXPECT_EQ(Utf8ToAnsi(utf8), Utf16LeToAnsi(Utf16Le({cp})));
  }
}

// Input and expected result of a conversion. Later tests reuse it with other code pages, so `ansi`
// then holds UTF-8 or ISO-8859-2 bytes; read the two fields as "given" and "wanted".
struct Utf8Case {
  const char* name;
  std::string utf8;
  std::string ansi;
};

// A well-formed character that has no byte gives one mark however long it is: the three bytes E4
// B8 AD become a single '?'. U+0085 is among them because byte 0x85 already stands for another
// character.
TEST(CodePageTest, Utf8ThatTheCodePageCannotHoldBecomesQuestionMarks) {
  const Utf8Case cases[] = {
      {"CJK ideograph", "\xE4\xB8\xAD", "?"},
      {"emoji beyond the BMP", "\xF0\x9F\x98\x80", "?"},
      {"largest code point", "\xF4\x8F\xBF\xBF", "?"},
      {"A with grave (cp1250 has R with acute at C0)", "\xC3\x80", "?"},
      {"Cyrillic", "\xD0\x96", "?"},
      {"C1 control not among the unassigned bytes", "\xC2\x85", "?"},
      {"unmappable among mappable",
       "a\xE4\xB8\xAD"
       "b\xC5\x81",
       "a?b\xA3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
  }
}

// Malformed input is counted by bytes, unlike the test above: the overlong E0 80 80 gives three
// marks. After a bad byte reading starts again at the very next one, so in C5 C5 81 the first C5
// is marked and the remaining two bytes still give the letter A3.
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
      {"two-byte cut short by ASCII",
       "\xC5"
       "A",
       "?A"},
      {"three-byte cut short by ASCII",
       "\xE2\x82"
       "A",
       "??A"},
      {"four-byte cut short",
       "\xF0\x9F\x98"
       "x",
       "???x"},
      {"cut at the end", "ok\xC5", "ok?"},
      {"lead byte followed by a lead byte", "\xC5\xC5\x81", "?\xA3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
  }
}

// The input is kept as bytes, not units, so that a text with a stray last byte can be written
// down.
struct Utf16Case {
  const char* name;
  std::string bytes;
  std::string ansi;
};

// A surrogate pair is one character and gives one mark, a lone surrogate gives one of its own. In
// D83D D83D DE00 the first unit stands alone and the other two pair up, hence two marks. An odd
// byte at the end counts as one more.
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

// ---- The kinds and their names ----------------------------------------------

TEST(CodePageTest, NamesChooseTheKind) {
  // Case and hyphens do not matter for the names tried here. A name the system cannot convert must
  // not fail but fall back to Windows-1250, so the constructor can be given whatever the locale
  // says.
  const struct {
    const char* name;
    TCodePage::TKind kind;
  } cases[] = {
      {"UTF-8", TCodePage::TKind::kUtf8},
      {"utf8", TCodePage::TKind::kUtf8},
      {"CP1250", TCodePage::TKind::kWindows1250},
      {"windows-1250", TCodePage::TKind::kWindows1250},
      {"ISO-8859-2", TCodePage::TKind::kCharset},
      {"iso88592", TCodePage::TKind::kCharset},
      {"EUC-JP", TCodePage::TKind::kCharset},
      {"NO-SUCH-SET", TCodePage::TKind::kWindows1250},  // what the system cannot convert
      {"", TCodePage::TKind::kWindows1250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TCodePage(c.name).Kind(), c.kind);
  }
  EXPECT_EQ(TCodePage::Windows1250().Kind(), TCodePage::TKind::kWindows1250);
  EXPECT_EQ(TCodePage::Utf8().Kind(), TCodePage::TKind::kUtf8);
}

TEST(CodePageTest, CharsetOfALocaleNameIsWhatFollowsItsDot) {
  // The charset runs from the dot to an '@' or the end: "de_DE.UTF-8@euro" gives "UTF-8". An '@'
  // without a dot before it, as in "sr_RS@latin", names a variant and no charset.
  const struct {
    const char* name;
    const char* charset;
  } cases[] = {
      {"en_US.UTF-8", "UTF-8"},
      {"pl_PL.utf8", "utf8"},
      {"de_DE.UTF-8@euro", "UTF-8"},
      {"pl_PL.ISO-8859-2", "ISO-8859-2"},
      {"pl_PL", ""},
      {"sr_RS@latin", ""},
      {"C", ""},
      {"", ""},
      {"x.", ""},
      {"x.@euro", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TCodePage::CharsetOfLocaleName(c.name), c.charset);
  }
}

TEST(CodePageTest, LetterLWithStrokeInEachKind) {
  // Named objects, because the cases below hold references and the code pages must live as long as
  // the table.
  const TCodePage latin1("ISO-8859-1");
  const TCodePage latin2("ISO-8859-2");
  const struct {
    const char* name;
    const TCodePage& codePage;
    std::string bytes;
  } cases[] = {
      {"Windows-1250", TCodePage::Windows1250(), "\xB3"},
      {"UTF-8", TCodePage::Utf8(), "\xC5\x82"},
      {"ISO-8859-2", latin2, "\xB3"},
      {"ISO-8859-1, which lacks it", latin1, "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The letter has the same byte in Windows-1250 and ISO-8859-2, so this table alone cannot tell
    // those two apart; the ISO-8859-2 tests further down use letters that differ.
    EXPECT_EQ(c.codePage.FromUtf8("zosta\xC5\x82"), "zosta" + c.bytes);
    EXPECT_EQ(c.codePage.FromUtf16Le(Utf16Le({u'z', 0x0142})), "z" + c.bytes);
  }
}

// Well-formed UTF-8 as the Unicode standard's table of byte sequences says.
bool WellFormedByTheTable(const std::string& text) {
  // Steps through the text one sequence at a time and stops at the first that the table does not
  // allow. An empty text is well formed.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    const unsigned lead = *p;
    size_t length = 1;
    // These bounds hold for the second byte alone; the loop below tests later bytes against the
    // full continuation range.
    unsigned low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    // The narrowed bounds shut out what has the right shape but is not allowed: E0 from A0 and F0
    // from 90 exclude overlong forms, ED up to 9F excludes surrogates, and F4 up to 8F ends at
    // U+10FFFF. ED has to be tested before the range E1 to EF, which contains it. C0, C1, F5 and
    // above and a lone continuation byte reach the final else.
    if (lead >= 0xC2 && lead <= 0xDF)
      length = 2;
    else if (lead == 0xE0)
      length = 3, low = 0xA0;
    else if (lead == 0xED)
      length = 3, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF)
      length = 3;
    else if (lead == 0xF0)
      length = 4, low = 0x90;
    else if (lead == 0xF4)
      length = 4, high = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3)
      length = 4;
    else
      return false;
    // The length is tested first, so that p[1] is not read when the text ends after the lead byte.
    if (static_cast<size_t>(end - p) < length || p[1] < low || p[1] > high) return false;
    for (size_t i = 2; i < length; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    }
    p += length;
  }
  return true;
}

TEST(CodePageTest, WellFormedUtf8AsTheTableSaysAtEveryPlaceOfAWord) {
  // Every two bytes, and every byte of each kind (ASCII, continuation, the
  // leads of two, three and four bytes, C0 and C1) after the ASCII bytes
  // that bring it to each place of an eight-byte word, followed by each
  // kind again and cut at each length.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      // The braces make a text of these two characters; round brackets would choose another
      // constructor and read the first value as a count.
      const std::string text{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(TCodePage::WellFormedUtf8(text), WellFormedByTheTable(text)) << a << " " << b;
    }
  }
  const std::string kinds[] = {"a",
                               "\x80",
                               "\xBF",
                               "\xC0\x80",
                               "\xC1\xBF",
                               "\xC2\x80",
                               "\xC5\x81",
                               "\xDF\xBF",
                               "\xC5",
                               "\xC5\xC5\x81",
                               "\xE4\xB8\xAD",
                               "\xED\xA0\x80",
                               "\xE0\x80\x80",
                               "\xF0\x9F\x98\x80",
                               "\xF4\x90\x80\x80",
                               "\xFF"};
  // Leading counts from 0 to 17 move the first sequence through two whole words of eight bytes and
  // into a third, so sequences that straddle a word border are met as well.
  for (size_t before = 0; before < 18; ++before) {
    for (const std::string& one : kinds) {
      for (const std::string& two : kinds) {
        const std::string whole = std::string(before, 'x') + one + "ab" + two + "cdefghij";
        // Starts with none of the first sequence and grows by one byte. With three x before E4 B8
        // AD, a cut at 5 leaves E4 B8 unfinished, which both sides must reject, and a cut at 6
        // completes it.
        for (size_t cut = before; cut <= whole.size(); ++cut) {
          const std::string text = whole.substr(0, cut);
          // The text is printed in escaped form, as most failing inputs would not be readable on a
          // terminal.
          ASSERT_EQ(TCodePage::WellFormedUtf8(text), WellFormedByTheTable(text))
              << before << " " << cut << " " << testing::PrintToString(text);
        }
      }
    }
  }
}

TEST(CodePageTest, WellFormedUtf8) {
  // Answers written out by hand, so a mistake shared by TCodePage and the helper above would still
  // show.
  const struct {
    std::string text;
    bool wellFormed;
  } cases[] = {
      {"", true},
      {"Jan", true},
      {"\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87", true},
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", true},
      {"\xA3ukasz", false},
      {"ok\xC5", false},
      {"\xC0\x80", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xE2\x82"
       "A",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TCodePage::WellFormedUtf8(c.text), c.wellFormed);
  }
}

// ---- UTF-8 --------------------------------------------------------------------

TEST(CodePageTest, Utf8TextsStayAsTheyAre) {
  const TCodePage& utf8 = TCodePage::Utf8();
  // The last text is built with its length, since it begins with NUL and would otherwise end
  // before its first character.
  const std::string texts[] = {"", "Kowalski", "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87",
                               "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80",
                               std::string("\0\x7F", 2)};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(utf8.ToUtf8(text), text);
    EXPECT_EQ(utf8.FromUtf8(text), text);
  }
}

TEST(CodePageTest, Utf8KeepsBytesThatAreNoUtf8AsTheirWindows1250Letters) {
  // ToUtf8 loses nothing here: a byte that is no part of a sequence is read as Windows-1250 would
  // read it. The lone C5 before "A" becomes C4 B9, while in C5 81 B3 the first two bytes are a
  // good sequence and stay, and just B3 is turned into C5 82.
  const Utf8Case cases[] = {
      {"Windows-1250 name", "\xA3ukasz \xAF\xF3\xB3\xE6",
       "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87"},
      {"lead byte cut short by ASCII",
       "\xC5"
       "A",
       "\xC4\xB9"
       "A"},
      {"lead byte at the end", "ok\xC5", "ok\xC4\xB9"},
      {"overlong NUL", "\xC0\x80", "\xC5\x94\xE2\x82\xAC"},
      {"encoded surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"unassigned Windows-1250 byte", "\x81", "\xC2\x81"},
      {"well-formed beside malformed", "\xC5\x81\xB3", "\xC5\x81\xC5\x82"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TCodePage::Utf8().ToUtf8(c.utf8), c.ansi);
  }
  // Every byte alone, as Windows-1250 reads it; and what comes out stays.
  for (int b = 0x80; b < 0x100; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string mended = TCodePage::Utf8().ToUtf8(byte);
    EXPECT_EQ(mended, AnsiToUtf8(byte)) << b;
    // A second pass must change nothing. Otherwise a text would grow with each further conversion,
    // as the new bytes would be taken for Windows-1250 again.
    EXPECT_EQ(TCodePage::Utf8().ToUtf8(mended), mended) << b;
    EXPECT_EQ(TCodePage::Utf8().FromUtf8(mended), mended) << b;
  }
}

TEST(CodePageTest, Utf8ReadsEachMalformedByteAsAQuestionMark) {
  // FromUtf8 treats the same bytes differently from ToUtf8: \xA3ukasz comes out as "?ukasz" here,
  // but with its letter restored there. Good sequences beside a bad byte are still kept whole.
  const Utf8Case cases[] = {
      {"lone continuation", "\x80", "?"},
      {"overlong two-byte", "\xC1\xBF", "??"},
      {"encoded surrogate", "\xED\xBF\xBF", "???"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"cut at the end", "ok\xC5", "ok?"},
      {"lead byte followed by a letter", "\xC5\xC5\x81", "?\xC5\x81"},
      {"Windows-1250 name", "\xA3ukasz", "?ukasz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TCodePage::Utf8().FromUtf8(c.utf8), c.ansi);
  }
}

TEST(CodePageTest, Utf16BecomesUtf8) {
  // Here a pair does have a place to go: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = U+1F600,
  // written as F0 9F 98 80. Broken pairs and a stray byte give marks just as they do for
  // Windows-1250.
  const Utf16Case cases[] = {
      {"empty", "", ""},
      {"Polish name", Utf16Le({0x0141, u'u', u'k', u'a', u's', u'z'}), "\xC5\x81ukasz"},
      {"three-byte character", Utf16Le({0x4E2D}), "\xE4\xB8\xAD"},
      {"surrogate pair", Utf16Le({u'a', 0xD83D, 0xDE00, u'b'}),
       "a\xF0\x9F\x98\x80"
       "b"},
      {"high surrogate then text", Utf16Le({0xD83D, u'A'}), "?A"},
      {"low surrogate alone", Utf16Le({0xDC00}), "?"},
      {"reversed pair", Utf16Le({0xDE00, 0xD83D}), "??"},
      {"stray last byte", Utf16Le({0x0142}) + "B", "\xC5\x82?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TCodePage::Utf8().FromUtf16Le(c.bytes), c.ansi);
  }
}

// ---- A character set of the system ------------------------------------------

TEST(CodePageTest, Iso8859_2ConvertsItsLettersBothWays) {
  const TCodePage latin2("ISO-8859-2");
  // If the system does not know the set, the code page falls back to Windows-1250. Stopping here
  // tells that apart from a wrong conversion.
  ASSERT_EQ(latin2.Kind(), TCodePage::TKind::kCharset);
  const std::string latin2Text =
      "\xA3\xF3"
      "d\xBC \xA1\xB1\xA6\xB6\xAC\xBC\xAF\xBF";
  const std::string utf8 =
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA "
      "\xC4\x84\xC4\x85\xC5\x9A\xC5\x9B\xC5\xB9\xC5\xBA\xC5\xBB\xC5\xBC";
  EXPECT_EQ(latin2.ToUtf8(latin2Text), utf8);
  EXPECT_EQ(latin2.FromUtf8(utf8), latin2Text);
  // U+017A is byte BC in this set but 9F in Windows-1250, so an accidental use of the other table
  // would be seen.
  EXPECT_EQ(latin2.FromUtf16Le(Utf16Le({0x0141, 0x00F3, u'd', 0x017A})),
            "\xA3\xF3"
            "d\xBC");
  // The set holds a character for every byte, so every byte comes back.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Checked apart from the round trip, which could succeed even if the text in between were not
  // valid UTF-8.
  EXPECT_TRUE(TCodePage::WellFormedUtf8(latin2.ToUtf8(all)));
  EXPECT_EQ(latin2.FromUtf8(latin2.ToUtf8(all)), all);
}

TEST(CodePageTest, CharsetMarksWhatItCannotHold) {
  const TCodePage latin2("ISO-8859-2");
  // The marks follow the same rule as in the other kinds: one for a character the set lacks, one
  // for each malformed byte. In C5 A FF E0 80 80 the A is kept, with one mark before it and four
  // after.
  const Utf8Case cases[] = {
      {"CJK ideograph",
       "a\xE4\xB8\xAD"
       "b",
       "a?b"},
      {"emoji", "\xF0\x9F\x98\x80", "?"},
      {"Windows-1250 euro sign", "\xE2\x82\xAC", "?"},
      {"malformed bytes, one mark each",
       "\xC5"
       "A\xFF\xE0\x80\x80",
       "?A????"},
      {"letters among them", "\xC5\x81\xE4\xB8\xAD\xC3\xB3", "\xA3?\xF3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(latin2.FromUtf8(c.utf8), c.ansi);
  }
  // Four inputs, four results: a character the set lacks, a lone surrogate, the x, and the odd
  // byte at the end.
  EXPECT_EQ(latin2.FromUtf16Le(Utf16Le({0x4E2D, 0xD800, u'x'}) + "!"), "??x?");
}

TEST(CodePageTest, CharsetOfSeveralBytesACharacter) {
  const TCodePage eucJp("EUC-JP");
  // Needs the system to know this set; with the fallback each byte would be read as a letter of
  // its own.
  ASSERT_EQ(eucJp.Kind(), TCodePage::TKind::kCharset);
  const std::string middle = "\xC3\xE6";  // U+4E2D in EUC-JP
  EXPECT_EQ(eucJp.ToUtf8("a" + middle + "b"),
            "a\xE4\xB8\xAD"
            "b");
  EXPECT_EQ(eucJp.FromUtf8("a\xE4\xB8\xAD"
                           "b"),
            "a" + middle + "b");
  // A lead byte the set cannot finish is kept as its Windows-1250 letter.
  EXPECT_EQ(eucJp.ToUtf8("x\xC3"), "x\xC4\x82");
  // The unfinished lead byte gives up itself and nothing more: the A after it is read as usual,
  // and the two bytes that follow are still taken together as one character.
  EXPECT_EQ(eucJp.ToUtf8("\xC3"
                         "A" +
                         middle),
            "\xC4\x82"
            "A\xE4\xB8\xAD");
  EXPECT_EQ(eucJp.FromUtf8("\xE2\x82\xAC"), "?");  // no euro sign in EUC-JP
}

TEST(CodePageTest, ExactWhenEveryCharacterHasItsOwnBytes) {
  // Both sets are created before the table, whose rows refer to them.
  const TCodePage latin2("ISO-8859-2");
  const TCodePage eucJp("EUC-JP");
  const std::string polish =
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA";  // Łódź
  const std::string nunez =
      "Nu\xC3\xB1"
      "ez";                                   // ñ: not in Windows-1250
  const std::string middle = "\xE4\xB8\xAD";  // 中
  const std::string malformed = "A\xFF\xC5";
  // The first row holds a real '?', which counts as exact. Whether a conversion was exact can
  // therefore not be found by looking for marks in the result.
  const struct {
    const char* name;
    const TCodePage& codePage;
    std::string utf8;
    bool exact;
  } cases[] = {
      {"Windows-1250, ASCII", TCodePage::Windows1250(), "Jan ?!", true},
      {"Windows-1250, Polish letters", TCodePage::Windows1250(), polish, true},
      {"Windows-1250, its C1 controls", TCodePage::Windows1250(), "\xC2\x81\xC2\x98", true},
      {"Windows-1250, a letter it lacks", TCodePage::Windows1250(), nunez, false},
      {"Windows-1250, beyond the BMP", TCodePage::Windows1250(), "\xF0\x9F\x98\x80", false},
      {"Windows-1250, malformed", TCodePage::Windows1250(), malformed, false},
      {"UTF-8, any character", TCodePage::Utf8(), nunez + middle + "\xF0\x9F\x98\x80", true},
      {"UTF-8, malformed", TCodePage::Utf8(), malformed, false},
      {"UTF-8, an encoded surrogate", TCodePage::Utf8(), "\xED\xA0\x80", false},
      {"ISO-8859-2, Polish letters", latin2, polish, true},
      {"ISO-8859-2, a letter it lacks", latin2, nunez, false},
      {"ISO-8859-2, malformed", latin2, malformed, false},
      {"EUC-JP, its characters", eucJp, "a" + middle, true},
      {"EUC-JP, a letter it lacks", eucJp, "\xE2\x82\xAC", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of the expected answer, so a call that failed to set it would not
    // pass by chance.
    bool exact = !c.exact;
    const std::string text = c.codePage.FromUtf8(c.utf8, exact);
    EXPECT_EQ(exact, c.exact);
    EXPECT_EQ(text, c.codePage.FromUtf8(c.utf8)) << "the same text as without the question";
    EXPECT_EQ(c.codePage.ToUtf8(text) == c.utf8, c.exact);
  }
}

TEST(CodePageTest, ControlCharactersAsEachCodePageReadsThem) {
  const TCodePage latin2("ISO-8859-2");
  const TCodePage eucJp("EUC-JP");
  std::string c0;
  for (int b = 0; b < 0x20; ++b) c0.push_back(static_cast<char>(b));
  // As lone bytes these are control characters in one set, letters or signs in another, and parts
  // of longer sequences in a third, so the answer depends on the code page.
  std::string highBytes;  // 0x80 to 0x9F
  for (int b = 0x80; b < 0xA0; ++b) highBytes.push_back(static_cast<char>(b));
  // One mark replaces a whole control character: C2 80 becomes a single '?'. Bytes in the same
  // range that belong to a longer character stay, such as 9B in E2 80 9B or 8E in the EUC-JP pair
  // 8E B1. In the first row 0 to 8 give nine marks, TAB is kept, and 0A to 1F with DEL give 23.
  const struct {
    const char* name;
    const TCodePage& codePage;
    std::string text;
    std::string printable;
  } cases[] = {
      {"C0 but TAB, and DEL", TCodePage::Windows1250(), c0 + "\x7F",
       std::string(9, '?') + "\t" + std::string(23, '?')},
      {"Windows-1250: its five unassigned bytes", TCodePage::Windows1250(), highBytes,
       "\x80?\x82?\x84\x85\x86\x87?\x89\x8A\x8B\x8C\x8D\x8E\x8F"
       "?\x91\x92\x93\x94\x95\x96\x97?\x99\x9A\x9B\x9C\x9D\x9E\x9F"},
      {"ISO-8859-2: every byte of C1", latin2, highBytes + "\xA0\xB3",
       std::string(32, '?') + "\xA0\xB3"},
      {"UTF-8: C1 as sequences", TCodePage::Utf8(), "\xC2\x80\xC2\x9F\xC2\xA0\xC5\x9B\xE2\x80\x9B",
       "??\xC2\xA0\xC5\x9B\xE2\x80\x9B"},
      {"UTF-8: lone bytes are no sequence", TCodePage::Utf8(), "\x9B\xC2", "\x9B\xC2"},
      {"EUC-JP: its characters", eucJp, "\xC3\xE6\x8E\xB1\x1B", "\xC3\xE6\x8E\xB1?"},
      {"plain text", TCodePage::Windows1250(), "Jan Kowalski\t!", "Jan Kowalski\t!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.codePage.Printable(c.text), c.printable);
    // HasControls must agree with Printable: it is true exactly when Printable would change the
    // text, so a TAB alone does not count.
    EXPECT_EQ(c.codePage.HasControls(c.text), c.printable != c.text);
  }
}

TEST(CodePageTest, SetsThatDoNotKeepAsciiCountAsUnknown) {
  // Each would change a name of plain ASCII between a load and a save: Shift
  // JIS reads a backslash as the yen sign, ISO-2022-JP and UTF-7 write
  // letters in ASCII bytes, VISCII reads control bytes as letters.
  for (const char* charset : {"SHIFT_JIS", "ISO-2022-JP", "UTF-7", "VISCII"}) {
    SCOPED_TRACE(charset);
    const TCodePage codePage(charset);
    EXPECT_EQ(codePage.Kind(), TCodePage::TKind::kWindows1250);
    // Looks at the result as well as the kind: the backslash stays a backslash, and A3 is read as
    // the Windows-1250 letter.
    EXPECT_EQ(codePage.ToUtf8("\\\xA3"), "\\\xC5\x81");
  }
  // Sets of several bytes a character whose bytes of a character are all
  // 0x80 or more, or whose trail bytes follow a lead byte that is, keep it.
  for (const char* charset : {"EUC-JP", "GB18030", "EUC-KR", "BIG5", "CP932", "ISO-8859-2"}) {
    SCOPED_TRACE(charset);
    const TCodePage codePage(charset);
    EXPECT_EQ(codePage.Kind(), TCodePage::TKind::kCharset);
    // Backslash and tilde are the ASCII characters that national variants tend to replace, so they
    // are the ones worth trying beside a letter.
    EXPECT_EQ(codePage.ToUtf8("A\\~"), "A\\~");
  }
}

}  // namespace
