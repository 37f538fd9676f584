#include "register/Reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "register/Filer.h"
#include "register/Tags.h"

namespace {

// The 80-bit x87 value (64-bit significand with an explicit integer bit;
// sign and 15-bit exponent biased by 16383 in `word`) rounded to the nearest
// double, ties to even, in `value`. False for a finite value beyond the
// doubles, which is an overflow.
bool ExtendedToDouble(uint64_t significand, uint16_t word, double& value) {
  const uint64_t sign = static_cast<uint64_t>(word >> 15) << 63;
  const int exponent = word & 0x7FFF;
  constexpr uint64_t kFractionMask = (uint64_t{1} << 52) - 1;

  // What the writer gives for a normal double: the integer bit set, the
  // bits below the double's fraction clear, the exponent within the
  // double's. Its bits move over as they stand.
  constexpr int kBiasDifference = 16383 - 1023;
  if ((significand >> 63) != 0 && (significand & 0x7FF) == 0 && exponent > kBiasDifference &&
      exponent < kBiasDifference + 0x7FF) {
    value = std::bit_cast<double>(sign | (static_cast<uint64_t>(exponent - kBiasDifference) << 52) |
                                  ((significand >> 11) & kFractionMask));
    return true;
  }

  if (exponent == 0x7FFF) {
    // Infinity when the fraction below the integer bit is zero, else a NaN;
    // the NaN keeps the top of its payload and is made quiet.
    constexpr uint64_t kInfinity = uint64_t{0x7FF} << 52;
    if ((significand & ~(uint64_t{1} << 63)) == 0) {
      value = std::bit_cast<double>(sign | kInfinity);
      return true;
    }
    constexpr uint64_t kQuietBit = uint64_t{1} << 51;
    value =
        std::bit_cast<double>(sign | kInfinity | kQuietBit | ((significand >> 11) & kFractionMask));
    return true;
  }
  if (significand == 0) {
    value = std::bit_cast<double>(sign);
    return true;
  }

  // value = significand * 2^scale; denormals (exponent 0) share the scale of
  // exponent 1, and an unnormal (integer bit clear) is simply that product.
  const int scale = std::max(exponent, 1) - 16383 - 63;
  const int top = static_cast<int>(std::bit_width(significand)) - 1;
  const int unbiased = top + scale;  // value lies in [2^unbiased, 2^(unbiased+1))

  // Keep the bits at or above 2^lowest, where lowest is the weight of the
  // double's last significand bit: 2^(unbiased-52) for normal results, 2^-1074
  // for subnormal ones.
  const int lowest = std::max(unbiased - 52, -1074);
  const int shift = lowest - scale;  // bits of the significand to drop
  uint64_t kept;
  if (shift <= 0) {
    kept = significand << -shift;  // exact; fits in 53 bits
  } else if (shift > 64) {
    kept = 0;  // below half the smallest subnormal
  } else {
    const uint64_t dropped =
        shift == 64 ? significand : significand & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    kept = shift == 64 ? 0 : significand >> shift;
    if (dropped > half || (dropped == half && (kept & 1) != 0)) ++kept;
  }

  // `kept` counts units of 2^lowest. A subnormal (lowest -1074 and kept below
  // 2^52) is its own bit pattern, and so is the carry into the smallest
  // normal; otherwise rebuild from the exponent of `lowest`, with a carry out
  // of 53 bits moving up one binade.
  if (kept < (uint64_t{1} << 52)) {
    value = std::bit_cast<double>(sign | kept);
    return true;
  }
  int biased = lowest + 52 + 1023;
  if (kept == (uint64_t{1} << 53)) {
    kept >>= 1;
    ++biased;
  }
  if (biased >= 0x7FF) return false;
  value =
      std::bit_cast<double>(sign | (static_cast<uint64_t>(biased) << 52) | (kept & kFractionMask));
  return true;
}

// The unsigned little-endian value of the kCount bytes at `p`.
template <size_t kCount>
uint64_t LittleEndianAt(const unsigned char* p) {
  uint64_t value = 0;
  for (size_t i = 0; i < kCount; ++i) value |= static_cast<uint64_t>(p[i]) << (8 * i);
  return value;
}

// The steps of ReadRecordAtOnce over the bytes [p, end) of the buffer. Each
// takes a value of the shape it knows and moves `p` past it, or returns false
// and leaves the rest to the reads value by value.

// A text of 0x06 or 0x14 whose bytes lie whole before `end`.
inline bool TextAt(const unsigned char*& p, const unsigned char* end, uint8_t& tag,
                   std::string_view& bytes) {
  if (end - p < 2) return false;
  tag = p[0];
  size_t length;
  size_t head;
  if (tag == tags::kShortText) {
    length = p[1];
    head = 2;
  } else if (tag == tags::kUtf8Text && end - p >= 5) {
    // A negative length, taken unsigned, is never within the buffer.
    length = static_cast<uint32_t>(LittleEndianAt<4>(p + 1));
    head = 5;
  } else {
    return false;
  }
  if (static_cast<size_t>(end - p) - head < length) return false;
  bytes = std::string_view(reinterpret_cast<const char*>(p + head), length);
  p += head + length;
  return true;
}

// An integer of 0x02, 0x03 or 0x04.
inline bool IntegerAt(const unsigned char*& p, const unsigned char* end, int32_t& value) {
  if (p == end) return false;
  switch (p[0]) {
    case tags::kInt8:
      if (end - p < 2) return false;
      value = static_cast<int8_t>(p[1]);
      p += 2;
      return true;
    case tags::kInt16:
      if (end - p < 3) return false;
      value = static_cast<int16_t>(static_cast<uint16_t>(LittleEndianAt<2>(p + 1)));
      p += 3;
      return true;
    case tags::kInt32:
      if (end - p < 5) return false;
      value = static_cast<int32_t>(static_cast<uint32_t>(LittleEndianAt<4>(p + 1)));
      p += 5;
      return true;
    default: return false;
  }
}

}  // namespace

