#include "register/Writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "register/Filer.h"
#include "register/Tags.h"

namespace {

// Eight bytes at a time: no byte of the text has its top bit set.
bool IsAscii(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  uint64_t bits = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    bits |= word;
  }
  for (; n > 0; ++p, --n) bits |= static_cast<unsigned char>(*p);
  return (bits & 0x8080808080808080u) == 0;
}

struct Utf8Char {
  uint8_t size;
  char bytes[4];
};

// What a Utf8Char's four bytes may run past the character's own.
constexpr size_t kSlack = sizeof(Utf8Char::bytes) - 1;

// The UTF-8 of each Windows-1250 byte 0x80..0xFF, taken once from the code
// page so that writing a text converts it without building a temporary string.
const std::array<Utf8Char, 128>& HighByteUtf8() {
  static const std::array<Utf8Char, 128> table = [] {
    std::array<Utf8Char, 128> result{};
    for (size_t i = 0; i < result.size(); ++i) {
      const char byte = static_cast<char>(0x80 + i);
      const std::string utf8 = TCodePage::Windows1250().ToUtf8(std::string_view(&byte, 1));
      result[i].size = static_cast<uint8_t>(std::min(utf8.size(), sizeof result[i].bytes));
      std::memcpy(result[i].bytes, utf8.data(), result[i].size);
    }
    return result;
  }();
  return table;
}

// The length of the UTF-8 of a Windows-1250 text.
uint64_t Windows1250Utf8Length(std::string_view text) {
  const auto& highBytes = HighByteUtf8();
  uint64_t length = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    length += byte < 0x80 ? 1 : highBytes[byte - 0x80].size;
  }
  return length;
}

// The 80-bit x87 form of a double: a 64-bit significand with an explicit
// integer bit, and in `word` the sign and a 15-bit exponent biased by 16383.
void ToExtended(double value, uint64_t& significand, uint16_t& word) {
  const auto bits = std::bit_cast<uint64_t>(value);
  const uint16_t sign = (bits >> 63) != 0 ? 0x8000 : 0;
  const auto exponent = static_cast<uint16_t>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  constexpr uint64_t kIntegerBit = uint64_t{1} << 63;

  significand = 0;
  uint16_t extendedExponent = 0;
  if (exponent == 0x7FF) {  // infinities and NaNs
    extendedExponent = 0x7FFF;
    significand = kIntegerBit | (fraction << 11);
  } else if (exponent != 0) {  // normal
    extendedExponent = static_cast<uint16_t>(exponent + (16383 - 1023));
    significand = kIntegerBit | (fraction << 11);
  } else if (fraction != 0) {  // subnormal: normalise, the extended range holds it
    const int top = static_cast<int>(std::bit_width(fraction)) - 1;
    extendedExponent = static_cast<uint16_t>(top - 1074 + 16383);
    significand = fraction << (63 - top);
  }  // zero: significand and exponent stay 0
  word = sign | extendedExponent;
}

struct IntegerForm {
  uint8_t tag;
  uint8_t size;
};

// The smallest integer form that holds the value.
IntegerForm IntegerFormOf(int32_t value) {
  if (value >= -128 && value <= 127) return {tags::kInt8, 1};
  if (value >= -32768 && value <= 32767) return {tags::kInt16, 2};
  return {tags::kInt32, 4};
}

void PutLittleEndian(char* out, uint64_t value, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>(value >> (8 * i));
}

// The UTF-8 of the Windows-1250 text at `out`, which has room for its
// length and three bytes more: each table entry's four bytes are stored at
// once, and the next character writes over what is not its own. Returns
// the end of what was written.
char* PutWindows1250AsUtf8(char* out, std::string_view text) {
  const auto& highBytes = HighByteUtf8();
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      *out++ = c;
    } else {
      const Utf8Char& utf8 = highBytes[byte - 0x80];
      std::memcpy(out, utf8.bytes, sizeof utf8.bytes);
      out += utf8.size;
    }
  }
  return out;
}

// Copies `count` bytes from `from` to `out` and tells whether every one is
// below 0x80. A name is short: a few words and a test instead of a call of
// memcpy and a loop.
bool CopyAscii(char* out, const char* from, size_t count) {
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  if (count >= 8 && count <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + count - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + count - 8, &tail, 8);
    return ((head | tail) & kHighBits) == 0;
  }
  if (count >= 4 && count < 8) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + count - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + count - 4, &tail, 4);
    return ((head | tail) & kHighBits) == 0;
  }
  if (count < 4) {
    unsigned bits = 0;
    for (size_t i = 0; i < count; ++i) {
      out[i] = from[i];
      bits |= static_cast<unsigned char>(from[i]);
    }
    return (bits & 0x80) == 0;
  }
  std::memcpy(out, from, count);
  return IsAscii(std::string_view(from, count));
}

