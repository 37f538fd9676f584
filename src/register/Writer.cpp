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

// ---- The encoders: the one definition of each value's form in the file. Each
// writes at `out`, which has room for the most the form can take, and
// returns the end of what it wrote.

constexpr size_t kMostInteger = 1 + 4;
constexpr size_t kExtendedBytes = 1 + 10;
constexpr size_t kMostTextHead = 1 + 4;
// The texts that PutText takes: their most (MostText: head, three bytes of
// UTF-8 for each byte, the slack of the conversion) stays well within the
// buffer. A longer text is converted first and then copied (WriteTagged).
constexpr size_t kRoomyText = 1024;
constexpr size_t kUtf8PerByte = 3;
constexpr size_t MostText(size_t length) { return kMostTextHead + kUtf8PerByte * length + kSlack; }

void PutLittleEndian(char* out, uint64_t value, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>(value >> (8 * i));
}

// 0x02, 0x03 or 0x04: the smallest that holds the value (two's complement).
char* PutInteger(char* out, int32_t value) {
  uint8_t tag = tags::kInt32;
  size_t size = 4;
  if (value >= -128 && value <= 127) {
    tag = tags::kInt8;
    size = 1;
  } else if (value >= -32768 && value <= 32767) {
    tag = tags::kInt16;
    size = 2;
  }
  *out++ = static_cast<char>(tag);
  PutLittleEndian(out, static_cast<uint32_t>(value), size);
  return out + size;
}

// 0x05 and the 80-bit extended form of the double.
char* PutExtended(char* out, double value) {
  uint64_t significand;
  uint16_t word;
  ToExtended(value, significand, word);
  *out++ = static_cast<char>(tags::kExtended);
  PutLittleEndian(out, significand, 8);
  PutLittleEndian(out + 8, word, 2);
  return out + 10;
}

// A text's head: 0x06 len:uint8 (`length` at most 255), or 0x0C or 0x14
// len:int32.
char* PutTextHead(char* out, uint8_t tag, size_t length) {
  *out++ = static_cast<char>(tag);
  if (tag == tags::kShortText) {
    *out = static_cast<char>(length);
    return out + 1;
  }
  PutLittleEndian(out, static_cast<uint32_t>(length), 4);
  return out + 4;
}

// The tag of a text whose bytes are all below 0x80.
uint8_t PlainTag(size_t length) { return length <= 255 ? tags::kShortText : tags::kLongText; }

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

void TWriter::WriteSignature() { WriteBytes("TPF0", 4); }

void TWriter::WriteInteger(int32_t value) { Used(PutInteger(Room(kMostInteger), value)); }

void TWriter::WriteFloat(double value) { Used(PutExtended(Room(kExtendedBytes), value)); }

// The texts' forms: a text whose bytes are all below 0x80 as it stands
// (PlainTag), any other as 0x14 and its UTF-8, converted from the code page:
// Windows-1250 through the table, well-formed UTF-8 of a UTF-8 code page as
// it stands, anything else through TCodePage::ToUtf8.
char* TWriter::PutText(char* out, std::string_view text) const {
  const size_t head = text.size() <= 255 ? 2 : kMostTextHead;
  if (CopyAscii(out + head, text.data(), text.size())) {
    PutTextHead(out, PlainTag(text.size()), text.size());
    return out + head + text.size();
  }
  char* const bytes = out + kMostTextHead;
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
  PutTextHead(out, tags::kUtf8Text, static_cast<size_t>(end - bytes));
  return end;
}

void TWriter::WriteTagged(uint8_t tag, std::string_view bytes) {
  // A length the file cannot state is a write that cannot be done.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw EWriteError(kWriteErrorMessage);
  }
  Used(PutTextHead(Room(kMostTextHead), tag, bytes.size()));
  WriteBytes(bytes.data(), bytes.size());
}

void TWriter::WriteConverted(std::string_view text) {
  if (IsAscii(text)) {
    WriteTagged(PlainTag(text.size()), text);
    return;
  }
  switch (codePage_.Kind()) {
    case TCodePage::TKind::kWindows1250: {
      const uint64_t length = Windows1250Utf8Length(text);
      if (length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        throw EWriteError(kWriteErrorMessage);
      }
      std::string utf8(static_cast<size_t>(length) + kSlack, '\0');
      utf8.resize(static_cast<size_t>(PutWindows1250AsUtf8(utf8.data(), text) - utf8.data()));
      WriteTagged(tags::kUtf8Text, utf8);
      return;
    }
    case TCodePage::TKind::kUtf8:
      // Typed or loaded UTF-8 goes as it stands.
      if (TCodePage::WellFormedUtf8(text)) {
        WriteTagged(tags::kUtf8Text, text);
        return;
      }
      break;
    case TCodePage::TKind::kCharset:
      break;
  }
  WriteTagged(tags::kUtf8Text, codePage_.ToUtf8(text));
}

void TWriter::WriteString(std::string_view text) {
  if (text.size() <= kRoomyText) {  // a name: into the buffer at once
    char* const out = Room(MostText(text.size()));
    if (char* const end = PutText(out, text)) {
      Used(end);
      return;
    }
    Used(out);
  }
  WriteConverted(text);
}

void TWriter::WriteUtf8String(std::string_view utf8) {
  if (IsAscii(utf8)) {
    WriteString(utf8);
  } else {
    WriteTagged(tags::kUtf8Text, utf8);
  }
}

void TWriter::WriteName(std::string_view text, std::string_view stored) {
  if (stored.empty()) {
    WriteString(text);
  } else {
    WriteUtf8String(stored);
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