TReader::TReader(TStream& stream, const TCodePage& codePage, const TCodePage* plainTexts,
                 size_t bufferSize)
    : stream_(stream), codePage_(codePage), plainTexts_(plainTexts), buffer_(bufferSize, '\0') {}

void TReader::Fail(const char* message) { throw EReadError(message); }

bool TReader::Refill() {
  consumed_ += end_;
  pos_ = 0;
  end_ = 0;
  end_ = stream_.Read(buffer_.data(), buffer_.size());
  return end_ != 0;
}

void TReader::ReadBytes(void* target, size_t count) {
  auto* out = static_cast<char*>(target);
  while (count > 0) {
    if (pos_ == end_ && !Refill()) Fail(kReadErrorMessage);
    const size_t chunk = std::min(count, end_ - pos_);
    std::memcpy(out, buffer_.data() + pos_, chunk);
    pos_ += chunk;
    out += chunk;
    count -= chunk;
  }
}

int32_t TReader::ReadLength() {
  const auto length = static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian<4>()));
  if (length < 0) Fail(kInvalidValueMessage);
  return length;
}

std::string TReader::ReadText(uint64_t length) {
  if (end_ - pos_ >= length) {  // the usual case: the whole text is buffered
    std::string text(buffer_.data() + pos_, static_cast<size_t>(length));
    pos_ += static_cast<size_t>(length);
    return text;
  }
  // The result grows only with bytes the stream actually delivered, so a
  // damaged length cannot make it allocate what the file does not hold.
  std::string text;
  while (length > 0) {
    if (pos_ == end_ && !Refill()) Fail(kReadErrorMessage);
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length, end_ - pos_));
    text.append(buffer_.data() + pos_, chunk);
    pos_ += chunk;
    length -= chunk;
  }
  return text;
}

std::string TReader::ReadPlain(uint64_t length) {
  std::string text = ReadText(length);
  if (plainTexts_ == nullptr) return text;
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? text : codePage_.FromUtf8(plainTexts_->ToUtf8(text));
}

std::string_view TReader::TakeText(uint64_t length, std::string& gathered) {
  if (end_ - pos_ >= length) {
    const std::string_view text(buffer_.data() + pos_, static_cast<size_t>(length));
    pos_ += static_cast<size_t>(length);
    return text;
  }
  gathered = ReadText(length);
  return gathered;
}

std::string TReader::ReadConverted(uint64_t length,
                                   std::string (TCodePage::*convert)(std::string_view) const) {
  // Converted straight from the buffer when the text lies there whole;
  // otherwise gathered first.
  std::string gathered;
  return (codePage_.*convert)(TakeText(length, gathered));
}

std::string TReader::Kept(std::string_view utf8, std::string& stored) const {
  bool exact;
  std::string text = codePage_.FromUtf8(utf8, exact);
  if (!exact) stored.assign(utf8);
  return text;
}

void TReader::ReadSignature() {
  Begin("signature");
  char signature[4];
  ReadBytes(signature, sizeof signature);
  if (std::memcmp(signature, "TPF0", 4) != 0) Fail(kInvalidFormatMessage);
}

void TReader::ReadListBegin() {
  Begin("list begin");
  if (ReadByte() != tags::kListBegin) Fail(kInvalidValueMessage);
}

void TReader::ReadListEnd() {
  Begin("list end");
  if (ReadByte() != tags::kListEnd) Fail(kInvalidValueMessage);
}

bool TReader::EndOfList() {
  Begin("list end");
  if (pos_ == end_ && !Refill()) Fail(kReadErrorMessage);
  return static_cast<uint8_t>(buffer_[pos_]) == tags::kListEnd;
}

std::string TReader::ReadString() {
  Begin("text");
  switch (ReadByte()) {
    case tags::kShortText:
      return ReadPlain(ReadByte());
    case tags::kLongText:
      return ReadPlain(static_cast<uint64_t>(ReadLength()));
    case tags::kUtf8Text:
      return ReadConverted(static_cast<uint64_t>(ReadLength()), &TCodePage::FromUtf8);
    case tags::kUtf16Text:
      // Two bytes a unit, counted in 64 bits: 2 * INT32_MAX does not fit 32.
      return ReadConverted(2 * static_cast<uint64_t>(ReadLength()), &TCodePage::FromUtf16Le);
    default:
      Fail(kInvalidValueMessage);
  }
}