// A text of at most 255 bytes all below 0x80 in the short form at `out`,
// which has room for it: the end of what was written, or null for any other
// text.
char* PutShortAscii(char* out, std::string_view text) {
  if (!CopyAscii(out + 2, text.data(), text.size())) return nullptr;
  out[0] = static_cast<char>(tags::kShortText);
  out[1] = static_cast<char>(text.size());
  return out + 2 + text.size();
}

}  // namespace

TWriter::TWriter(TStream& stream, const TCodePage& codePage)
    : stream_(stream), codePage_(codePage), buffer_(kFilerBufferSize, '\0') {}

void TWriter::FlushBuffer() {
  if (used_ == 0) return;
  const size_t count = used_;
  // The bytes are gone either way: a failed write leaves nothing to retry.
  used_ = 0;
  if (stream_.Write(buffer_.data(), count) != count) {
    throw EWriteError(kWriteErrorMessage);
  }
}

void TWriter::WriteBytes(const void* bytes, size_t count) {
  const auto* source = static_cast<const char*>(bytes);
  while (count > 0) {
    if (used_ == buffer_.size()) FlushBuffer();
    const size_t chunk = std::min(count, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, source, chunk);
    used_ += chunk;
    source += chunk;
    count -= chunk;
  }
}

void TWriter::WriteLittleEndian(uint64_t value, size_t count) {
  char* out = Room(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>(value >> (8 * i));
}

void TWriter::WriteLength(size_t length) {
  WriteLittleEndian(static_cast<uint32_t>(length), 4);
}

void TWriter::WriteSignature() { WriteBytes("TPF0", 4); }

void TWriter::WriteInteger(int32_t value) {
  // Two's complement bit patterns; the cast to unsigned is well defined.
  const IntegerForm form = IntegerFormOf(value);
  WriteByte(form.tag);
  WriteLittleEndian(static_cast<uint32_t>(value), form.size);
}

void TWriter::WriteString(std::string_view text) {
  constexpr size_t kMaxLength = std::numeric_limits<int32_t>::max();
  if (text.size() <= 255 && buffer_.size() - used_ >= text.size() + 2) {  // the usual name
    char* const start = buffer_.data() + used_;
    if (char* const end = PutShortAscii(start, text)) {
      used_ += static_cast<size_t>(end - start);
      return;
    }
  }
  if (IsAscii(text)) {
    if (text.size() <= 255) {  // a name at the end of the buffer
      char* out = Room(text.size() + 2);
      out[0] = static_cast<char>(tags::kShortText);
      out[1] = static_cast<char>(text.size());
      std::memcpy(out + 2, text.data(), text.size());
      return;
    }
    // A length the file cannot state is a write that cannot be done.
    if (text.size() > kMaxLength) throw EWriteError(kWriteErrorMessage);
    WriteByte(tags::kLongText);
    WriteLength(text.size());
    WriteBytes(text.data(), text.size());
    return;
  }
  switch (codePage_.Kind()) {
    case TCodePage::TKind::kWindows1250:
      WriteWindows1250(text);
      return;
    case TCodePage::TKind::kUtf8:
      // Typed or loaded UTF-8 goes as it stands.
      if (TCodePage::WellFormedUtf8(text)) {
        WriteUtf8(text);
        return;
      }
      break;
    case TCodePage::TKind::kCharset:
      break;
  }
  WriteUtf8(codePage_.ToUtf8(text));
}

void TWriter::WriteUtf8String(std::string_view utf8) {
  if (IsAscii(utf8)) {
    WriteString(utf8);
  } else {
    WriteUtf8(utf8);
  }
}

bool TWriter::Fits(std::string_view text, const TCodePage& codePage) {
  constexpr size_t kMaxLength = std::numeric_limits<int32_t>::max();
  constexpr size_t kMostUtf8PerByte = 3;
  if (text.size() > kMaxLength) return false;
  if (text.size() <= kMaxLength / kMostUtf8PerByte || IsAscii(text)) return true;
  switch (codePage.Kind()) {
    case TCodePage::TKind::kWindows1250:
      return Windows1250Utf8Length(text) <= kMaxLength;
    case TCodePage::TKind::kUtf8:
      if (TCodePage::WellFormedUtf8(text)) return true;
      break;
    case TCodePage::TKind::kCharset:
      break;
  }
  return codePage.ToUtf8(text).size() <= kMaxLength;
}

void TWriter::WriteUtf8(std::string_view utf8) {
  constexpr size_t kMaxLength = std::numeric_limits<int32_t>::max();
  if (utf8.size() > kMaxLength) throw EWriteError(kWriteErrorMessage);
  WriteByte(tags::kUtf8Text);
  WriteLength(utf8.size());
  WriteBytes(utf8.data(), utf8.size());
}

void TWriter::WriteWindows1250(std::string_view text) {
  constexpr size_t kMaxLength = std::numeric_limits<int32_t>::max();
  // The UTF-8 of the Windows-1250 text, converted straight into the buffer.
  const auto& highBytes = HighByteUtf8();
  const uint64_t length = Windows1250Utf8Length(text);
  if (length > kMaxLength) throw EWriteError(kWriteErrorMessage);
  WriteByte(tags::kUtf8Text);
  WriteLength(static_cast<size_t>(length));
  if (buffer_.size() - used_ >= length + kSlack) {
    PutWindows1250AsUtf8(buffer_.data() + used_, text);
    used_ += static_cast<size_t>(length);
    return;
  }
  const char* run = text.data();  // start of the pending run of ASCII bytes
  for (const char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) continue;
    WriteBytes(run, static_cast<size_t>(&c - run));
    WriteBytes(highBytes[byte - 0x80].bytes, highBytes[byte - 0x80].size);
    run = &c + 1;
  }
  WriteBytes(run, static_cast<size_t>(text.data() + text.size() - run));
}

