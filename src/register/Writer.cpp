#include "register/Writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/CodePage.h"
#include "platform/Coding.h"
#include "platform/Exception.h"
#include "register/Extended.h"
#include "register/Filer.h"
#include "register/Tags.h"

namespace {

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
constexpr size_t MostText(size_t length) {
  return kMostTextHead + kUtf8PerByte * length + TCodePage::kPutUtf8Slack;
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
  DoubleToExtended(value, significand, word);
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

// CopyAscii for a `count` from sizeof(Word) to twice that: the first and
// the last word, which may overlap.
template <class Word>
bool CopyAsciiWords(char* out, const char* from, size_t count) {
  constexpr auto kHighBits = static_cast<Word>(0x8080808080808080u);
  Word head, tail;
  std::memcpy(&head, from, sizeof(Word));
  std::memcpy(&tail, from + count - sizeof(Word), sizeof(Word));
  std::memcpy(out, &head, sizeof(Word));
  std::memcpy(out + count - sizeof(Word), &tail, sizeof(Word));
  return ((head | tail) & kHighBits) == 0;
}

// Copies `count` bytes from `from` to `out` and tells whether every one is
// below 0x80. A name is short: a few words and a test instead of a call of
// memcpy and a loop.
bool CopyAscii(char* out, const char* from, size_t count) {
  if (count >= 8 && count <= 16) return CopyAsciiWords<uint64_t>(out, from, count);
  if (count >= 4 && count < 8) return CopyAsciiWords<uint32_t>(out, from, count);
  if (count < 4) {
    unsigned bits = 0;
    for (size_t i = 0; i < count; ++i) {
      out[i] = from[i];
      bits |= static_cast<unsigned char>(from[i]);
    }
    return (bits & 0x80) == 0;
  }
  std::memcpy(out, from, count);
  return TCodePage::IsAscii(std::string_view(from, count));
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
// (PlainTag), any other as 0x14 and its UTF-8, which the code page puts in
// place where it can (TCodePage::PutUtf8).
char* TWriter::PutText(char* out, std::string_view text) const {
  const size_t head = text.size() <= 255 ? 2 : kMostTextHead;
  if (CopyAscii(out + head, text.data(), text.size())) {
    PutTextHead(out, PlainTag(text.size()), text.size());
    return out + head + text.size();
  }
  char* const bytes = out + kMostTextHead;
  char* const end = codePage_.PutUtf8(bytes, text);
  if (end == nullptr) return nullptr;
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
  if (TCodePage::IsAscii(text)) {
    WriteTagged(PlainTag(text.size()), text);
    return;
  }
  // A text whose UTF-8 the file cannot state is refused before it is made.
  if (!Fits(text, codePage_)) throw EWriteError(kWriteErrorMessage);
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
  if (TCodePage::IsAscii(utf8)) {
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
  if (text.size() > kMaxLength) return false;
  return text.size() <= kMaxLength / kUtf8PerByte || TCodePage::IsAscii(text) ||
         codePage.Utf8Length(text) <= kMaxLength;
}
