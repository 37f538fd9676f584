/*
 * Exercises TReader on streams assembled from tagged byte strings and checks what it makes of
 * valid, damaged and truncated input. The stream builders put a tag in front of a value's bytes, a
 * test calls the read matching that position, and the result is compared with the expected value
 * or failure. Reads must follow the order of the stream, because a reader moves forward through
 * it; EndOfList alone looks ahead without moving. Several tests also check Offset and Expected,
 * which tell where the value being read starts and what kind was wanted. One test sends random
 * values through TWriter first, tying the two formats together.
 */
#include "register/Reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "register/Filer.h"
#include "register/Writer.h"
#include "support/FakeStreams.h"
#include "support/Matchers.h"
#include "support/TaggedBytes.h"

namespace {

// The code page of the C locale, in which the texts below are given.
const TCodePage& kWindows1250 = TCodePage::Windows1250();

// ---- Builders of tagged values -------------------------------------------

std::string Sig() { return "TPF0"; }
// A list has no count in front of it: tag 01 opens it, values or nested lists follow, and tag 00
// closes it. A missing closing tag therefore shows up only when the reader gets to the place where
// it should be.
std::string Begin() { return Tag(0x01); }
std::string End() { return Tag(0x00); }

// Tests compare doubles through their bits where plain equality is too weak: 0.0 == -0.0 holds
// although the signs differ, and a NaN is unequal even to itself.
uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }

enum class Fails { kRead, kOverflow };

// The failure of a table's row: its class by `kind`, its message exact.
void ExpectFailure(const std::function<void()>& action, Fails kind, const char* message) {
  // The macro takes the exception class as a type, which cannot be picked from a run-time value,
  // so each kind needs its own branch.
  if (kind == Fails::kRead) {
    EXPECT_THROW_MSG(action(), EReadError, message);
  } else {
    EXPECT_THROW_MSG(action(), EOverflow, message);
  }
}

// ---- Tests -----------------------------------------------------------------

TEST(ReaderTest, ReadsARegisterShapedFile) {
  // Three nested lists: the file, a group headed by its class name, and one record with its
  // fields. Fields carry no names, so their order alone tells the reads below what comes next.
  const std::string stream(Sig() + Begin() + Begin() + Short("TEmployee") + Begin() + Ext(160.0) +
                           Short("Jan") + Short("Kowalski") + Int16(1990) + Int8(1) + End() +
                           End() + End());
  TReader reader(stream, kWindows1250);
  reader.ReadSignature();
  reader.ReadListBegin();
  EXPECT_FALSE(reader.EndOfList());
  reader.ReadListBegin();
  EXPECT_EQ(reader.ReadString(), "TEmployee");
  reader.ReadListBegin();
  EXPECT_EQ(reader.ReadFloat(), 160.0);
  EXPECT_EQ(reader.ReadString(), "Jan");
  EXPECT_EQ(reader.ReadString(), "Kowalski");
  // The two integers are stored in different widths, 16 bits for 1990 and 8 bits for 1.
  // ReadInteger goes by the tag, so the caller need not know the width.
  EXPECT_EQ(reader.ReadInteger(), 1990);
  EXPECT_EQ(reader.ReadInteger(), 1);
  EXPECT_TRUE(reader.EndOfList());
  EXPECT_TRUE(reader.EndOfList()) << "peeking takes nothing";
  reader.ReadListEnd();
  reader.ReadListEnd();
  // Two of the three closing tags are gone by now, so the one seen here belongs to the outermost
  // list.
  EXPECT_TRUE(reader.EndOfList());
  reader.ReadListEnd();
}

using Value = std::variant<int32_t, double, std::string>;

