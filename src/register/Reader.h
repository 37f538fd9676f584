// Reads the tagged values of a register file from its bytes in memory, which
// it does not own.
//
// File grammar (little-endian, two's complement):
//   file   := "TPF0" list
//   list   := 0x01 value* 0x00
//   value  := 0x02 int8 | 0x03 int16 | 0x04 int32 | 0x13 int64
//           | 0x05 extended(10 bytes: 64-bit significand, 16-bit sign+exponent)
//           | 0x06 len:uint8 bytes | 0x0C len:int32 bytes      (code-page text)
//           | 0x12 count:int32 utf16le[count] | 0x14 len:int32 utf8 bytes
// A register is a list of entries; an entry is a list holding the class name
// (a text) and any number of employee records, each a list of hours (float),
// first name, last name (texts), year and form (integers).
//
// As the writer writes it: an entry of 0x01, the class name 0x06 0x0A
// "TPracownik", one record and 0x00, the record's hours 0x05 with the ten
// bytes that TWriter makes of the double they stand for, each name 0x06 (at
// most 255 bytes, all below 0x80), 0x0C (more than 255, all below 0x80) or
// 0x14 holding a byte of 0x80 or more (such a text is saved as it is
// stored), the year in its smallest integer form, the form in its smallest
// form and from 0 to 255. A save copies such an entry as it stands (Kept).
//
// Texts come in the code page given: 0x06 and 0x0C as their bytes stand,
// 0x12 and 0x14 converted (with their UTF-8 as stored where the code page
// cannot hold them exactly).
//
// Each value's form is decoded by one function of its kind, over a cursor on
// the bytes (TBytes), for the load's one checking pass (PlikDanych.cpp) and
// for the reads of TReader alike.
//
// Failures: EReadError "Invalid stream format" for a bad signature, "Stream
// read error" when the bytes end early (also when a length runs past their
// end), "Invalid property value" for a tag that cannot stand where it is or a
// negative length; EOverflow "Floating point overflow" for an extended value
// beyond the range of a double. Nothing is allocated for a value before its
// bytes are there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "register/Tags.h"

namespace values {

// What a decoder made of the bytes at the cursor: a value, too few bytes, a
// tag that cannot stand there or a negative length, an extended value beyond
// the doubles.
enum class TStep : uint8_t { kValue, kShort, kInvalid, kOverflow };

// A cursor on bytes: [p, end) are still to be read.
struct TBytes {
  const unsigned char* p;
  const unsigned char* end;
  size_t Left() const { return static_cast<size_t>(end - p); }
};

TStep DecodeInteger(TBytes& in, int32_t& value);
// 0x05 rounded to the nearest double; also 0x13 and the integer tags.
// `kept`, when given, tells whether the value is as the writer writes it.
TStep DecodeFloat(TBytes& in, double& value, bool* kept = nullptr);
// A text's tag, and the bytes that follow its head (for 0x12 its UTF-16).
TStep DecodeText(TBytes& in, uint8_t& tag, std::string_view& bytes);

// The text of a text value's bytes in the code page, and its UTF-8 as stored
// where the code page cannot hold it exactly (`stored`, else empty). The
// results lie in `bytes` itself or in the rooms given.
void Convert(uint8_t tag, std::string_view bytes, const TCodePage& codePage, std::string& converted,
             std::string& utf8, std::string_view& text, std::string_view& stored);

// Whether a name's tag and bytes are as the writer writes them.
bool KeptName(uint8_t tag, std::string_view bytes);
// The smallest integer form of `value`, as the writer writes it: its tag.
uint8_t SmallestIntegerTag(int32_t value);

// The commonest entry as the writer writes it, matched byte by byte without
// the decoders: its hours a normal double or a zero (the others as the
// writer writes them take the general path). Its length when the `left`
// bytes at `p` begin with one, else 0 (also when they end first): the
// general path reads those.
size_t KeptPlainEntry(const unsigned char* p, size_t left);

// The values of an employee record, their texts still as stored.
struct TRecordValues {
  double hours;
  uint8_t firstTag, lastTag;
  std::string_view first, last;  // the texts' bytes
  int32_t year;
  int32_t form;
};

// One employee record (list begin .. list end) at the cursor. On a step
// other than kValue, `at` is where the value that failed begins and
// `expected` names it ("list begin", "float", "text", "integer", "list
// end"). `kept` tells whether the record is as the writer writes it.
TStep DecodeRecord(TBytes& in, TRecordValues& record, bool& kept, const unsigned char*& at,
                   const char*& expected);

}  // namespace values

class TReader {
 public:
  // The bytes are not owned; `offset` is where they stand in the file (what
  // Offset() counts from). The code page is not owned.
  TReader(std::string_view bytes, const TCodePage& codePage, uint64_t offset = 0);
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;

  void ReadSignature();
  void ReadListBegin();
  void ReadListEnd();
  // True when the next tag is 0x00; takes nothing.
  bool EndOfList();
  // 0x06, 0x0C: the bytes as they stand; 0x12, 0x14: converted to the code page.
  std::string ReadString();
  // The same; and for a 0x12 or 0x14 text that the code page cannot hold
  // exactly, its characters as the file holds them, in `stored`: the UTF-8
  // of 0x14 byte for byte, that of 0x12 with an unpaired surrogate or a stray
  // last byte as '?'. `stored` is empty for every other text.
  std::string ReadString(std::string& stored);
  // 0x02, 0x03, 0x04, sign-extended.
  int32_t ReadInteger();
  // 0x05 rounded to the nearest double; also 0x13 and the integer tags.
  double ReadFloat();
  // A text, taken and dropped (an entry's class name).
  void SkipString();

  // The values of an employee record, its texts converted as ReadString
  // converts them. The texts stay valid until the reader's next call.
  struct TRecord {
    double hours;
    std::string_view first;
    std::string_view last;
    int32_t year;
    int32_t form;
    std::string_view storedFirst;
    std::string_view storedLast;
  };
  // One employee record: list begin, the hours (as ReadFloat), the first and
  // the last name (as ReadString(stored)), the year and the form (as
  // ReadInteger), list end; Offset() and Expected() are left at the list
  // end, or at the value that failed.
  void ReadRecord(TRecord& record);

  // Offset of the first byte of the value that the last call read or was
  // reading when it failed.
  uint64_t Offset() const { return offset_; }
  // What the last call read or expected: "signature", "list begin",
  // "list end", "text", "integer", "float" or "end of file".
  const char* Expected() const { return expected_; }
  // Offset of the next byte to be read.
  uint64_t Position() const { return base_ + static_cast<uint64_t>(in_.p - start_); }

 private:
  void Begin(const char* expected) {
    offset_ = Position();
    expected_ = expected;
  }
  // Throws the failure of a step other than kValue.
  [[noreturn]] static void Raise(values::TStep step);
  static void Demand(values::TStep step) {
    if (step != values::TStep::kValue) Raise(step);
  }
  uint8_t ReadByte();

  const unsigned char* start_;
  values::TBytes in_;
  uint64_t base_;
  const TCodePage& codePage_;
  uint64_t offset_;
  const char* expected_ = "signature";
  // Where a record's or a text's converted texts are kept until the next call.
  std::string converted_[2], utf8_[2];
};