void TWriter::WriteFloat(double value) {
  uint64_t significand;
  uint16_t word;
  ToExtended(value, significand, word);
  WriteByte(tags::kExtended);
  WriteLittleEndian(significand, 8);
  WriteLittleEndian(word, 2);
}

bool TWriter::WriteRecordAtOnce(double hours, std::string_view first, std::string_view last,
                                int32_t year, int32_t form) {
  constexpr size_t kLongestShort = 255;  // the longest text of the short form
  if (first.size() > kLongestShort || last.size() > kLongestShort) return false;
  // The most the record can take: list begin; the hours; each text's tag
  // and length, up to three bytes of UTF-8 for each of its bytes, and the
  // slack of the conversion; the two integers; list end.
  constexpr size_t kUtf8PerByte = 3;
  const size_t most =
      1 + 11 + 2 * (5 + kSlack) + kUtf8PerByte * (first.size() + last.size()) + 5 + 5 + 1;
  if (buffer_.size() - used_ < most) return false;
  // Written past used_, which moves only when the whole record is there.
  char* const start = buffer_.data() + used_;
  char* out = start;
  *out++ = static_cast<char>(tags::kListBegin);
  uint64_t significand;
  uint16_t word;
  ToExtended(hours, significand, word);
  *out++ = static_cast<char>(tags::kExtended);
  PutLittleEndian(out, significand, 8);
  PutLittleEndian(out + 8, word, 2);
  out += 10;
  out = PutText(out, first);
  if (out == nullptr) return false;
  out = PutText(out, last);
  if (out == nullptr) return false;
  for (const int32_t value : {year, form}) {
    const IntegerForm integer = IntegerFormOf(value);
    *out++ = static_cast<char>(integer.tag);
    PutLittleEndian(out, static_cast<uint32_t>(value), integer.size);
    out += integer.size;
  }
  *out++ = static_cast<char>(tags::kListEnd);
  used_ += static_cast<size_t>(out - start);
  return true;
}

// A text of at most 255 bytes at `out` as WriteString writes it, where there
// is room for its tag, length and UTF-8: the end of what was written, or null
// for a text that needs more of the code page (a character set's conversion,
// the mending of malformed UTF-8).
char* TWriter::PutText(char* out, std::string_view text) const {
  if (char* const end = PutShortAscii(out, text)) return end;
  char* const bytes = out + 5;
  char* end;
  switch (codePage_.Kind()) {
    case TCodePage::TKind::kWindows1250: end = PutWindows1250AsUtf8(bytes, text); break;
    case TCodePage::TKind::kUtf8:
      if (!TCodePage::WellFormedUtf8(text)) return nullptr;
      std::memcpy(bytes, text.data(), text.size());
      end = bytes + text.size();
      break;
    default: return nullptr;
  }
  out[0] = static_cast<char>(tags::kUtf8Text);
  PutLittleEndian(out + 1, static_cast<uint32_t>(end - bytes), 4);
  return end;
}