// Values are written and read back in the same order, for three code pages. The comparison is
// exact for integers, bit for bit for doubles apart from the quieting of NaNs, and by bytes for
// texts.
TEST(ReaderTest, RandomValuesRoundTripThroughWriterAndReader) {
  // The fixed seed gives the same values on every run, so the index in a failure message leads
  // back to the same value.
  std::mt19937_64 random(20240611);
  auto below = [&](uint64_t n) { return random() % n; };
  std::vector<Value> values;
  for (int i = 0; i < 20'000; ++i) {
    switch (below(3)) {
      case 0: {
        const int bits = 1 + static_cast<int>(below(32));  // spread over all tag sizes
        // The shift keeps the top `bits` bits of a 32-bit random number. With bits between 1 and
        // 32 the shift count stays between 0 and 31, which is defined for a 32-bit type.
        const auto raw = static_cast<uint32_t>(random()) >> (32 - bits);
        // Subtracting half the range centres it on zero: 8 bits give 0 to 255, less 128, so -128
        // to 127. At 32 bits nothing is subtracted, because the conversion to int32_t already
        // covers both signs.
        values.emplace_back(
            static_cast<int32_t>(raw - (bits < 32 ? (uint32_t{1} << (bits - 1)) : 0)));
        break;
      }
      case 1: {
        // Any bit pattern: normals, subnormals, zeros, infinities and NaNs.
        uint64_t bits = random();
        // The mask clears the eleven exponent bits and leaves the sign and the fraction. Random
        // patterns alone would have a zero exponent only about once in 2048 draws.
        if (below(4) == 0) bits &= 0x800FFFFFFFFFFFFF;  // subnormal or zero
        // This sets all the exponent bits, and it wins if the line above has cleared them for the
        // same value.
        if (below(8) == 0) bits |= 0x7FF0000000000000;  // infinity or NaN
        values.emplace_back(std::bit_cast<double>(bits));
        break;
      }
      default: {
        // A short text's length is a single byte, so it ends at 255. Lengths up to 999 make sure
        // that some texts need another form, while most stay below 30 and some are empty.
        const size_t length = below(8) == 0 ? below(1000) : below(30);
        const bool highBytes = below(2) == 0;
        std::string text(length, ' ');
        // Bytes below 128 form valid UTF-8 by themselves, whereas random bytes up to 255 mostly do
        // not. Both sorts are needed to test exact and mended texts.
        for (char& c : text) c = static_cast<char>(highBytes ? below(256) : below(128));
        values.emplace_back(std::move(text));
      }
    }
  }

  // Windows-1250 and ISO-8859-2 give every byte back; UTF-8 gives back the
  // UTF-8 of the letters of the bytes that are no UTF-8.
  const TCodePage latin2("ISO-8859-2");
  for (const TCodePage* codePage : {&kWindows1250, &TCodePage::Utf8(), &latin2}) {
    SCOPED_TRACE(static_cast<int>(codePage->Kind()));
    // With UTF-8 as the code page, a text that is not valid UTF-8 cannot be expected back
    // unchanged, so the comparison below uses ToUtf8 of the original instead.
    const bool mended = codePage->Kind() == TCodePage::TKind::kUtf8;
    TMemoryStream written;
    TWriter writer(written, *codePage);
    writer.WriteSignature();
    writer.WriteListBegin();
    for (const Value& value : values) {
      // A variant holds one alternative at a time, so exactly one of these three tests succeeds
      // and one value is written per round.
      if (const auto* i = std::get_if<int32_t>(&value)) writer.WriteInteger(*i);
      if (const auto* d = std::get_if<double>(&value)) writer.WriteFloat(*d);
      if (const auto* s = std::get_if<std::string>(&value)) writer.WriteString(*s);
    }
    writer.WriteListEnd();
    // The flush comes before the size check and the reader, since both use written.Bytes and
    // values still held in the writer's buffer would be absent from it.
    writer.FlushBuffer();
    // With more than three buffers of data, refills happen in the middle of the run, where values
    // may straddle a buffer's end.
    ASSERT_GT(written.Bytes.size(), 3 * kFilerBufferSize) << "several reader buffers";

    {
      TReader reader(written.Bytes, *codePage);
      reader.ReadSignature();
      reader.ReadListBegin();
      for (size_t n = 0; n < values.size(); ++n) {
        // Asking before every value also shows that the look ahead leaves the next value whole,
        // wherever it lies in the buffer.
        ASSERT_FALSE(reader.EndOfList());
        const Value& value = values[n];
        if (const auto* i = std::get_if<int32_t>(&value)) {
          ASSERT_EQ(reader.ReadInteger(), *i) << "value " << n;
        } else if (const auto* d = std::get_if<double>(&value)) {
          const double got = reader.ReadFloat();
          // Bit 51 is the top fraction bit, which marks a NaN as quiet. A signalling
          // 7FF0000000000001 is thus expected back as 7FF8000000000001, and a NaN that is already
          // quiet as it was.
          if (std::isnan(*d)) {
            // NaNs come back quiet, with their sign and the rest of the payload.
            ASSERT_EQ(Bits(got), Bits(*d) | (uint64_t{1} << 51)) << "value " << n;
          } else {
            ASSERT_EQ(Bits(got), Bits(*d)) << "value " << n;
          }
        } else {
          const std::string& text = std::get<std::string>(value);
          ASSERT_EQ(reader.ReadString(), mended ? codePage->ToUtf8(text) : text) << "value " << n;
        }
      }
      ASSERT_TRUE(reader.EndOfList());
      reader.ReadListEnd();
    }
  }
}

