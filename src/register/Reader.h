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
// 0x12 and 0x14 converted (with their UTF-8 as stored where the code page
// cannot hold them exactly).
//
// Each value's form is decoded by one function of its kind (the decoders
// below), whether an employee record is read in one step from the buffer or
// value by value from the stream.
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
#include "platform/Hash.h"
#include "platform/Stream.h"
#include "register/Filer.h"

class TReader {
 public:
  // Neither the stream nor the code page is owned. The reader takes
  // `bufferSize` bytes from the stream at a time (fewer for values read one
  // short stream at a time).
  TReader(TStream& stream, const TCodePage& codePage, size_t bufferSize = kFilerBufferSize);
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

  // The values of an employee record. The texts stay valid until the
  // reader's next call; the stored ones are those of ReadString(stored),
  // empty where the code page holds the text exactly.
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
  // end. A record that lies whole in the buffer is read in one step
  // (ReadRecordAtOnce); any other is read value by value through the same
  // decoders, which gives the same values, or the failure of the damage at
  // its offset. Throws what the reads above throw.
  void ReadRecord(TRecord& record);
  // The one step alone: when a sound record lies whole in the buffer, takes
  // it, gives it as ReadRecord would and returns true. Otherwise takes and
  // gives nothing and returns false. Throws only std::bad_alloc.
  bool ReadRecordAtOnce(TRecord& record);
  // Whether ReadRecord tries the one step first (it does unless told not
  // to): with it off every record is read value by value, the reference
  // that the one step must match.
  void SetRecordsAtOnce(bool atOnce) { recordsAtOnce_ = atOnce; }

  // The number of bytes the stream holds after the values read so far, read
  // through to its end: after a whole register, what no load reads. Offset()
  // then names where they start, and Expected() is "end of file". Throws
  // EReadError "Stream read error" when the stream fails.
  uint64_t SkipToEnd();

  // Offset in the stream of the first byte of the value that the last call
  // read or was reading when it failed.
  uint64_t Offset() const { return offset_; }
  // Offset in the stream of the next byte to be read.
  uint64_t Position() const { return consumed_ + pos_; }

  // From the start on, every byte that the reader reads past goes into
  // `hash` (not owned): HashRead adds those up to Position(), and the bytes
  // read ahead stay out. Call it before the first read.
  void HashInto(THash& hash) { hash_ = &hash; }
  void HashRead();
  // What the last call read or expected: "signature", "list begin",
  // "list end", "text", "integer", "float" or "end of file".
  const char* Expected() const { return expected_; }

 private:
  // What a decoder made of the bytes before it: a value, too few bytes (in
  // the buffer alone), a tag that cannot stand there or a negative length,
  // an extended value beyond the doubles.
  enum class TStep : uint8_t { kValue, kShort, kInvalid, kOverflow };
  // Where a text's bytes and its conversions are kept until the next call.
  struct TTextRoom {
    std::string gathered;   // bytes that did not lie whole in the buffer
    std::string converted;  // the text in the code page
    std::string stored;     // the UTF-8 of a UTF-16 text
  };
  class TBuffered;
  class TStreamed;

  // The decoders: the one definition of each value's form in the file,
  // over either source of bytes (TBuffered: the buffer alone; TStreamed:
  // the stream, refilling the buffer and failing at its end).
  template <class In>
  static TStep DecodeIntegerAfter(In& in, uint8_t tag, int32_t& value);
  template <class In>
  static TStep DecodeInteger(In& in, int32_t& value);
  template <class In>
  static TStep DecodeFloat(In& in, double& value);
  template <class In>
  static TStep DecodeTextHead(In& in, uint8_t& tag, uint64_t& length);
  template <class In>
  TStep DecodeText(In& in, TTextRoom& room, std::string_view& text, std::string_view& stored);
  template <class In>
  TStep DecodeRecord(In& in, TRecord& record);
  // A text's value from its tag and bytes (ReadString(stored)).
  void Convert(uint8_t tag, std::string_view bytes, TTextRoom& room, std::string_view& text,
               std::string_view& stored) const;
  // Throws the failure of a step other than kValue (never kShort here).
  static void Raise(TStep step);
  // Raises the failure of a step that gave no value.
  static void Demand(TStep step) {
    if (step != TStep::kValue) Raise(step);
  }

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
  // The next `count` bytes (at most sizeof scratch_), from the buffer or
  // gathered into scratch_; valid until the next read.
  const unsigned char* Take(size_t count) {
    if (end_ - pos_ >= count) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.data() + pos_);
      pos_ += count;
      return bytes;
    }
    ReadBytes(scratch_, count);
    return scratch_;
  }
  // The next `length` bytes: a view into the buffer when they lie there
  // whole, else gathered into `gathered`, which grows only with bytes the
  // stream delivered, so that a damaged length allocates no more than the
  // file holds.
  std::string_view TakeText(uint64_t length, std::string& gathered);
  bool InBuffer(std::string_view text) const {
    const auto at = reinterpret_cast<uintptr_t>(text.data());
    const auto start = reinterpret_cast<uintptr_t>(buffer_.data());
    return at >= start && at - start < buffer_.size();
  }
  [[noreturn]] static void Fail(const char* message);

  TStream& stream_;
  const TCodePage& codePage_;
  uint64_t offset_ = 0;
  const char* expected_ = "signature";
  std::string buffer_;  // [pos_, end_) are unread
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t consumed_ = 0;  // stream offset of buffer_[0]
  bool recordsAtOnce_ = true;
  THash* hash_ = nullptr;  // takes the bytes read past, from buffer_[hashed_] on
  size_t hashed_ = 0;
  unsigned char scratch_[16];  // a value gathered across a refill
  TTextRoom rooms_[2];         // the texts of the last record or text read
};