std::string TReader::ReadString(std::string& stored) {
  stored.clear();
  Begin("text");
  std::string gathered;
  switch (ReadByte()) {
    case tags::kShortText:
      return ReadPlain(ReadByte());
    case tags::kLongText:
      return ReadPlain(static_cast<uint64_t>(ReadLength()));
    case tags::kUtf8Text:
      return Kept(TakeText(static_cast<uint64_t>(ReadLength()), gathered), stored);
    case tags::kUtf16Text: {
      const std::string_view units = TakeText(2 * static_cast<uint64_t>(ReadLength()), gathered);
      return Kept(TCodePage::Utf8().FromUtf16Le(units), stored);
    }
    default:
      Fail(kInvalidValueMessage);
  }
}

// The value of an integer tag's bytes; false for any other tag.
bool TReader::ReadIntegerOf(uint8_t tag, int32_t& value) {
  switch (tag) {
    case tags::kInt8:
      value = static_cast<int8_t>(static_cast<uint8_t>(ReadLittleEndian<1>()));
      return true;
    case tags::kInt16:
      value = static_cast<int16_t>(static_cast<uint16_t>(ReadLittleEndian<2>()));
      return true;
    case tags::kInt32:
      value = static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian<4>()));
      return true;
    default:
      return false;
  }
}

int32_t TReader::ReadInteger() {
  Begin("integer");
  int32_t value;
  if (!ReadIntegerOf(ReadByte(), value)) Fail(kInvalidValueMessage);
  return value;
}

double TReader::ReadFloat() {
  Begin("float");
  const uint8_t tag = ReadByte();
  if (tag == tags::kExtended) {
    const uint64_t significand = ReadLittleEndian<8>();
    const auto word = static_cast<uint16_t>(ReadLittleEndian<2>());
    double value;
    if (!ExtendedToDouble(significand, word, value)) throw EOverflow(kOverflowMessage);
    return value;
  }
  if (tag == tags::kInt64) return static_cast<double>(static_cast<int64_t>(ReadLittleEndian<8>()));
  int32_t value;
  if (!ReadIntegerOf(tag, value)) Fail(kInvalidValueMessage);
  return value;
}

void TReader::SkipString() {
  if (end_ - pos_ >= 2 && static_cast<uint8_t>(buffer_[pos_]) == tags::kShortText &&
      end_ - pos_ - 2 >= static_cast<uint8_t>(buffer_[pos_ + 1])) {
    Begin("text");
    pos_ += 2 + static_cast<uint8_t>(buffer_[pos_ + 1]);
    return;
  }
  ReadString();
}

uint64_t TReader::SkipToEnd() {
  Begin("end of file");
  uint64_t rest = end_ - pos_;
  consumed_ += end_;
  pos_ = 0;
  end_ = 0;
  // Read in large pieces: what follows may be a whole other register.
  std::string piece(64 * 1024, '\0');
  for (;;) {
    const size_t n = stream_.Read(piece.data(), piece.size());
    if (n == 0) return rest;
    rest += n;
    consumed_ += n;
  }
}

bool TReader::ReadRecordAtOnce(TRecord& record) {
  if (plainTexts_ != nullptr) return false;  // an export's reader converts plain texts
  const auto* const start = reinterpret_cast<const unsigned char*>(buffer_.data());
  const unsigned char* p = start + pos_;
  const unsigned char* const end = start + end_;
  // List begin and the hours: 0x05 and ten bytes.
  constexpr size_t kHead = 1 + 1 + 10;
  if (static_cast<size_t>(end - p) < kHead || p[0] != tags::kListBegin || p[1] != tags::kExtended) {
    return false;
  }
  double hours;
  if (!ExtendedToDouble(LittleEndianAt<8>(p + 2), static_cast<uint16_t>(LittleEndianAt<2>(p + 10)),
                        hours)) {
    return false;
  }
  p += kHead;
  uint8_t firstTag, lastTag;
  std::string_view first, last;
  int32_t year, form;
  if (!TextAt(p, end, firstTag, first) || !TextAt(p, end, lastTag, last) ||
      !IntegerAt(p, end, year) || !IntegerAt(p, end, form) || p == end || *p != tags::kListEnd) {
    return false;
  }
  // The whole record is sound: take it. A 0x06 text is its bytes in the
  // buffer; a 0x14 text is converted, and stays in the buffer as stored
  // when the conversion is not exact.
  auto text = [this](uint8_t tag, std::string_view bytes, std::string& converted,
                     std::string_view& stored) {
    stored = {};
    if (tag == tags::kShortText) return bytes;
    bool exact;
    converted = codePage_.FromUtf8(bytes, exact);
    if (!exact) stored = bytes;
    return std::string_view(converted);
  };
  record.hours = hours;
  record.first = text(firstTag, first, converted_[0], record.storedFirst);
  record.last = text(lastTag, last, converted_[1], record.storedLast);
  record.year = year;
  record.form = form;
  pos_ = static_cast<size_t>(p - start);
  Begin("list end");
  ++pos_;
  return true;
}
