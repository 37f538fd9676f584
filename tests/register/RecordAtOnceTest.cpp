// The one-step path of an employee record (TReader::ReadRecordAtOnce)
// against the same record read value by value, by the same reader with the
// one step switched off: which records it takes, and that loads come out
// alike at every cut of a file, for every single-byte change, whatever the
// stream leaves in the buffer beyond what it gave, and across the buffer's
// refills. The records a save writes, wherever the writer's buffer fills.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/MemoryStream.h"
#include "register/Filer.h"
#include "register/PlikDanych.h"
#include "register/Reader.h"
#include "register/Writer.h"
#include "support/FakeStreams.h"
#include "support/TaggedBytes.h"
#include "support/ValueByValue.h"

namespace {

// ---- Builders of tagged values -------------------------------------------

const std::string kBegin = Tag(0x01);
// Closes whatever list is open at that point. The same byte ends a record, an entry and the whole
// file, so each builder below has to add exactly one for every kBegin it opens.
const std::string kEnd = Tag(0x00);
// The signature and the begin of the outer list. A file built on this head needs a final kEnd of
// its own after the last entry, as EveryShapeFile adds.
const std::string kHead = "TPF0" + kBegin;

// The arguments are values already tagged, not plain numbers and texts, so a caller can put a
// value of a wrong or unusual kind in any of the five places. The order is the one in which the
// reader takes them.
std::string Record(const std::string& hours, const std::string& first, const std::string& last,
                   const std::string& year, const std::string& form) {
  return kBegin + hours + first + last + year + form + kEnd;
}
// Takes any number of records joined end to end, because the entry's own kEnd marks where they
// stop. An empty string gives an entry without records.
std::string Entry(const std::string& records) {
  return kBegin + Short("TPracownik") + records + kEnd;
}

// The code pages of the texts: each kind.
struct CodePageCase {
  const char* name;
  // Only a reference is kept, so the code page must outlive the case.
  const TCodePage& codePage;
};

const std::vector<CodePageCase>& CodePages() {
  // Static because the cases below refer to it for the rest of the run, and declared before them
  // so that it exists when they are built.
  static const TCodePage latin2("ISO-8859-2");
  static const std::vector<CodePageCase> cases = {
      {"Windows-1250", TCodePage::Windows1250()},
      {"UTF-8", TCodePage::Utf8()},
      {"ISO-8859-2", latin2},
  };
  return cases;
}

// ---- Records of every shape ------------------------------------------------

struct Shape {
  const char* name;
  std::string bytes;
  bool wasAtOnce;     // in the writer's usual shape
  // Defaults to true, so only the shapes that must fail to read spell it out, as the second of
  // their two flags.
  bool sound = true;  // reads without a failure; then the one-step read takes it
};

// Every shape of an employee record: the writer's own, and each other form a
// value may come in, also values that fail to read.
std::vector<Shape> Shapes() {
  // The literal is split because a hex escape takes in every hex digit that follows: written in
  // one piece, \xB3 and the letter d would run together into a single escape. The other split
  // literals here are split for the same reason.
  const std::string polishUtf8 =
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA";
  // 255 is the largest length that one byte can hold, so these two names stand on either side of
  // the limit of a short text.
  const std::string name255(255, 'n');
  const std::string name256(256, 'm');
  // RawExt takes the mantissa and then the sign and exponent of an 80-bit float, whose exponent is
  // biased by 0x3FFF. For the largest double, 0x43FE - 0x3FFF = 1023, and the mantissa has its top
  // 53 bits set, just what a double holds. The overflowing hours set one bit more, which rounds up
  // to 2^1024, and so must fail. The subnormal has 0x3BCD - 0x3FFF = -1074, the smallest power of
  // two a double can represent.
  return {
      {"common", Record(Ext(160.0), Short("Jan"), Short("Kowalski"), Int16(2010), Int8(0)), true},
      {"empty texts", Record(Ext(0.5), Short(""), Short(""), Int8(0), Int8(1)), true},
      {"texts of 255 bytes", Record(Ext(1.0), Short(name255), Short(name255), Int8(5), Int8(1)),
       true},
      {"UTF-8 texts",
       Record(Ext(170.5), Utf8(polishUtf8),
              Utf8("\xC5\x82"
                   "a"),
              Int16(1999), Int8(1)),
       true},
      {"empty UTF-8 text", Record(Ext(2.0), Utf8(""), Short("x"), Int8(0), Int8(0)), true},
      {"malformed UTF-8",
       Record(Ext(3.0),
              Utf8("\xC5"
                   "A\xFF"),
              Utf8("\xE4\xB8\xAD"), Int8(0), Int8(0)),
       true},
      {"short text with high bytes",
       Record(Ext(4.0), Short("\xA3\xF3\xB3"), Short("x"), Int8(0), Int8(0)), true},
      {"32-bit integers",
       Record(Ext(5.0), Short("a"), Short("b"), Int32(-100000),
              Int32(std::numeric_limits<int32_t>::min())),
       true},
      {"wide forms of small integers",
       Record(Ext(6.0), Short("a"), Short("b"), Int32(7), Int16(-1)), true},
      {"form 256", Record(Ext(7.0), Short("a"), Short("b"), Int8(0), Int16(256)), true},
      {"negative hours", Record(Ext(-1.0), Short("a"), Short("b"), Int8(0), Int8(0)), true},
      {"largest double",
       Record(RawExt(0xFFFFFFFFFFFFF800, 0x43FE), Short("a"), Short("b"), Int8(0), Int8(0)), true},
      {"smallest normal",
       Record(RawExt(0x8000000000000000, 0x3C01), Short("a"), Short("b"), Int8(0), Int8(0)), true},
      {"zero", Record(RawExt(0, 0), Short("a"), Short("b"), Int8(0), Int8(0)), true},
      {"minus zero", Record(RawExt(0, 0x8000), Short("a"), Short("b"), Int8(0), Int8(0)), true},
      {"subnormal",
       Record(RawExt(0x8000000000000000, 0x3BCD), Short("a"), Short("b"), Int8(0), Int8(0)), true},
      {"rounded",
       Record(RawExt(0x8000000000000C00, 0x3FFF), Short("a"), Short("b"), Int8(0), Int8(0)), true},
      {"unnormal",
       Record(RawExt(0x4000000000000000, 0x3FFF), Short("a"), Short("b"), Int8(0), Int8(0)), true},
      {"infinity",
       Record(RawExt(0x8000000000000000, 0xFFFF), Short("a"), Short("b"), Int8(0), Int8(0)), true},
      {"NaN", Record(RawExt(0xC000000000000001, 0x7FFF), Short("a"), Short("b"), Int8(0), Int8(0)),
       true},
      {"hours as an 8-bit integer", Record(Int8(-96), Short("a"), Short("b"), Int8(0), Int8(0)),
       false},
      {"hours as a 16-bit integer", Record(Int16(160), Short("a"), Short("b"), Int8(0), Int8(0)),
       false},
      {"hours as a 32-bit integer",
       Record(Int32(-100000), Short("a"), Short("b"), Int8(0), Int8(0)), false},
      {"hours as a 64-bit integer",
       Record(Int64(int64_t{1} << 60), Short("a"), Short("b"), Int8(0), Int8(0)), false},
      {"long text", Record(Ext(8.0), Long("Jan"), Short("b"), Int8(0), Int8(0)), false},
      {"long text of 256 bytes", Record(Ext(8.0), Short("a"), Long(name256), Int8(0), Int8(0)),
       false},
      {"UTF-16 text", Record(Ext(9.0), Short("a"), Utf16(u"\u0141ukasz"), Int8(0), Int8(0)), false},
      {"UTF-8 text of 256 bytes", Record(Ext(10.0), Utf8(name256), Short("b"), Int8(0), Int8(0)),
       true},
      {"overflowing hours",
       Record(RawExt(0xFFFFFFFFFFFFFC00, 0x43FE), Short("a"), Short("b"), Int8(0), Int8(0)), false,
       false},
      {"negative UTF-8 length",
       Record(Ext(1.0), Tag(0x14) + Le(0xFFFFFFFF, 4), Short("b"), Int8(0), Int8(0)), false, false},
      {"text where the year stands", Record(Ext(1.0), Short("a"), Short("b"), Short("1"), Int8(0)),
       false, false},
      {"float where the form stands", Record(Ext(1.0), Short("a"), Short("b"), Int8(0), Ext(1.0)),
       false, false},
      {"integer where a text stands", Record(Ext(1.0), Int8(1), Short("b"), Int8(0), Int8(0)),
       false, false},
      {"a sixth value",
       kBegin + Ext(1.0) + Short("a") + Short("b") + Int8(0) + Int8(0) + Int8(0) + kEnd, false,
       false},
      {"four values", kBegin + Ext(1.0) + Short("a") + Short("b") + Int8(0) + kEnd, false, false},
      {"no list begin", Ext(1.0) + Short("a") + Short("b") + Int8(0) + Int8(0) + kEnd, false,
       false},
  };
}

// A sound register holding every shape that reads (the texts longer than
// 255 bytes left out, for the size), in entries of one, two and no records.
std::string EveryShapeFile() {
  // Starts with an entry that has no records, so that an empty inner list is also read before any
  // record has been.
  std::string file = kHead + Entry("");
  std::string records;
  int n = 0;
  for (const Shape& shape : Shapes()) {
    // The limit of 300 is on the bytes of the whole record. The tests below load this file once or
    // more for every position in it, so their time grows roughly with the square of its size.
    if (!shape.sound || shape.bytes.size() > 300) continue;
    records += shape.bytes;
    // Only kept shapes are counted. Every third one is held back and goes out with the next:
    // records 1 and 2 get an entry each, 3 waits and shares one with 4, 5 stands alone, and 6 is
    // joined with 7.
    if (++n % 3 != 0) {
      file += Entry(records);
      records.clear();
    }
  }
  // Writes whatever record is still held back, or an entry without records if none is, and then
  // closes the outer list that kHead opened.
  return file + Entry(records) + kEnd;
}

// Loads through WczytajListe, the program's own way of reading a list. Each call makes a new
// reader, so no buffered bytes carry over from one load to the next, but the stream is used up.
TLoadOutcome LoadAtOnce(TStream& stream, const CodePageCase& c) {
  TReader reader(stream, c.codePage);
  return LoadOutcome(reader, [](TReader& r, TListaPracownikow& l) { WczytajListe(r, l); });
}

// The reference for LoadAtOnce: the same kind of reader and the same way of gathering the outcome,
// with only the function that walks the list exchanged.
TLoadOutcome LoadByValue(TStream& stream, const CodePageCase& c) {
  TReader reader(stream, c.codePage);
  return LoadOutcome(reader, LoadValueByValue);
}

// Both loads of the same bytes, handed over `chunk` bytes a read.
void ExpectLoadsAlike(const std::string& bytes, size_t chunk, const CodePageCase& c) {
  // Each load needs its own stream, since the first would leave nothing for the second to read.
  TChunkedStream one(bytes, chunk);
  TChunkedStream other(bytes, chunk);
  const TLoadOutcome atOnce = LoadAtOnce(one, c);
  const TLoadOutcome byValue = LoadByValue(other, c);
  // Failures are compared as well as loaded data, so a damaged file must be refused in the same
  // way and at the same offset by both paths. A failed ASSERT only leaves this helper, which is
  // why callers check HasFatalFailure after it.
  ASSERT_EQ(atOnce, byValue) << "failure " << atOnce.failure << " / " << byValue.failure
                             << ", offset " << atOnce.offset << " / " << byValue.offset;
}

// ---- The reader ------------------------------------------------------------

TEST(ReadRecordAtOnce, TakesEverySoundRecordInTheBufferAndNothingElse) {
  for (const CodePageCase& c : CodePages()) {
    SCOPED_TRACE(c.name);
    for (const Shape& shape : Shapes()) {
      SCOPED_TRACE(shape.name);
      // The text in front is there to be read first, which brings the record into the buffer
      // before the one-step read is tried. The two list ends after it give EndOfList something to
      // find once the record is gone.
      const std::string bytes = Short("x") + shape.bytes + kEnd + kEnd;
      TMemoryStream stream(bytes);
      TReader reader(stream, c.codePage);
      reader.ReadString();
      // Filled with values that none of the shapes contains, so that a refused read which had
      // already stored a part of the record would show up below.
      TReader::TRecord record{-7, "old", "old", -7, -7, "old", "old"};
      const bool taken = reader.ReadRecordAtOnce(record);
      EXPECT_EQ(taken, shape.sound);

      TMemoryStream again(bytes);
      TReader byValue(again, c.codePage);
      byValue.ReadString();
      if (!taken) {
        // Offset tells where the value last looked at begins, not how far the reader has come:
        // after the leading text it is still 0, the start of that text. A refused record must
        // leave it there.
        EXPECT_EQ(reader.Offset(), 0u) << "nothing was taken";
        EXPECT_EQ(record.hours, -7);
        EXPECT_EQ(record.first, "old");
        EXPECT_EQ(record.last, "old");
        EXPECT_EQ(record.year, -7);
        EXPECT_EQ(record.form, -7);
        // What follows reads as from the start of the record.
        TPracownik a, b;
        // The refused reader goes on value by value and is compared with one that never tried the
        // one step. Had the attempt moved the position by even a byte, the two would fail
        // differently or at different offsets.
        const TLoadOutcome rest = LoadOutcome(
            reader, [&](TReader& r, TListaPracownikow&) { ReadRecordValueByValue(r, a); });
        const TLoadOutcome fresh = LoadOutcome(
            byValue, [&](TReader& r, TListaPracownikow&) { ReadRecordValueByValue(r, b); });
        EXPECT_EQ(rest, fresh);
        continue;
      }
      TPracownik expected;
      ReadRecordValueByValue(byValue, expected);
      // Compared as bits because == would not do: a NaN differs from itself, and minus zero equals
      // zero, so one case would fail for nothing and the other would hide a lost sign.
      EXPECT_EQ(std::bit_cast<uint64_t>(record.hours),
                std::bit_cast<uint64_t>(expected.IloscGodzin));
      EXPECT_EQ(record.first, expected.Dane->Imie);
      EXPECT_EQ(record.last, expected.Dane->Nazwisko);
      EXPECT_EQ(record.storedFirst, expected.Dane->ZapisaneImie());
      EXPECT_EQ(record.storedLast, expected.Dane->ZapisaneNazwisko());
      EXPECT_EQ(record.year, expected.Dane->RokZatrudnienia);
      // The record keeps the integer as it was read, while the employee keeps one byte of it. A
      // form of 256 is thus compared as 0, and -1 as 255.
      EXPECT_EQ(record.form & 0xFF, static_cast<int>(expected.Forma));
      EXPECT_EQ(reader.Offset(), byValue.Offset());
      EXPECT_STREQ(reader.Expected(), byValue.Expected());
      // This has to come before the next check: looking for the list end moves Offset on to the
      // byte after the record, so that it equals the leading text plus the whole shape.
      EXPECT_TRUE(reader.EndOfList()) << "the whole record was taken";
      EXPECT_EQ(reader.Offset(), Short("x").size() + shape.bytes.size());
    }
  }
}

TEST(ReadRecordAtOnce, LoadsAlikeAtEveryCutFedInPieces) {
  const std::string file = EveryShapeFile();
  for (const CodePageCase& c : CodePages()) {
    SCOPED_TRACE(c.name);
    // With pieces of 1 or 7 bytes every record is spread over several reads, as even the shortest
    // is longer than that. With the buffer's full size a read gives as much as the buffer can
    // take.
    for (const size_t chunk : {size_t{1}, size_t{7}, kFilerBufferSize}) {
      SCOPED_TRACE(chunk);
      // Runs from the empty file to the whole one, both included, so the uncut register is also
      // loaded.
      for (size_t cut = 0; cut <= file.size(); ++cut) {
        SCOPED_TRACE(cut);
        ExpectLoadsAlike(file.substr(0, cut), chunk, c);
        // Stops at the first cut that differs, as the traces already name the code page, the piece
        // size and the cut.
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(ReadRecordAtOnce, EverySingleByteChangeLoadsAlike) {
  // Each tag, and the bytes next to the value that stands there.
  const std::string file = EveryShapeFile();
  for (const CodePageCase& c : CodePages()) {
    // Leaves out code pages of the charset kind to keep the number of loads down; the test of the
    // cuts above does load the file with them.
    if (c.codePage.Kind() == TCodePage::TKind::kCharset) continue;
    SCOPED_TRACE(c.name);
    for (size_t position = 0; position < file.size(); ++position) {
      // Taken as unsigned so that the sums below wrap within a byte: 0xFF + 1 becomes 0x00, and
      // 0x00 - 1 becomes 0xFF. The casts are needed because the arithmetic is done in int, which a
      // braced list of bytes does not accept.
      const auto original = static_cast<uint8_t>(file[position]);
      // Changes by one matter most where the byte is a length: the text then ends a byte early or
      // late, and the next tag is looked for in the wrong place. A value may occur twice in the
      // list, which only repeats a load.
      std::vector<uint8_t> values = {0x0C,
                                     0x12,
                                     0x13,
                                     0x14,
                                     0x80,
                                     0xFF,
                                     static_cast<uint8_t>(original ^ 0x80),
                                     static_cast<uint8_t>(original + 1),
                                     static_cast<uint8_t>(original - 1)};
      for (uint8_t tag = 0x00; tag <= 0x06; ++tag) values.push_back(tag);
      for (const uint8_t value : values) {
        if (value == original) continue;
        // Converted to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << "byte " << position << " set to " << int{value});
        std::string changed = file;
        changed[position] = static_cast<char>(value);
        ExpectLoadsAlike(changed, kFilerBufferSize, c);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(ReadRecordAtOnce, NeverTakesWhatLiesInTheBufferPastTheStreamsBytes) {
  // Past every read the buffer holds list ends, or the rest of a sound
  // register: a reader that took them would load a cut file whole.
  const std::string file = EveryShapeFile();
  // The second poison is a sound record followed by the ends of its entry and of the file, so at a
  // cut between two records a reader running past the given bytes would find a perfectly regular
  // ending.
  const std::string poisons[] = {
      kEnd,
      Record(Ext(160.0), Short("Jan"), Short("Kowalski"), Int16(2010), Int8(0)) + kEnd + kEnd,
  };
  for (const CodePageCase& c : CodePages()) {
    if (c.codePage.Kind() == TCodePage::TKind::kCharset) continue;
    SCOPED_TRACE(c.name);
    for (const std::string& poison : poisons) {
      for (const size_t chunk : {size_t{13}, kFilerBufferSize}) {
        SCOPED_TRACE(chunk);
        for (size_t cut = 0; cut <= file.size(); ++cut) {
          SCOPED_TRACE(cut);
          const std::string bytes = file.substr(0, cut);
          TChunkedStream clean(bytes, chunk);
          // The expected outcome comes from a stream without poison, so it cannot itself be
          // affected by what lies past the bytes given.
          const TLoadOutcome expected = LoadByValue(clean, c);
          TPoisonedStream poisoned(bytes, chunk, poison);
          ASSERT_EQ(LoadAtOnce(poisoned, c), expected);
        }
      }
    }
  }
}

// ---- Random registers ------------------------------------------------------

// Employees mostly in the writer's usual shape, with now and then a long
// name, Polish letters, a wide integer or an unusual double.
void AddRandomEmployees(TListaPracownikow& lista, size_t count, std::mt19937_64& random,
                        const TCodePage& codePage) {
  // Gives 0 to n - 1, so n must not be 0. The generator belongs to the caller, who seeds it with a
  // constant, and the draws therefore repeat from run to run.
  auto below = [&](uint64_t n) { return random() % n; };
  const bool utf8 = codePage.Kind() == TCodePage::TKind::kUtf8;
  auto text = [&] {
    // One text in twenty may have up to 299 bytes, which passes the limit of a short text; the
    // others have at most 15. The length is a lower bound: a two-byte letter added at the last
    // place makes the text one byte longer.
    const size_t length = below(20) == 0 ? below(300) : below(16);
    std::string t;
    while (t.size() < length) {
      if (below(6) == 0) {
        t += utf8 ? "\xC5\x82" : "\xB3";  // l with stroke
      } else if (below(50) == 0) {
        t += static_cast<char>(0x80 + below(128));  // any high byte
      } else {
        t += static_cast<char>('a' + below(26));
      }
    }
    return t;
  };
  for (size_t i = 0; i < count; ++i) {
    // Whole and half hours from 0 to 250, which a double holds exactly. One in thirty is then
    // replaced by 64 random bits, which may be a NaN, an infinity or a subnormal.
    double hours = static_cast<double>(below(501)) / 2;
    if (below(30) == 0) hours = std::bit_cast<double>(random());
    int32_t year = 1960 + static_cast<int32_t>(below(70));
    if (below(30) == 0) year = static_cast<int32_t>(random());
    // Usually one of the first two forms, but one in forty may be any byte, including values that
    // have no name.
    const auto form = static_cast<TFormaZatrudnienia>(below(40) == 0 ? below(256) : below(2));
    lista.Add(std::make_unique<TPracownik>(std::make_unique<TDaneOPracwoniku>(text(), text(), year),
                                           hours, form));
  }
}

// A text given as before is written ahead of the list through the same writer, which moves the
// list to a later place in the buffer. The result is then no longer a register that loads from its
// start.
std::string Save(const TListaPracownikow& lista, const TCodePage& codePage,
                 const std::string& before = "") {
  TMemoryStream stream;
  TWriter writer(stream, codePage);
  if (!before.empty()) writer.WriteString(before);
  ZapiszListe(writer, lista);
  // The last bytes are still in the writer's buffer until this call, so Bytes must not be read
  // before it.
  writer.FlushBuffer();
  return stream.Bytes;
}

TEST(RecordAtOnce, RandomRegistersAcrossTheBufferRefills) {
  for (const CodePageCase& c : CodePages()) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 random(20261216);
    TListaPracownikow lista;
    AddRandomEmployees(lista, 3000, random, c.codePage);
    const std::string file = Save(lista, c.codePage);
    // Makes sure the file really needs several refills; if the records became smaller or the
    // buffer larger, the test would otherwise pass without testing them.
    ASSERT_GT(file.size(), 2 * kFilerBufferSize);
    // Shifting the whole file by one byte at a time puts each refill at every
    // offset of the records near it.
    TListaPracownikow shifted;
    // This extra first employee exists only for its name, whose length is set in the loop below to
    // move everything after it.
    shifted.Add(std::make_unique<TPracownik>(std::make_unique<TDaneOPracwoniku>("", "", 0), 1.0,
                                             fzUmowaOPrace));
    for (int32_t i = 0; i < lista.Count(); ++i) {
      const TPracownik& p = *lista.Items(i);
      // The employees are copied because a list owns its items, so the same one cannot stand in
      // both.
      shifted.Add(
          std::make_unique<TPracownik>(std::make_unique<TDaneOPracwoniku>(
                                           p.Dane->Imie, p.Dane->Nazwisko, p.Dane->RokZatrudnienia),
                                       p.IloscGodzin, p.Forma));
    }
    for (size_t shift = 0; shift < 64; ++shift) {
      SCOPED_TRACE(shift);
      shifted.Items(0)->Dane->Imie.assign(shift, 's');
      const std::string bytes = Save(shifted, c.codePage);
      ExpectLoadsAlike(bytes, kFilerBufferSize, c);
      ExpectLoadsAlike(bytes, 4093, c);
      if (HasFatalFailure()) return;
    }
  }
}

// ---- The writer --------------------------------------------------------------

TEST(WriteRecord, AnEmployeeIsWrittenAsItsValuesOneByOne) {
  const TCodePage eucJp("EUC-JP");
  // The years and forms lie around the limits of the integer sizes: 127 still fits a signed byte
  // and 128 does not, -129 is one below its range, and 32768 is one above that of 16 bits. The
  // stored forms pair a name containing question marks with the UTF-8 text it stands for.
  const struct {
    const char* name;
    double hours;
    std::string first, last;
    int32_t year, form;
    std::string storedFirst, storedLast;
  } cases[] = {
      {"common", 160.0, "Jan", "Kowalski", 2010, 0, "", ""},
      {"empty texts", 0.0, "", "", 0, 1, "", ""},
      {"texts of 255 bytes", 1.5, std::string(255, 'a'), std::string(255, 'b'), 127, 128, "", ""},
      {"a text of 256 bytes", 1.5, std::string(256, 'a'), "b", 0, 0, "", ""},
      {"texts of 1024 and 1025 bytes", 1.5, std::string(1024, 'a'), std::string(1025, 'b'), 0, 0,
       "", ""},
      {"a text of 100,000 bytes", 1.5, std::string(100'000, '\xB3'), "b", 0, 0, "", ""},
      {"Windows-1250 letters", 2.0, "\xA3ukasz", "Ma\xB3y", -129, 32768, "", ""},
      {"UTF-8 letters", 2.0, "\xC5\x81ukasz", "Ma\xC5\x82y", 0, 0, "", ""},
      {"malformed UTF-8", 2.0, "\xC5", "x", 0, 0, "", ""},
      {"255 high bytes", 2.0, std::string(255, '\x9A'), "x", 0, 0, "", ""},
      {"stored forms", 2.0, "Nu?ez", "?", 0, 0,
       "Nu\xC3\xB1"
       "ez",
       "\xE4\xB8\xAD"},
      {"a stored form", 2.0, "Nu?ez", "Kowalski", 0, 0,
       "Nu\xC3\xB1"
       "ez",
       ""},
      {"special doubles", -std::numeric_limits<double>::infinity(), "a", "b",
       std::numeric_limits<int32_t>::min(), 255, "", ""},
      {"NaN", std::bit_cast<double>(uint64_t{0x7FF0000000000001}), "a", "b", 0, 0, "", ""},
      {"subnormal", std::numeric_limits<double>::denorm_min(), "a", "b", 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const TCodePage* codePage : {&TCodePage::Windows1250(), &TCodePage::Utf8(), &eucJp}) {
      SCOPED_TRACE(static_cast<int>(codePage->Kind()));
      TPracownik pracownik(std::make_unique<TDaneOPracwoniku>(c.first, c.last, c.year), c.hours,
                           static_cast<TFormaZatrudnienia>(c.form));
      pracownik.Dane->ZachowajZapisane(c.storedFirst, c.storedLast);
      TMemoryStream record;
      TWriter writer(record, *codePage);
      pracownik.Zapisz(writer);
      writer.FlushBuffer();
      // The same values go through a second writer with single calls, in the order a record is
      // read. The bytes are compared rather than what they load as, so a different but equally
      // readable encoding also counts as a failure.
      TMemoryStream byValue;
      TWriter other(byValue, *codePage);
      other.WriteListBegin();
      other.WriteFloat(c.hours);
      other.WriteName(c.first, c.storedFirst);
      other.WriteName(c.last, c.storedLast);
      other.WriteInteger(c.year);
      other.WriteInteger(static_cast<uint8_t>(c.form));  // the form is one byte
      other.WriteListEnd();
      other.FlushBuffer();
      EXPECT_EQ(record.Bytes, byValue.Bytes);
    }
  }
}

TEST(WriteRecord, SavesAlikeWhereverTheBufferFills) {
  const TCodePage latin2("ISO-8859-2");
  for (const TCodePage* codePage : {&TCodePage::Windows1250(), &TCodePage::Utf8(), &latin2}) {
    SCOPED_TRACE(static_cast<int>(codePage->Kind()));
    std::mt19937_64 random(7);
    TListaPracownikow lista;
    AddRandomEmployees(lista, 40, random, *codePage);
    // Saved with nothing in front, this is what the register must look like at every position,
    // since the place of a buffer boundary may not show in the bytes.
    const std::string file = Save(lista, *codePage);
    // A long text first, so that the register starts at each of the last
    // positions of the writer's buffer.
    for (size_t before = kFilerBufferSize - 1200; before < kFilerBufferSize; ++before) {
      SCOPED_TRACE(before);
      // The text is shortened by its own header so that it fills exactly before bytes and the
      // register starts at that position. This counts on its being longer than 255 bytes, as a
      // shorter one would not take the five-byte header.
      const std::string text(before - 5, 'x');  // 0x0C and its length take five bytes
      TMemoryStream alone;
      TWriter writer(alone, *codePage);
      writer.WriteString(text);
      writer.FlushBuffer();
      // The text alone followed by the plain register must equal both written by one writer; a
      // byte lost or doubled when the buffer is emptied in mid-record would break this.
      ASSERT_EQ(Save(lista, *codePage, text), alone.Bytes + file);
    }
  }
}

}  // namespace