// The value -5 appears in all three widths because each needs its own sign extension: it is FB in
// 8 bits, FFFB in 16 and FFFFFFFB in 32. The value 300, 012C in hexadecimal, would come out wrong
// if its two bytes were swapped.
TEST(ReaderTest, IntegersAcceptEveryIntegerTag) {
  const struct {
    std::string bytes;
    int32_t value;
  } cases[] = {
      {Int8(-5), -5},
      {Int8(127), 127},
      {Int16(-5), -5},
      {Int16(-32768), -32768},
      {Int16(300), 300},
      {Int32(-5), -5},
      {Int32(std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::min()},
      {Int32(std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string stream(c.bytes);
    TReader reader(stream, kWindows1250);
    EXPECT_EQ(reader.ReadInteger(), c.value);
  }
}

TEST(ReaderTest, TextsAcceptEveryTextTag) {
  // 300 characters are more than the one-byte length of a short text can express.
  const std::string long300(300, 'q');
  // Short and long texts come back byte for byte, while UTF-8 and UTF-16 texts are converted to
  // the code page. In the malformed case C5 opens a two-byte sequence that "A" cannot continue, so
  // C5 alone becomes "?" and "A" survives; FF becomes another "?", and the last three bytes are
  // the euro sign, 80 in Windows-1250. A surrogate pair is one character and gives one "?", as
  // does each unpaired surrogate.
  const struct {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"short text", Short("Jan"), "Jan"},
      {"short text keeps code-page bytes", Short("\xA3\xF3\xB3"), "\xA3\xF3\xB3"},
      {"empty short text", Short(""), ""},
      {"long text holding a short one", Long("Jan"), "Jan"},
      {"empty long text", Long(""), ""},
      {"long text", Long(long300), long300},
      {"long text keeps code-page bytes", Long("\x80\x81"), "\x80\x81"},
      {"UTF-8 text", Utf8("\xC5\x81ukasz"), "\xA3ukasz"},
      {"empty UTF-8 text", Utf8(""), ""},
      {"UTF-8 with malformed bytes",
       Utf8("\xC5"
            "A\xFF\xE2\x82\xAC"),
       "?A?\x80"},
      {"UTF-8 unmappable", Utf8("\xE4\xB8\xAD"), "?"},
      {"UTF-16 text", Utf16({0x0141, u'u', u'k', u'a', u's', u'z'}), "\xA3ukasz"},
      {"empty UTF-16 text", Utf16({}), ""},
      {"UTF-16 surrogate pair and unpaired surrogates",
       Utf16({u'a', 0xD83D, 0xDE00, u'b', 0xDC00, u'c', 0xD800}), "a?b?c?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The integer behind the text is a marker: if ReadString took a byte too few or too many, the
    // next read would not find the value 9.
    const std::string stream(c.bytes + Int8(9));
    TReader reader(stream, kWindows1250);
    EXPECT_EQ(reader.ReadString(), c.text);
    EXPECT_EQ(reader.ReadInteger(), 9) << "the whole text was taken";
  }
}

TEST(ReaderTest, TextsInEachCodePage) {
  const TCodePage latin2("ISO-8859-2");
  const TCodePage& utf8 = TCodePage::Utf8();
  const std::string polish =
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA";  // the city of Lodz, in UTF-8
  // The same stored characters give different bytes by code page. The euro sign, which
  // Windows-1250 holds, is missing from ISO-8859-2 and turns into "?", while UTF-8 keeps it. Short
  // and long texts ignore the code page, so A3 F3 B3 comes back as it is even under UTF-8, where
  // it is malformed.
  const struct {
    const char* name;
    // A reference, so the code page must outlive the table; latin2 is declared before it for that
    // reason.
    const TCodePage& codePage;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"UTF-8 text, UTF-8", utf8, Utf8(polish), polish},
      {"UTF-8 text, ISO-8859-2", latin2, Utf8(polish),
       "\xA3\xF3"
       "d\xBC"},
      {"UTF-8 text outside Windows-1250, UTF-8", utf8, Utf8("\xE4\xB8\xAD\xF0\x9F\x98\x80"),
       "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"UTF-8 text outside ISO-8859-2", latin2,
       Utf8("\xE4\xB8\xAD"
            "a\xE2\x82\xAC"),
       "?a?"},
      {"malformed UTF-8, UTF-8", utf8,
       Utf8("\xC5"
            "A\xFF\xE2\x82\xAC"),
       "?A?\xE2\x82\xAC"},
      {"malformed UTF-8, ISO-8859-2", latin2,
       Utf8("\xC5"
            "A\xFF\xC5\x82"),
       "?A?\xB3"},
      {"UTF-16 text, UTF-8", utf8, Utf16({0x0141, 0x00F3, u'd', 0x017A}), polish},
      {"UTF-16 text, ISO-8859-2", latin2, Utf16({0x0141, 0x00F3, u'd', 0x017A}),
       "\xA3\xF3"
       "d\xBC"},
      {"UTF-16 surrogates, UTF-8", utf8, Utf16({u'a', 0xD83D, 0xDE00, u'b', 0xDC00, u'c', 0xD800}),
       "a\xF0\x9F\x98\x80"
       "b?c?"},
      {"short text keeps its bytes, UTF-8", utf8, Short("\xA3\xF3\xB3"), "\xA3\xF3\xB3"},
      {"long text keeps its bytes, ISO-8859-2", latin2, Long("\x80\x81"), "\x80\x81"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream(c.bytes + Int8(9));
    TReader reader(stream, c.codePage);
    EXPECT_EQ(reader.ReadString(), c.text);
    EXPECT_EQ(reader.ReadInteger(), 9) << "the whole text was taken";
  }
}

// ReadString with an argument returns the same text as the plain form and also fills the argument
// when that text has lost something. The argument then holds the stored characters in UTF-8, and
// it is empty when the text is exact.
TEST(ReaderTest, TextsTheCodePageCannotHoldKeepTheirStoredCharacters) {
  const TCodePage latin2("ISO-8859-2");
  const std::string nunez =
      "Nu\xC3\xB1"
      "ez";
  const std::string malformed = "A\xFF\xC5";
  const std::string smile = "\xF0\x9F\x98\x80";
  // Holds one letter that Windows-1250 and ISO-8859-2 both have, one surrogate without a partner,
  // and one valid pair for a character that both lack.
  const std::string unpaired = Utf16({u'Z', 0x00EB, 0xD800, u'X', 0xD83D, 0xDE00});
  // An unpaired surrogate counts as a "?" from the start, so by itself it is no loss: 0141 D800
  // gives A3 and "?" with nothing stored. The pair is what makes the longer UTF-16 text inexact in
  // the two single-byte pages. Malformed UTF-8 is different: its original bytes are stored, even
  // when the code page is UTF-8.
  const struct {
    const char* name;
    const TCodePage& codePage;
    std::string bytes;
    std::string text;
    std::string stored;  // empty: held exactly
  } cases[] = {
      {"Windows-1250, a short text's high bytes", kWindows1250, Short("\xA3\xFF"), "\xA3\xFF", ""},
      {"Windows-1250, Polish letters", kWindows1250, Utf8("\xC5\x81"), "\xA3", ""},
      {"Windows-1250, a letter it lacks", kWindows1250, Utf8(nunez), "Nu?ez", nunez},
      {"Windows-1250, malformed", kWindows1250, Utf8(malformed), "A??", malformed},
      {"Windows-1250, UTF-16 with an unpaired surrogate", kWindows1250, unpaired, "Z\xEB?X?",
       "Z\xC3\xAB?X" + smile},
      {"Windows-1250, UTF-16 it holds", kWindows1250, Utf16({0x0141, 0xD800}), "\xA3?", ""},
      {"UTF-8, any character", TCodePage::Utf8(), Utf8(nunez + smile), nunez + smile, ""},
      {"UTF-8, malformed", TCodePage::Utf8(), Utf8(malformed), "A??", malformed},
      {"UTF-8, UTF-16 with an unpaired surrogate", TCodePage::Utf8(), unpaired,
       "Z\xC3\xAB?X" + smile, ""},
      {"ISO-8859-2, a letter it lacks", latin2, Utf8(nunez), "Nu?ez", nunez},
      {"ISO-8859-2, UTF-16 it lacks", latin2, unpaired, "Z\xEB?X?", "Z\xC3\xAB?X" + smile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const std::string bytes = c.bytes + Short("next");
      TReader reader(bytes, c.codePage);
      // The old content shows that the read sets the argument in either case: an exact text has to
      // clear it, not merely leave it alone.
      std::string stored = "old";
      EXPECT_EQ(reader.ReadString(stored), c.text);
      EXPECT_EQ(stored, c.stored);
      // The second text is exact, so whatever the first read stored must be gone afterwards.
      EXPECT_EQ(reader.ReadString(stored), "next");
      EXPECT_EQ(stored, "");
      EXPECT_EQ(TReader(c.bytes, c.codePage).ReadString(), c.text) << "the same text as without";
    }
  }
}

// ReadFloat takes integers of all four widths, including the 64-bit form that ReadInteger refuses.
// The byte A0 is -96 as a signed 8-bit value but 160 when a zero byte follows it in the 16-bit
// form; that row gives its length because a plain literal would end at the zero.
TEST(ReaderTest, FloatsAcceptIntegerTags) {
  // Above 2^53 doubles are two apart. 2^53 + 1 lies midway between 2^53 and 2^53 + 2 and goes to
  // the even neighbour, 2^53; 2^53 + 3 is a tie as well, and its even neighbour is 2^53 + 4. The
  // largest 64-bit integer rounds up to 2^63.
  const struct {
    const char* name;
    std::string bytes;
    double value;
  } cases[] = {
      {"8-bit", std::string("\x02\xA0", 2), -96.0},
      {"16-bit", std::string("\x03\xA0\x00", 3), 160.0},
      {"32-bit", Int32(-100000), -100000.0},
      {"64-bit", Int64(7), 7.0},
      {"64-bit rounds ties to even", Int64((int64_t{1} << 53) + 1), 9007199254740992.0},
      {"64-bit rounds up", Int64((int64_t{1} << 53) + 3), 9007199254740996.0},
      {"64-bit smallest", Int64(std::numeric_limits<int64_t>::min()), -9223372036854775808.0},
      {"64-bit largest", Int64(std::numeric_limits<int64_t>::max()), 9223372036854775808.0},
      {"extended", Ext(170.5), 170.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream(c.bytes);
    TReader reader(stream, kWindows1250);
    EXPECT_EQ(Bits(reader.ReadFloat()), Bits(c.value));
  }
}

TEST(ReaderTest, ExtendedRoundsToNearestDoubleTiesToEven) {
  const double denormMin = std::numeric_limits<double>::denorm_min();
  // A double keeps 53 of the 64 significand bits, so the low eleven are rounded off and 400
  // hexadecimal is exactly half a unit. An ending of 400 drops to the even value below, while C00
  // is an odd unit plus a half and rises to 1000. Subnormals keep fewer bits: B000000000000000
  // with word 3BCF is 5.5 times the smallest subnormal and becomes 6 times, and 4.5 times becomes
  // 4 times.
  const struct {
    const char* name;
    // The top bit is the integer part and is stored explicitly, unlike in a double. It may be
    // clear although the exponent is not zero: 5000000000000000 is 0.625, and word 4006 scales it
    // by 2^7 to 80.
    uint64_t significand;
    // The sign is the top bit, and the other fifteen are the exponent with a bias of 3FFF, so 3FFF
    // means 2^0 and BFFF the same with a minus sign.
    uint16_t word;
    double value;
  } cases[] = {
      {"one", 0x8000000000000000, 0x3FFF, 1.0},
      {"below half an ulp", 0x80000000000003FF, 0x3FFF, 1.0},
      {"tie, down to even", 0x8000000000000400, 0x3FFF, 1.0},
      {"above half an ulp", 0x8000000000000401, 0x3FFF, 1.0 + std::ldexp(1.0, -52)},
      {"tie, up to even", 0x8000000000000C00, 0x3FFF, 1.0 + std::ldexp(1.0, -51)},
      {"negative tie, up to even", 0x8000000000000C00, 0xBFFF, -1.0 - std::ldexp(1.0, -51)},
      {"carry into the exponent", 0xFFFFFFFFFFFFFC00, 0x3FFF, 2.0},
      {"0.1", 0xCCCCCCCCCCCCCCCD, 0x3FFB, 0.1},
      {"largest double", 0xFFFFFFFFFFFFF800, 0x43FE, std::numeric_limits<double>::max()},
      {"just under half an ulp above the largest double", 0xFFFFFFFFFFFFFBFF, 0x43FE,
       std::numeric_limits<double>::max()},
      {"smallest normal", 0x8000000000000000, 0x3C01, std::numeric_limits<double>::min()},
      {"largest subnormal", 0xFFFFFFFFFFFFF000, 0x3C00,
       std::bit_cast<double>(uint64_t{0x000FFFFFFFFFFFFF})},
      {"subnormal rounding up into the normals", 0xFFFFFFFFFFFFF800, 0x3C00,
       std::numeric_limits<double>::min()},
      {"smallest subnormal", 0x8000000000000000, 0x3BCD, denormMin},
      {"subnormal tie, up to even", 0xB000000000000000, 0x3BCF, 6 * denormMin},
      {"subnormal tie, down to even", 0x9000000000000000, 0x3BCF, 4 * denormMin},
      {"negative subnormal", 0x8000000000000000, 0xBBCD, -denormMin},
      {"half the smallest subnormal, down to zero", 0x8000000000000000, 0x3BCC, 0.0},
      {"minus half the smallest subnormal", 0x8000000000000000, 0xBBCC, -0.0},
      {"just above half the smallest subnormal", 0x8000000000000001, 0x3BCC, denormMin},
      {"three quarters of the smallest subnormal", 0xC000000000000000, 0x3BCC, denormMin},
      {"three halves of the smallest subnormal", 0xC000000000000000, 0x3BCD, 2 * denormMin},
      {"just under half the smallest subnormal", 0xFFFFFFFFFFFFFFFF, 0x3BCB, 0.0},
      {"far below the doubles", 0x8000000000000000, 0x0001, 0.0},
      {"far below the doubles, negative", 0xFFFFFFFFFFFFFFFF, 0x8001, -0.0},
      {"extended denormal", 0x0000000000000001, 0x0000, 0.0},
      {"negative extended denormal", 0x4000000000000000, 0x8000, -0.0},
      {"zero", 0, 0x0000, 0.0},
      {"minus zero", 0, 0x8000, -0.0},
      {"zero significand with an exponent", 0, 0xBFFF, -0.0},
      {"unnormal half", 0x4000000000000000, 0x3FFF, 0.5},
      {"unnormal eighty", 0x5000000000000000, 0x4006, 80.0},
      {"unnormal landing among the subnormals", 0x0000000000000001, 0x3C3E, std::ldexp(1.0, -1024)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream(RawExt(c.significand, c.word));
    TReader reader(stream, kWindows1250);
    // Comparing bits makes the sign of zero count, so tiny negative values must come back as -0.0
    // and not as 0.0.
    EXPECT_EQ(Bits(reader.ReadFloat()), Bits(c.value));
  }
}

TEST(ReaderTest, ExtendedBeyondTheDoublesOverflows) {
  // Overflow is decided after rounding. FFFFFFFFFFFFFC00 with word 43FE is a tie above the largest
  // double, whose last bit is odd, so it rounds up to 2^1024 and fails; a significand one lower
  // still rounds down to the largest double. The last row has only its lowest bit set, yet is
  // worth 2^16320.
  const struct {
    const char* name;
    uint64_t significand;
    uint16_t word;
  } cases[] = {
      {"half an ulp above the largest double", 0xFFFFFFFFFFFFFC00, 0x43FE},
      {"negative, half an ulp beyond", 0xFFFFFFFFFFFFFC00, 0xC3FE},
      {"two to the 1024", 0x8000000000000000, 0x43FF},
      {"largest extended", 0xFFFFFFFFFFFFFFFF, 0x7FFE},
      {"unnormal beyond the doubles", 0x0000000000000001, 0x7FFE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream(RawExt(c.significand, c.word));
    TReader reader(stream, kWindows1250);
    ExpectFailure([&] { reader.ReadFloat(); }, Fails::kOverflow, "Floating point overflow");
  }
}

TEST(ReaderTest, ExtendedInfinitiesAndNaNs) {
  const double inf = std::numeric_limits<double>::infinity();
  // An exponent of all ones marks both infinities and NaNs. The integer bit does not matter; the
  // 63 bits below it decide, with zero meaning infinity and anything else NaN.
  const struct {
    const char* name;
    uint64_t significand;
    uint16_t word;
    bool isNaN;
    bool negative;
  } cases[] = {
      {"infinity", 0x8000000000000000, 0x7FFF, false, false},
      {"minus infinity", 0x8000000000000000, 0xFFFF, false, true},
      {"infinity without the integer bit", 0, 0x7FFF, false, false},
      {"quiet NaN", 0xC000000000000000, 0x7FFF, true, false},
      {"negative quiet NaN", 0xC000000000000000, 0xFFFF, true, true},
      {"signalling NaN", 0x8000000000000001, 0x7FFF, true, false},
      {"NaN without the integer bit", 0x0000000000000800, 0xFFFF, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream(RawExt(c.significand, c.word));
    TReader reader(stream, kWindows1250);
    const double value = reader.ReadFloat();
    // signbit also reads the sign of a NaN, which no comparison with zero could tell.
    EXPECT_EQ(std::signbit(value), c.negative);
    if (c.isNaN) {
      EXPECT_TRUE(std::isnan(value));
      // The quiet bit is more than a formality. Narrowing the fraction drops its low eleven bits,
      // so the NaN with significand 8000000000000001 loses its whole payload and would have the
      // bits of an infinity if bit 51 were not set.
      EXPECT_NE(Bits(value) & (uint64_t{1} << 51), 0u) << "a quiet NaN";
    } else {
      EXPECT_EQ(value, c.negative ? -inf : inf);
    }
  }
}

TEST(ReaderTest, DamagedInputsFailWithTheirOwnMessage) {
  using Action = std::function<void(TReader&)>;
  const Action signature = [](TReader& r) { r.ReadSignature(); };
  const Action listBegin = [](TReader& r) { r.ReadListBegin(); };
  const Action listEnd = [](TReader& r) { r.ReadListEnd(); };
  const Action endOfList = [](TReader& r) { r.EndOfList(); };
  const Action text = [](TReader& r) { r.ReadString(); };
  const Action integer = [](TReader& r) { r.ReadInteger(); };
  const Action number = [](TReader& r) { r.ReadFloat(); };
  // All the failures in this table are of class EReadError and differ by message: the stream ended
  // too soon, a tag or a length was not acceptable, or the signature did not match.
  const char* const kRead = "Stream read error";
  const char* const kValue = "Invalid property value";
  const char* const kFormat = "Invalid stream format";
  // Lengths are four bytes, low byte first, and signed. This is the largest one; as a UTF-16 count
  // it stands for nearly 4 GB, because each unit takes two bytes, and that no longer fits a signed
  // 32-bit number.
  const std::string claim2GB = Le(0x7FFFFFFF, 4);
  const std::string minusOne = Le(0xFFFFFFFF, 4);
  // Doubled in 32 bits, this count wraps round to 0. A sign test made after turning units into
  // bytes would miss it, so the row checks that the count itself is rejected.
  const std::string int32Min = Le(0x80000000, 4);

  // A mismatch needs enough bytes to compare: "TPF" ends too early and is a read error, while the
  // short text "TP" takes four bytes with its tag and length and so fails as a wrong signature.
  const struct {
    const char* name;
    std::string bytes;
    Action action;
    const char* message;
  } cases[] = {
      {"empty stream, signature", "", signature, kRead},
      {"short stream, signature", "TPF", signature, kRead},
      {"other signature", "TPF1" + Begin(), signature, kFormat},
      {"lower-case signature", "tpf0", signature, kFormat},
      {"text in place of the signature", Short("TP"), signature, kFormat},
      {"empty stream, list begin", "", listBegin, kRead},
      {"integer in place of list begin", Int8(1), listBegin, kValue},
      {"list end in place of list begin", End(), listBegin, kValue},
      {"list begin in place of list end", Begin(), listEnd, kValue},
      {"empty stream, list end", "", listEnd, kRead},
      {"empty stream, end-of-list test", "", endOfList, kRead},
      {"empty stream, text", "", text, kRead},
      {"integer in place of text", Int8(1), text, kValue},
      {"extended in place of text", Ext(1.0), text, kValue},
      {"list begin in place of text", Begin(), text, kValue},
      {"unknown tag 07 in place of text", Tag(0x07) + Le(0, 4), text, kValue},
      {"unknown tag FF in place of text", Tag(0xFF), text, kValue},
      {"negative long-text length", Tag(0x0C) + minusOne + "abc", text, kValue},
      {"negative UTF-8 length", Tag(0x14) + int32Min + "abc", text, kValue},
      {"negative UTF-16 count", Tag(0x12) + minusOne + "abcd", text, kValue},
      {"smallest UTF-16 count", Tag(0x12) + int32Min + "abcd", text, kValue},
      {"short text longer than the stream", Tag(0x06) + Le(5, 1) + "abc", text, kRead},
      {"2 GB long text on a tiny stream", Tag(0x0C) + claim2GB + "abc", text, kRead},
      {"2 GB UTF-8 text on a tiny stream", Tag(0x14) + claim2GB + "abc", text, kRead},
      {"4 GB UTF-16 text on a tiny stream", Tag(0x12) + claim2GB + "abcd", text, kRead},
      {"length cut short", Tag(0x0C) + Le(3, 2), text, kRead},
      {"empty stream, integer", "", integer, kRead},
      {"text in place of integer", Short("5"), integer, kValue},
      {"extended in place of integer", Ext(5.0), integer, kValue},
      {"64-bit in place of integer", Int64(5), integer, kValue},
      {"list end in place of integer", End(), integer, kValue},
      {"empty stream, float", "", number, kRead},
      {"text in place of float", Short("1.5"), number, kValue},
      {"list begin in place of float", Begin(), number, kValue},
      {"unknown tag in place of float", Tag(0x11), number, kValue},
      {"extended cut short", Ext(1.0).substr(0, 9), number, kRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream(c.bytes);
    TReader reader(stream, kWindows1250);
    ExpectFailure([&] { c.action(reader); }, Fails::kRead, c.message);
  }
}

TEST(ReaderTest, HugeLengthFailsWithoutWaitingForBytesTheStreamLacks) {
  // Three megabytes of text behind a 2 GB length: the reader takes what there
  // is and fails at the end of the stream.
  const std::string stream(Sig() + Tag(0x0C) + Le(0x7FFFFFFF, 4) + std::string(3 << 20, 'x'));
  TReader reader(stream, kWindows1250);
  reader.ReadSignature();
  ExpectFailure([&] { reader.ReadString(); }, Fails::kRead, "Stream read error");
  // The offset is that of the text's tag, right behind the four signature bytes, although the
  // reader has gone through three megabytes since.
  EXPECT_EQ(reader.Offset(), 4u);
  EXPECT_STREQ(reader.Expected(), "text");
}

// Keeps a value's bytes together with the read that takes them, so a test can join the bytes into
// a file and replay the reads in the same order.
struct Part {
  std::string bytes;
  // What Expected must return if the stream ends inside this value.
  const char* expected;
  std::function<void(TReader&)> read;
};

// A small valid file holding every kind of value, each with the read that
// takes it.
std::vector<Part> EveryKindOfValue() {
  // The order matters: the signature comes first, and the two list begins are matched by the two
  // list ends at the bottom. Integers are placed under both integer and float reads, so the name
  // expected follows the read and not the tag.
  return {
      {Sig(), "signature", [](TReader& r) { r.ReadSignature(); }},
      {Begin(), "list begin", [](TReader& r) { r.ReadListBegin(); }},
      {Short("Jan"), "text", [](TReader& r) { EXPECT_EQ(r.ReadString(), "Jan"); }},
      {Long("Kowalski"), "text", [](TReader& r) { EXPECT_EQ(r.ReadString(), "Kowalski"); }},
      {Utf8("\xC5\x81\xC3\xB3"), "text", [](TReader& r) { EXPECT_EQ(r.ReadString(), "\xA3\xF3"); }},
      {Utf16({0x0141, u'a'}), "text",
       [](TReader& r) {
         EXPECT_EQ(r.ReadString(),
                   "\xA3"
                   "a");
       }},
      {Int8(-5), "integer", [](TReader& r) { EXPECT_EQ(r.ReadInteger(), -5); }},
      {Int16(1990), "integer", [](TReader& r) { EXPECT_EQ(r.ReadInteger(), 1990); }},
      {Int32(100000), "integer", [](TReader& r) { EXPECT_EQ(r.ReadInteger(), 100000); }},
      {Begin(), "list begin", [](TReader& r) { r.ReadListBegin(); }},
      {Ext(160.0), "float", [](TReader& r) { EXPECT_EQ(r.ReadFloat(), 160.0); }},
      {Int64(-7), "float", [](TReader& r) { EXPECT_EQ(r.ReadFloat(), -7.0); }},
      {Int16(300), "float", [](TReader& r) { EXPECT_EQ(r.ReadFloat(), 300.0); }},
      {End(), "list end",
       [](TReader& r) {
         // If the file is cut right before this tag, EndOfList is the call that fails, whereas a
         // cut before the last tag makes ReadListEnd fail. Both must report "list end".
         EXPECT_TRUE(r.EndOfList());
         r.ReadListEnd();
       }},
      {End(), "list end", [](TReader& r) { r.ReadListEnd(); }},
  };
}

TEST(ReaderTest, TruncationAtEveryLengthIsAReadErrorAtTheCutValue) {
  const std::vector<Part> parts = EveryKindOfValue();
  std::string file;
  // The offset at which each part begins, in the order of the parts, so it rises steadily and can
  // be searched for the part holding a cut.
  std::vector<size_t> starts;
  for (const Part& part : parts) {
    starts.push_back(file.size());
    file += part.bytes;
  }

  // The upper bound is included: the last round reads the whole file and proves that the parts are
  // valid when nothing is cut.
  for (size_t length = 0; length <= file.size(); ++length) {
    SCOPED_TRACE(length);
    const std::string stream(file.substr(0, length));
    TReader reader(stream, kWindows1250);
    auto readAll = [&] {
      for (const Part& part : parts) part.read(reader);
    };
    if (length == file.size()) {
      EXPECT_NO_THROW(readAll());
      // After a success the offset stays at the start of the last value read and does not move on
      // to the end of the file.
      EXPECT_EQ(reader.Offset(), starts.back());
      continue;
    }
    ExpectFailure(readAll, Fails::kRead, "Stream read error");
    // The value the cut falls into: the last one starting at or before it.
    size_t cut = 0;
    while (cut + 1 < starts.size() && starts[cut + 1] <= length) ++cut;
    // A cut on a boundary counts against the value that would have begun there. With 3 bytes the
    // signature at 0 fails; with 4 it is complete, and the list begin at 4 fails.
    EXPECT_EQ(reader.Offset(), starts[cut]);
    EXPECT_STREQ(reader.Expected(), parts[cut].expected);
  }
}

// Offsets count from the first byte of the stream and point to the tag of the failing value. In
// the second row that is 4 for the signature, 1 for the list begin, 5 for the text and 2 for the
// integer, so 12.
TEST(ReaderTest, OffsetAndExpectedNameTheValueThatFailed) {
  const struct {
    const char* name;
    std::string bytes;
    // Brings the reader to the value under test; these reads must succeed.
    std::function<void(TReader&)> readsBefore;
    std::function<void(TReader&)> failing;
    Fails kind;
    const char* message;
    uint64_t offset;
    const char* expected;
  } cases[] = {
      {"bad signature", "TPF9", [](TReader&) {}, [](TReader& r) { r.ReadSignature(); },
       Fails::kRead, "Invalid stream format", 0, "signature"},
      {"text where a float stands", Sig() + Begin() + Short("Jan") + Int8(5) + Short("x"),
       [](TReader& r) {
         r.ReadSignature();
         r.ReadListBegin();
         r.ReadString();
         r.ReadInteger();
       },
       [](TReader& r) { r.ReadFloat(); }, Fails::kRead, "Invalid property value", 12, "float"},
      {"extended too large", Sig() + Begin() + RawExt(0x8000000000000000, 0x7000),
       [](TReader& r) {
         r.ReadSignature();
         r.ReadListBegin();
       },
       [](TReader& r) { r.ReadFloat(); }, Fails::kOverflow, "Floating point overflow", 5, "float"},
      {"text cut short", Sig() + Begin() + Int8(1) + Tag(0x0C) + Le(100, 4) + "abc",
       [](TReader& r) {
         r.ReadSignature();
         r.ReadListBegin();
         r.ReadInteger();
       },
       [](TReader& r) { r.ReadString(); }, Fails::kRead, "Stream read error", 7, "text"},
      {"missing list end", Sig() + Begin() + Int8(1),
       [](TReader& r) {
         r.ReadSignature();
         r.ReadListBegin();
         r.ReadInteger();
       },
       [](TReader& r) { r.EndOfList(); }, Fails::kRead, "Stream read error", 7, "list end"},
      {"integer where a list begins", Sig() + Begin() + Short("TEmployee") + Int8(1),
       [](TReader& r) {
         r.ReadSignature();
         r.ReadListBegin();
         r.ReadString();
       },
       [](TReader& r) { r.ReadListBegin(); }, Fails::kRead, "Invalid property value", 16,
       "list begin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream(c.bytes);
    TReader reader(stream, kWindows1250);
    // Runs outside ExpectFailure, so an exception from one of these earlier reads fails the test
    // and cannot pass for the expected one.
    c.readsBefore(reader);
    ExpectFailure([&] { c.failing(reader); }, c.kind, c.message);
    EXPECT_EQ(reader.Offset(), c.offset);
    EXPECT_STREQ(reader.Expected(), c.expected);
  }
}

TEST(ReaderTest, OffsetFollowsEachValueAcrossBufferRefills) {
  // 50 000 two-byte integers run well past one buffer of the reader; the
  // offsets must still count from the start of the stream.
  std::string file = Sig() + Begin();
  // The cast wraps the counter into -128 to 127, so 200 is written as -56, and every integer takes
  // exactly two bytes, its tag and its value.
  for (int i = 0; i < 50'000; ++i) file += Int8(static_cast<int8_t>(i));
  file += Short("x");
  ASSERT_GT(file.size(), kFilerBufferSize);
  {
    TReader reader(file, kWindows1250);
    reader.ReadSignature();
    // Reading the signature does not move the offset to 4; it changes only when the next read
    // starts.
    EXPECT_EQ(reader.Offset(), 0u);
    EXPECT_STREQ(reader.Expected(), "signature");
    reader.ReadListBegin();
    EXPECT_EQ(reader.Offset(), 4u);
    for (int i = 0; i < 50'000; ++i) {
      ASSERT_EQ(reader.ReadInteger(), static_cast<int8_t>(i));
      // The first integer starts at 5, behind the signature and the list begin, and each later one
      // two bytes further on. An offset counted from the start of the current buffer would go
      // wrong after the first refill.
      ASSERT_EQ(reader.Offset(), 5u + 2u * static_cast<unsigned>(i));
    }
    // The closing text is met by an integer read on purpose. It starts at 5 + 2 * 50 000 = 100
    // 005, so this checks the offset of a failure far beyond the first buffer.
    ExpectFailure([&] { reader.ReadInteger(); }, Fails::kRead, "Invalid property value");
    EXPECT_EQ(reader.Offset(), 100'005u);
    EXPECT_STREQ(reader.Expected(), "integer");
  }
}

}  // namespace
