/*
 * Decodes a data file one value at a time and reports what it held and how far the reading came.
 * ReferenceLoad walks the nested lists and Record takes one employee, both through a TValueReader
 * that owns the buffer and the position. Each value notes its start and its kind before its first
 * byte is read, so when a read throws, these two still describe the value that failed. An employee
 * joins the result only after its closing marker, so a failure leaves just the complete ones.
 */
#include "support/ReferenceReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "platform/Exception.h"
#include "register/Extended.h"

namespace {

struct TFailure {
  const char* klass;
  const char* message;
};

// Values one at a time from the stream, a piece of 64 KiB read at a time.
class TValueReader {
 public:
  TValueReader(TStream& stream, const TCodePage& codePage) : stream_(stream), codePage_(codePage) {}

  uint64_t offset = 0;
  const char* expected = "signature";

  // The sum stays right across a refill: with 65,536 bytes used up it is 0 + 65,536 before and
  // 65,536 + 0 after.
  void Begin(const char* what) {
    offset = consumed_ + pos_;
    expected = what;
  }
  uint8_t Byte() {
    if (pos_ == buffer_.size() && !Refill()) Fail("Stream read error");
    return static_cast<uint8_t>(buffer_[pos_++]);
  }
  // The byte stays unread, so the value that follows begins at the same offset.
  uint8_t Peek() {
    if (pos_ == buffer_.size() && !Refill()) Fail("Stream read error");
    return static_cast<uint8_t>(buffer_[pos_]);
  }
  uint64_t Little(int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= static_cast<uint64_t>(Byte()) << (8 * i);
    return value;
  }
  // The text grows only by bytes that have arrived, so a huge count in a short file ends in a read
  // error, not in a huge allocation. A count of 0 does not touch the stream.
  std::string Bytes(uint64_t count) {
    std::string bytes;
    while (count > 0) {
      if (pos_ == buffer_.size() && !Refill()) Fail("Stream read error");
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(count, buffer_.size() - pos_));
      bytes.append(buffer_, pos_, chunk);
      pos_ += chunk;
      count -= chunk;
    }
    return bytes;
  }

  void Signature() {
    Begin("signature");
    if (Bytes(4) != "TPF0") Fail("Invalid stream format");
  }
  void ListBegin() {
    Begin("list begin");
    if (Byte() != 0x01) Fail("Invalid property value");
  }
  void ListEnd() {
    Begin("list end");
    if (Byte() != 0x00) Fail("Invalid property value");
  }
  bool EndOfList() {
    Begin("list end");
    return Peek() == 0x00;
  }
  // The narrow signed casts extend the sign: 02 FF gives -1, and 03 7F FF gives 0xFF7F, which is
  // -129.
  int32_t IntegerAfter(uint8_t tag) {
    switch (tag) {
      case 0x02: return static_cast<int8_t>(Byte());
      case 0x03: return static_cast<int16_t>(static_cast<uint16_t>(Little(2)));
      case 0x04: return static_cast<int32_t>(static_cast<uint32_t>(Little(4)));
      default: Fail("Invalid property value");
    }
  }
  int32_t Integer() {
    Begin("integer");
    return IntegerAfter(Byte());
  }
  // Integers are accepted where a float is due, so 02 05 reads as 5.0. IntegerAfter does not call
  // Begin, so a failure there is still reported as an expected float.
  double Float() {
    Begin("float");
    const uint8_t tag = Byte();
    if (tag == 0x05) {
      const uint64_t significand = Little(8);
      const auto word = static_cast<uint16_t>(Little(2));
      double value;
      if (!ExtendedToDouble(significand, word, value)) {
        throw EOverflow("Floating point overflow");
      }
      return value;
    }
    if (tag == 0x13) return static_cast<double>(static_cast<int64_t>(Little(8)));
    return IntegerAfter(tag);
  }
  // A text in the code page, and its UTF-8 as stored where the code page
  // cannot hold it exactly.
  std::string Text(std::string& stored) {
    Begin("text");
    stored.clear();
    const uint8_t tag = Byte();
    if (tag == 0x06) return Bytes(Byte());
    if (tag != 0x0C && tag != 0x14 && tag != 0x12) Fail("Invalid property value");
    // A count with its top bit set turns negative and is refused before any of the text is read.
    const auto count = static_cast<int32_t>(static_cast<uint32_t>(Little(4)));
    if (count < 0) Fail("Invalid property value");
    // Tag 12 counts UTF-16 units of two bytes, so the product can pass 32 bits and is formed in
    // 64.
    std::string bytes = Bytes((tag == 0x12 ? 2 : 1) * static_cast<uint64_t>(count));
    if (tag == 0x0C) return bytes;
    std::string utf8 = tag == 0x12 ? TCodePage::Utf8().FromUtf16Le(bytes) : bytes;
    bool exact;
    std::string text = codePage_.FromUtf8(utf8, exact);
    if (!exact) stored = utf8;
    return text;
  }

  [[noreturn]] static void Fail(const char* message) { throw EReadError(message); }

 private:
  // Call this only when the buffer is used up, since its contents are overwritten. A short read is
  // fine; only a read of nothing means the end.
  bool Refill() {
    consumed_ += buffer_.size();
    buffer_.resize(64 * 1024);
    pos_ = 0;
    buffer_.resize(stream_.Read(buffer_.data(), buffer_.size()));
    return !buffer_.empty();
  }

  TStream& stream_;
  const TCodePage& codePage_;
  std::string buffer_;
  size_t pos_ = 0;
  uint64_t consumed_ = 0;
};

TPlainEmployee Record(TValueReader& reader) {
  reader.ListBegin();
  TPlainEmployee employee{};
  employee.hours = std::bit_cast<uint64_t>(reader.Float());
  employee.first = reader.Text(employee.storedFirst);
  employee.last = reader.Text(employee.storedLast);
  employee.year = reader.Integer();
  // Only the low byte counts: 256 gives 0 and -1 gives 255.
  employee.form = reader.Integer() & 0xFF;
  reader.ListEnd();
  return employee;
}

}  // namespace

TLoadOutcome ReferenceLoad(TStream& stream, const TCodePage& codePage) {
  TLoadOutcome outcome;
  TValueReader reader(stream, codePage);
  try {
    reader.Signature();
    reader.ListBegin();
    // Each entry of the outer list is a class name followed by its own list of employees. The name
    // is read to move past it, and its value is not checked.
    while (!reader.EndOfList()) {
      reader.ListBegin();
      std::string stored;
      reader.Text(stored);  // the class name
      while (!reader.EndOfList()) outcome.employees.push_back(Record(reader));
      reader.ListEnd();
    }
    reader.ListEnd();
  } catch (const Exception& e) {
    outcome.failure = std::string(e.ClassName()) + ": " + e.Message;
  }
  // The reader is declared outside the try block so that its position can be taken after a failure
  // too. After a full load it is that of the last list end.
  outcome.offset = reader.offset;
  outcome.expected = reader.expected;
  return outcome;
}
