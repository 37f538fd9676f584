// Reads the tagged values of a register file from a stream it does not own.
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
// Texts come in the code page given: 0x06 and 0x0C as their bytes stand,
// 0x12 and 0x14 converted. A reader for another program's use (an export) may
// name the code page of the plain texts as well; their bytes of 0x80 and
// above are then converted from it.
//
// Failures: EReadError "Invalid stream format" for a bad signature, "Stream
// read error" when the stream ends early (also when a length runs past its
// end), "Invalid property value" for a tag that cannot stand where it is or a
// negative length; EOverflow "Floating point overflow" for an extended value
// beyond the range of a double. Never allocates more than the stream holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "register/Filer.h"

class TReader {
 public:
  // Neither the stream nor the code pages are owned. The reader takes
  // `bufferSize` bytes from the stream at a time (fewer for values read one
  // short stream at a time).
  explicit TReader(TStream& stream, const TCodePage& codePage = TCodePage::System(),
                   const TCodePage* plainTexts = nullptr, size_t bufferSize = kFilerBufferSize);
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

  // A text, taken and dropped (an entry's class name): ReadString without
  // the text it would build.
  void SkipString();

  // The values of an employee record read in one step. The texts lie in
  // the reader and stay valid until its next call; the stored ones are those
  // of ReadString(stored), empty where the code page holds the text exactly.
  struct TRecord {
    double hours;
    std::string_view first;
    std::string_view last;
    int32_t year;
    int32_t form;
    std::string_view storedFirst;
    std::string_view storedLast;
  };

  // The employee record at the reader's position in one step, when it has
  // the shape the writer gives it and lies whole in the buffer: list begin,
  // 0x05 with a value within the doubles, two texts of 0x06 or 0x14, two
  // integers, list end. Then it takes the record, gives its values as the
  // reads above would give them, leaves Offset() and Expected() at the list
  // end, and returns true. Otherwise it takes and gives nothing and returns
  // false, and the record is to be read value by value: that gives the same
  // values, or the failure of the damage at its offset. Throws only
  // std::bad_alloc.
  bool ReadRecordAtOnce(TRecord& record);

  // The number of bytes the stream holds after the values read so far, read
  // through to its end: after a whole register, what no load reads. Offset()
  // then names where they start, and Expected() is "end of file". Throws
  // EReadError "Stream read error" when the stream fails.
  uint64_t SkipToEnd();

  // Offset in the stream of the first byte of the value that the last call
  // read or was reading when it failed.
  uint64_t Offset() const { return offset_; }
  // What the last call read or expected: "signature", "list begin",
  // "list end", "text", "integer", "float" or "end of file".
  const char* Expected() const { return expected_; }

 private:
  // Records where the value about to be read starts and what it is.
  void Begin(const char* expected) {
    offset_ = consumed_ + pos_;
    expected_ = expected;
  }
  bool Refill();
  uint8_t ReadByte() {
    if (pos_ == end_ && !Refill()) Fail(kReadErrorMessage);
    return static_cast<uint8_t>(buffer_[pos_++]);
  }
  void ReadBytes(void* target, size_t count);
  // An unsigned little-endian value of kCount bytes.
  template <size_t kCount>
  uint64_t ReadLittleEndian() {
    unsigned char local[kCount];
    const unsigned char* bytes;
    if (end_ - pos_ >= kCount) {
      bytes = reinterpret_cast<const unsigned char*>(buffer_.data() + pos_);
      pos_ += kCount;
    } else {
      ReadBytes(local, kCount);
      bytes = local;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < kCount; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
  }
  int32_t ReadLength();
  bool ReadIntegerOf(uint8_t tag, int32_t& value);
  std::string ReadText(uint64_t length);
  // A 0x06 or 0x0C text of `length` bytes.
  std::string ReadPlain(uint64_t length);
  // A text of `length` bytes in another encoding, converted to the code page.
  std::string ReadConverted(uint64_t length,
                            std::string (TCodePage::*convert)(std::string_view) const);
  // The next `length` bytes: a view into the buffer when they lie there
  // whole, else gathered into `gathered`.
  std::string_view TakeText(uint64_t length, std::string& gathered);
  // The UTF-8 `utf8` in the code page; `stored` gets it when that is not exact.
  std::string Kept(std::string_view utf8, std::string& stored) const;
  [[noreturn]] static void Fail(const char* message);

  TStream& stream_;
  const TCodePage& codePage_;
  const TCodePage* plainTexts_;  // null: plain texts are in codePage_
  uint64_t offset_ = 0;
  const char* expected_ = "signature";
  std::string buffer_;     // [pos_, end_) are unread
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t consumed_ = 0;  // stream offset of buffer_[0]
  std::string converted_[2];  // the texts of the last record read in one step
};
