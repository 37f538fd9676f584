/*
 * Each test drives a TWriter with a few values and compares the bytes that reach an in-memory
 * stream with bytes spelled out by hand, so the file format itself is pinned down here. The tables
 * of cases mostly go through Written, which builds the stream and the writer, runs the calls and
 * flushes. Tests about buffering and failures keep the stream in their own hands instead, to look
 * at it before, during and after a flush. The order matters throughout: values wait in the
 * writer's buffer, and only an overflow of it or FlushBuffer passes them on.
 */
#include "register/Writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "register/Filer.h"
#include "register/Reader.h"
#include "support/FakeStreams.h"
#include "support/Matchers.h"

namespace {

// The code page of the C locale, in which the texts below are given.
const TCodePage& kWindows1250 = TCodePage::Windows1250();

// Bytes from hexadecimal pairs separated by blanks: Hex("03 80 00").
std::string Hex(std::string_view pairs) {
  // Blanks are skipped only between pairs, so each byte needs exactly two digits. The cast to char
  // keeps the bit pattern: "FF" parses as 255 and is stored as the byte 0xFF.
  std::string bytes;
  for (size_t i = 0; i < pairs.size();) {
    if (pairs[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<char>(std::stoi(std::string(pairs.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

// Everything a writer puts into a memory stream, flushed.
template <typename Write>
std::string Written(Write write, const TCodePage& codePage = kWindows1250) {
  // The stream is declared before the writer that refers to it, so it is destroyed after it.
  // Without the explicit flush the result would be empty, as destroying a writer drops what it
  // still buffers.
  TMemoryStream stream;
  TWriter writer(stream, codePage);
  write(writer);
  writer.FlushBuffer();
  return stream.Bytes;
}

#if defined(__linux__)
// A text of gigabytes that costs little memory: `size` bytes of address
// space in which each piece of 64 MiB shows the same memory, filled with
// `fill`; with no access at all when `fill` is 0, so that a read of it fails.
class THugeText {
 public:
  static constexpr size_t kPiece = size_t{64} << 20;

  // The size is rounded up to whole pieces, so that the last piece mapped below still ends inside
  // the reserved range. For example, 715,827,883 bytes become 11 pieces of 64 MiB.
  THugeText(size_t size, char fill) : size_((size + kPiece - 1) / kPiece * kPiece) {
    const int access = fill == 0 ? PROT_NONE : PROT_READ;
    base_ = mmap(nullptr, size_, access, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base_ == MAP_FAILED || fill == 0) return;
    const int piece = memfd_create("piece", 0);
    if (ftruncate(piece, kPiece) == 0) {
      // The fill goes through a shared mapping, so that it lands in the memory file itself and
      // shows in each later mapping of it.
      void* bytes = mmap(nullptr, kPiece, PROT_READ | PROT_WRITE, MAP_SHARED, piece, 0);
      std::memset(bytes, fill, kPiece);
      munmap(bytes, kPiece);
    }
    // MAP_FIXED puts each piece over the anonymous pages reserved above, so the range stays
    // contiguous and the destructor releases it with a single munmap.
    for (size_t at = 0; at < size_; at += kPiece) {
      mmap(static_cast<char*>(base_) + at, kPiece, PROT_READ, MAP_SHARED | MAP_FIXED, piece, 0);
    }
    // Mappings outlive the descriptor they were made from, so it can be closed here.
    close(piece);
  }
  THugeText(const THugeText&) = delete;
  THugeText& operator=(const THugeText&) = delete;
  ~THugeText() {
    if (base_ != MAP_FAILED) munmap(base_, size_);
  }

  // The view points into the mapping and must not outlive this object. The size must not exceed
  // the rounded size that was mapped.
  std::string_view View(size_t size) const {
    return std::string_view(static_cast<const char*>(base_), size);
  }

 private:
  size_t size_;
  void* base_ = MAP_FAILED;
};

TEST(WriterTest, TextsTheFileCanHoldAreThoseOfAtMostTwoGigabytesInTheirFileForm) {
  constexpr size_t kMax = std::numeric_limits<int32_t>::max();
  // The length alone settles it at both ends: the bytes are not read.
  THugeText unread(kMax + 1, 0);
  EXPECT_FALSE(TWriter::Fits(unread.View(kMax + 1), kWindows1250));
  // A code-page byte takes at most three bytes in UTF-8, and 3 * 715,827,882 is 2,147,483,646, one
  // below the limit. So this length fits whatever the bytes are.
  EXPECT_TRUE(TWriter::Fits(unread.View(kMax / 3), kWindows1250));
  EXPECT_TRUE(TWriter::Fits("", kWindows1250));
  // In between, the UTF-8 counts: 0x80, the euro sign, takes three bytes, so
  // that the UTF-8 of this text is just too long (kMax + 2 bytes).
  THugeText euros(kMax / 3 + 1, '\x80');
  EXPECT_FALSE(TWriter::Fits(euros.View(kMax / 3 + 1), kWindows1250));
}
#endif

TEST(WriterTest, SignatureAndListMarkers) {
  // A list carries no count and its end is the same single 00 at both depths, so only the pairing
  // of the calls keeps the nesting right.
  EXPECT_EQ(Written([](TWriter& w) {
              w.WriteSignature();
              w.WriteListBegin();
              w.WriteListBegin();
              w.WriteListEnd();
              w.WriteListEnd();
            }),
            Hex("54 50 46 30 01 01 00 00"));
}

TEST(WriterTest, IntegersTakeTheSmallestTag) {
  // The values sit on both sides of each change of tag. One byte holds -128 to 127, so 128 needs
  // tag 03: its single byte 80 would read back as -128. Wider values go low byte first: 1990 is
  // 0x07C6 and is written C6 07.
  const struct {
    int32_t value;
    std::string bytes;
  } cases[] = {
      {0, Hex("02 00")},
      {1, Hex("02 01")},
      {-1, Hex("02 FF")},
      {127, Hex("02 7F")},
      {-128, Hex("02 80")},
      {128, Hex("03 80 00")},
      {-129, Hex("03 7F FF")},
      {1990, Hex("03 C6 07")},
      {32767, Hex("03 FF 7F")},
      {-32768, Hex("03 00 80")},
      {32768, Hex("04 00 80 00 00")},
      {-32769, Hex("04 FF 7F FF FF")},
      {0x12345678, Hex("04 78 56 34 12")},
      {std::numeric_limits<int32_t>::max(), Hex("04 FF FF FF 7F")},
      {std::numeric_limits<int32_t>::min(), Hex("04 00 00 00 80")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Written([&](TWriter& w) { w.WriteInteger(c.value); }), c.bytes);
  }
}

TEST(WriterTest, TextsByLengthAndContent) {
  // 255 is the longest text whose length fits the single count byte of tag 06. One byte more moves
  // a plain text to tag 0C with a count of four bytes.
  const std::string a255(255, 'a');
  const std::string b256(256, 'b');
  const std::string long300 =
      std::string(299, 'x') + "\xB9";  // ends with a-ogonek, 301 UTF-8 bytes
  // A single byte from 0x80 up turns the whole text into UTF-8 under tag 14, which has a four-byte
  // count even for short texts. The count is that of the UTF-8, not of the given text: the 300
  // bytes of long300 become 301, or 0x12D, written 2D 01 00 00.
  const struct {
    const char* name;
    std::string text;
    std::string bytes;
  } cases[] = {
      {"empty", "", Hex("06 00")},
      {"short", "Jan", Hex("06 03 4A 61 6E")},
      {"control and DEL bytes stay plain", std::string("\0\x7F", 2), Hex("06 02 00 7F")},
      {"255 bytes", a255, Hex("06 FF") + a255},
      {"256 bytes", b256, Hex("0C 00 01 00 00") + b256},
      {"code-page text", "\xA3ukasz", Hex("14 07 00 00 00 C5 81 75 6B 61 73 7A")},
      {"one high byte", "\x80", Hex("14 03 00 00 00 E2 82 AC")},
      {"long code-page text", long300,
       Hex("14 2D 01 00 00") + std::string(299, 'x') + Hex("C4 85")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Written([&](TWriter& w) { w.WriteString(c.text); }), c.bytes);
  }
}

TEST(WriterTest, StoredUtf8TextsGoAsTheyStand) {
  // Whatever the code page: the UTF-8 as given, malformed bytes included;
  // a text all below 0x80 in the plain forms.
  const TCodePage latin2("ISO-8859-2");
  for (const TCodePage* codePage : {&kWindows1250, &TCodePage::Utf8(), &latin2}) {
    EXPECT_EQ(Written(
                  [](TWriter& w) {
                    // The literal is split because a hexadecimal escape takes as many digits as
                    // follow: without the break the "e" would become part of \xB1.
                    w.WriteUtf8String(
                        "Nu\xC3\xB1"
                        "ez");
                  },
                  *codePage),
              Hex("14 06 00 00 00") +
                  "Nu\xC3\xB1"
                  "ez");
    EXPECT_EQ(Written([](TWriter& w) { w.WriteUtf8String("A\xFF\xC5"); }, *codePage),
              Hex("14 03 00 00 00") + "A\xFF\xC5");
    EXPECT_EQ(Written([](TWriter& w) { w.WriteUtf8String("Jan"); }, *codePage),
              Hex("06 03") + "Jan");
    EXPECT_EQ(Written([](TWriter& w) { w.WriteUtf8String(std::string(256, 'x')); }, *codePage),
              Hex("0C 00 01 00 00") + std::string(256, 'x'));
  }
}

TEST(WriterTest, TheSameLettersGiveTheSameBytesInEveryCodePage) {
  // "Lukasz Zolc" with its Polish letters, as each code page holds it.
  const TCodePage latin2("ISO-8859-2");
  const std::string utf8 = "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87";
  const std::string bytes = Hex("14 10 00 00 00") + utf8;
  const struct {
    const char* name;
    const TCodePage& codePage;
    std::string text;
  } cases[] = {
      {"Windows-1250", kWindows1250, "\xA3ukasz \xAF\xF3\xB3\xE6"},
      {"UTF-8", TCodePage::Utf8(), utf8},
      {"ISO-8859-2", latin2, "\xA3ukasz \xAF\xF3\xB3\xE6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream;
    TWriter writer(stream, c.codePage);
    writer.WriteString(c.text);
    // A plain text right after the converted one shows that the tag is chosen anew for each text,
    // and that the next value starts directly behind the UTF-8.
    writer.WriteString("Jan");
    writer.FlushBuffer();
    EXPECT_EQ(stream.Bytes, bytes + Hex("06 03") + "Jan");
  }
}

TEST(WriterTest, Utf8CodePageTexts) {
  std::string ogonki;  // 128 times a with ogonek
  for (int i = 0; i < 128; ++i) ogonki += "\xC4\x85";
  // Valid sequences and stray bytes are told apart within one text: of C5 81 B3 C5 the first two
  // bytes stay, B3 becomes C5 82 and the final C5, which has no continuation, becomes C4 B9. The
  // last case has 128 letters but 256 bytes, and the count is of bytes.
  const struct {
    const char* name;
    std::string text;
    std::string bytes;
  } cases[] = {
      {"ASCII stays plain", "Jan", Hex("06 03 4A 61 6E")},
      {"beyond Windows-1250", "\xE4\xB8\xAD\xF0\x9F\x98\x80",
       Hex("14 07 00 00 00 E4 B8 AD F0 9F 98 80")},
      // Bytes that are no UTF-8 are Windows-1250 letters, written as today.
      {"Windows-1250 bytes", "\xA3ukasz", Hex("14 07 00 00 00 C5 81 75 6B 61 73 7A")},
      {"UTF-8 and stray bytes", "\xC5\x81\xB3\xC5", Hex("14 06 00 00 00 C5 81 C5 82 C4 B9")},
      {"256 bytes", ogonki, Hex("14 00 01 00 00") + ogonki},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream stream;
    TWriter writer(stream, TCodePage::Utf8());
    writer.WriteString(c.text);
    writer.FlushBuffer();
    EXPECT_EQ(stream.Bytes, c.bytes);
  }
}

TEST(WriterTest, EveryHighByteRoundTripsThroughReader) {
  std::vector<std::string> texts;
  // The counter is an int because an unsigned char would wrap from 0xFF to 0 and never end the
  // loop. Each byte is tried alone and three times in a row between plain letters.
  for (int b = 0x80; b <= 0xFF; ++b) {
    texts.push_back(std::string(1, static_cast<char>(b)));
    std::string text = "k";
    text.append(3, static_cast<char>(b));
    texts.push_back(text + 'z');
  }
  const std::string stream = Written([&](TWriter& w) {
    for (const auto& text : texts) w.WriteString(text);
  });
  // The reader must be given the code page used for writing, since the stream holds UTF-8 and the
  // comparison is with the original single bytes.
  TReader reader(stream, kWindows1250);
  for (const auto& text : texts) {
    SCOPED_TRACE(
        static_cast<int>(static_cast<unsigned char>(text.back() == 'z' ? text[1] : text[0])));
    EXPECT_EQ(reader.ReadString(), text);
  }
}

TEST(WriterTest, TextsStraddlingTheEndOfTheBufferArriveWhole) {
  // A text with Polish letters is started at each of the last few positions
  // of the writer's buffer, also where its letters' UTF-8 lands
  // exactly on the end; in each code page.
  const std::string utf8 = "\xC4\x85\xC4\x87\xC4\x99x\xC5\x82";
  const TCodePage latin2("ISO-8859-2");
  const struct {
    const TCodePage& codePage;
    std::string text;  // acex with Polish marks, then l-stroke
  } cases[] = {
      {kWindows1250, "\xB9\xE6\xEAx\xB3"},
      {TCodePage::Utf8(), utf8},
      {latin2, "\xB1\xE6\xEAx\xB3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.codePage.Kind()));
    // The text's form takes 14 bytes: tag, four count bytes and nine of UTF-8. From 16 bytes
    // before the end of the buffer it still fits whole, at 14 before it ends exactly on the
    // boundary, and later starts split it at each possible place.
    for (size_t before = kFilerBufferSize - 16; before <= kFilerBufferSize + 1; ++before) {
      SCOPED_TRACE(before);
      const std::string bytes = Written(
          [&](TWriter& writer) {
            // The filler is exactly `before` bytes long: each integer 0 takes two bytes (02 00),
            // and a list marker adds the odd one.
            if (before % 2 != 0) writer.WriteListBegin();
            for (size_t i = 0; i < before / 2; ++i) writer.WriteInteger(0);
            writer.WriteString(c.text);
            writer.WriteString("ok");
          },
          c.codePage);
      // The 5 is the tag and count of the long text, the 4 is the whole form of "ok". This has to
      // be an ASSERT, because substr below throws if the output is shorter than `before`.
      ASSERT_EQ(bytes.size(), before + 5 + utf8.size() + 4);
      EXPECT_EQ(bytes.substr(before), Hex("14 09 00 00 00") + utf8 + Hex("06 02") + "ok");
    }
  }
}

TEST(WriterTest, FloatsAsExtended) {
  const double inf = std::numeric_limits<double>::infinity();
  // After tag 05 come eight bytes of significand, low byte first and with its leading 1 stored,
  // then two bytes of sign and exponent with bias 16383. 160 is 1.25 * 2^7, so the significand
  // ends in A0 and the exponent is 16390, or 0x4006. Subnormal doubles become normal here: 2^-1074
  // gets the exponent 15309, or 0x3BCD. A NaN keeps its payload, moved up by 11 bits, so that 1
  // becomes 0x800.
  const struct {
    const char* name;
    double value;
    std::string bytes;
  } cases[] = {
      {"160", 160.0, Hex("05 00 00 00 00 00 00 00 A0 06 40")},
      {"170.5", 170.5, Hex("05 00 00 00 00 00 00 80 AA 06 40")},
      {"1", 1.0, Hex("05 00 00 00 00 00 00 00 80 FF 3F")},
      {"-1", -1.0, Hex("05 00 00 00 00 00 00 00 80 FF BF")},
      {"0.1", 0.1, Hex("05 00 D0 CC CC CC CC CC CC FB 3F")},
      {"+0", 0.0, Hex("05 00 00 00 00 00 00 00 00 00 00")},
      {"-0", -0.0, Hex("05 00 00 00 00 00 00 00 00 00 80")},
      {"smallest normal", std::numeric_limits<double>::min(),
       Hex("05 00 00 00 00 00 00 00 80 01 3C")},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min(),
       Hex("05 00 00 00 00 00 00 00 80 CD 3B")},
      {"largest subnormal", std::bit_cast<double>(uint64_t{0x000FFFFFFFFFFFFF}),
       Hex("05 00 F0 FF FF FF FF FF FF 00 3C")},
      {"negative subnormal 3 units", -3 * std::numeric_limits<double>::denorm_min(),
       Hex("05 00 00 00 00 00 00 00 C0 CE BB")},
      {"largest double", std::numeric_limits<double>::max(),
       Hex("05 00 F8 FF FF FF FF FF FF FE 43")},
      {"+inf", inf, Hex("05 00 00 00 00 00 00 00 80 FF 7F")},
      {"-inf", -inf, Hex("05 00 00 00 00 00 00 00 80 FF FF")},
      {"quiet NaN", std::bit_cast<double>(uint64_t{0x7FF8000000000000}),
       Hex("05 00 00 00 00 00 00 00 C0 FF 7F")},
      {"negative NaN with payload", std::bit_cast<double>(uint64_t{0xFFF8000000000001}),
       Hex("05 00 08 00 00 00 00 00 C0 FF FF")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing bytes rather than values tells -0 from +0 and lets NaNs be compared at all.
    EXPECT_EQ(Written([&](TWriter& w) { w.WriteFloat(c.value); }), c.bytes);
  }
}

TEST(WriterTest, NothingReachesTheStreamBeforeFlushAndNothingOnDestruction) {
  // The stream lives outside the block so that it can still be examined once the writer is gone.
  // Whoever uses a writer must flush it, or the buffered values are lost without an error.
  TMemoryStream stream;
  {
    TWriter writer(stream, kWindows1250);
    writer.WriteSignature();
    writer.WriteString("Jan");
    EXPECT_EQ(stream.Bytes, "");
  }
  EXPECT_EQ(stream.Bytes, "");
}

TEST(WriterTest, StreamTakingFewerBytesFailsTheFlush) {
  // Six bytes are waiting (TPF0 and 02 05) and the stream takes three. The short count alone must
  // raise the error, since this stream never throws; what it did take stays in it.
  TLimitedStream stream(3);
  TWriter writer(stream, kWindows1250);
  writer.WriteSignature();
  writer.WriteInteger(5);
  EXPECT_THROW_MSG(writer.FlushBuffer(), EWriteError, "Stream write error");
  EXPECT_EQ(stream.Bytes, "TPF");
}

TEST(WriterTest, StreamFillingUpWhileTheBufferOverflowsFailsTheWrite) {
  TLimitedStream stream(1000);
  TWriter writer(stream, kWindows1250);
  writer.WriteSignature();
  // No flush is called: the text is larger than the buffer, so WriteString itself has to pass
  // bytes on and meets the full stream. A caller must therefore expect EWriteError from any write,
  // not just from the flush.
  EXPECT_THROW_MSG(writer.WriteString(std::string(1 << 20, 'x')), EWriteError,
                   "Stream write error");
  EXPECT_EQ(stream.Bytes.size(), 1000u);
}

TEST(WriterTest, DestroyingAWriterOverAFullStreamIsQuiet) {
  TLimitedStream stream(0);
  {
    TWriter writer(stream, kWindows1250);
    writer.WriteString("Jan");
  }
  // Writes records even a call of which nothing is taken, so an empty list proves that the
  // destructor made no attempt at all, rather than hiding a failed one.
  EXPECT_TRUE(stream.Writes.empty());
}

TEST(WriterTest, ManyBuffersArriveIntactAndInOrder) {
  // Integers of odd sizes and a text longer than any buffer, so values
  // straddle buffer boundaries.
  const std::string big = [] {
    // The letters change from byte to byte, so that pieces arriving in the wrong order would show,
    // which a run of one letter would hide.
    std::string text(200'000, ' ');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
  }();
  // The expected bytes are put together without the writer, so an error in it cannot cancel itself
  // out.
  std::string expected = "TPF0" + Hex("01");
  for (int i = 0; i < 40'000; ++i) {
    const int value = 1000 + i;  // 1000..40999 would not fit 0x03 past 32767
    if (value <= 32767) {
      expected += {'\x03', static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    } else {
      // The values stay below 65536, so the upper two of the four bytes are zero: 32768 gives 04
      // 00 80 00 00.
      expected +=
          {'\x04', static_cast<char>(value & 0xFF), static_cast<char>(value >> 8), '\0', '\0'};
    }
  }
  std::string bigAnsi;
  std::string bigUtf8;
  for (int i = 0; i < 50'000; ++i) {
    bigAnsi +=
        "\xA3"
        "a";
    bigUtf8 +=
        "\xC5\x81"
        "a";
  }
  // The counts are 200,000 (0x30D40) for the plain text and 150,000 (0x249F0) for the UTF-8 of
  // 50,000 pairs, each pair taking three bytes. The last 00 of the final group is the list end,
  // not part of the float.
  expected += Hex("0C 40 0D 03 00") + big + Hex("14 F0 49 02 00") + bigUtf8 +
              Hex("05 00 00 00 00 00 00 00 A0 06 40 00");

  // The room is practically endless; this stream is used because it records the size of each
  // write.
  TLimitedStream stream(std::numeric_limits<size_t>::max() / 2);
  TWriter writer(stream, kWindows1250);
  writer.WriteSignature();
  writer.WriteListBegin();
  for (int i = 0; i < 40'000; ++i) writer.WriteInteger(1000 + i);
  writer.WriteString(big);
  writer.WriteString(bigAnsi);
  writer.WriteFloat(160.0);
  writer.WriteListEnd();
  const size_t beforeFlush = stream.Bytes.size();
  EXPECT_GE(stream.Writes.size(), 2u) << "full buffers go to the stream unasked";
  EXPECT_GT(beforeFlush, 0u);
  writer.FlushBuffer();
  EXPECT_EQ(stream.Bytes.size(), expected.size());
  // A plain truth check keeps a mismatch from printing both strings, close to half a megabyte
  // each.
  EXPECT_TRUE(stream.Bytes == expected);
  EXPECT_GT(stream.Bytes.size(), beforeFlush);
  for (const size_t count : stream.Writes) EXPECT_GE(count, 1u);
}

}  // namespace
