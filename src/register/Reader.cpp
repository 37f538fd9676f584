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
    const uint64_t dropped = shift == 64 ? significand : significand & ((uint64_t{1} << shift) - 1);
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

}  // namespace

// ---- The sources of bytes --------------------------------------------------

// The bytes [p, end) of the buffer alone: a value that runs past them is
// short, and nothing is taken from the reader until the caller says so.
class TReader::TBuffered {
 public:
  TBuffered(const char* p, const char* end)
      : p_(reinterpret_cast<const unsigned char*>(p)),
        end_(reinterpret_cast<const unsigned char*>(end)) {}
  void Begin(const char*) {}
  const unsigned char* Take(size_t count) {
    if (static_cast<size_t>(end_ - p_) < count) return nullptr;
    const unsigned char* bytes = p_;
    p_ += count;
    return bytes;
  }
  bool Text(uint64_t length, std::string&, std::string_view& bytes) {
    if (static_cast<uint64_t>(end_ - p_) < length) return false;
    bytes = std::string_view(reinterpret_cast<const char*>(p_), static_cast<size_t>(length));
    p_ += length;
    return true;
  }
  void Keep(TTextRoom&, std::string_view&, std::string_view&) {}
  const unsigned char* Position() const { return p_; }

 private:
  const unsigned char* p_;
  const unsigned char* end_;
};

// The reader's stream: the buffer is refilled as values need, the stream's
// end is EReadError "Stream read error", and no value is ever short.
class TReader::TStreamed {
 public:
  explicit TStreamed(TReader& reader) : reader_(reader) {}
  void Begin(const char* expected) { reader_.Begin(expected); }
  const unsigned char* Take(size_t count) { return reader_.Take(count); }
  bool Text(uint64_t length, std::string& gathered, std::string_view& bytes) {
    bytes = reader_.TakeText(length, gathered);
    return true;
  }
  // The views of a text that lie in the buffer, copied out of it: the next
  // value may refill it.
  void Keep(TTextRoom& room, std::string_view& text, std::string_view& stored) {
    if (reader_.InBuffer(text)) text = room.gathered.assign(text);
    if (reader_.InBuffer(stored)) stored = room.stored.assign(stored);
  }

 private:
  TReader& reader_;
};

// ---- The decoders ------------------------------------------------------------

// 0x02 int8 | 0x03 int16 | 0x04 int32, after the tag.
template <class In>
TReader::TStep TReader::DecodeIntegerAfter(In& in, uint8_t tag, int32_t& value) {
  const unsigned char* bytes;
  switch (tag) {
    case tags::kInt8:
      if ((bytes = in.Take(1)) == nullptr) return TStep::kShort;
      value = static_cast<int8_t>(bytes[0]);
      return TStep::kValue;
    case tags::kInt16:
      if ((bytes = in.Take(2)) == nullptr) return TStep::kShort;
      value = static_cast<int16_t>(static_cast<uint16_t>(LittleEndianAt<2>(bytes)));
      return TStep::kValue;
    case tags::kInt32:
      if ((bytes = in.Take(4)) == nullptr) return TStep::kShort;
      value = static_cast<int32_t>(static_cast<uint32_t>(LittleEndianAt<4>(bytes)));
      return TStep::kValue;
    default: return TStep::kInvalid;
  }
}

template <class In>
TReader::TStep TReader::DecodeInteger(In& in, int32_t& value) {
  const unsigned char* tag = in.Take(1);
  return tag == nullptr ? TStep::kShort : DecodeIntegerAfter(in, *tag, value);
}

// 0x05 extended | 0x13 int64 | an integer.
template <class In>
TReader::TStep TReader::DecodeFloat(In& in, double& value) {
  const unsigned char* tag = in.Take(1);
  if (tag == nullptr) return TStep::kShort;
  const unsigned char* bytes;
  switch (*tag) {
    case tags::kExtended:
      if ((bytes = in.Take(10)) == nullptr) return TStep::kShort;
      return ExtendedToDouble(LittleEndianAt<8>(bytes),
                              static_cast<uint16_t>(LittleEndianAt<2>(bytes + 8)), value)
                 ? TStep::kValue
                 : TStep::kOverflow;
    case tags::kInt64:
      if ((bytes = in.Take(8)) == nullptr) return TStep::kShort;
      value = static_cast<double>(static_cast<int64_t>(LittleEndianAt<8>(bytes)));
      return TStep::kValue;
    default: {
      int32_t integer;
      const TStep step = DecodeIntegerAfter(in, *tag, integer);
      value = integer;
      return step;
    }
  }
}

// 0x06 len:uint8 | 0x0C len:int32 | 0x14 len:int32 | 0x12 count:int32 (two
// bytes a unit, counted in 64 bits: 2 * INT32_MAX does not fit 32); the
// length of the bytes that follow.
template <class In>
TReader::TStep TReader::DecodeTextHead(In& in, uint8_t& tag, uint64_t& length) {
  const unsigned char* bytes = in.Take(1);
  if (bytes == nullptr) return TStep::kShort;
  tag = *bytes;
  if (tag == tags::kShortText) {
    if ((bytes = in.Take(1)) == nullptr) return TStep::kShort;
    length = bytes[0];
    return TStep::kValue;
  }
  if (tag != tags::kLongText && tag != tags::kUtf8Text && tag != tags::kUtf16Text) {
    return TStep::kInvalid;
  }
  if ((bytes = in.Take(4)) == nullptr) return TStep::kShort;
  const auto count = static_cast<int32_t>(static_cast<uint32_t>(LittleEndianAt<4>(bytes)));
  if (count < 0) return TStep::kInvalid;
  length = (tag == tags::kUtf16Text ? 2 : 1) * static_cast<uint64_t>(count);
  return TStep::kValue;
}

template <class In>
TReader::TStep TReader::DecodeText(In& in, TTextRoom& room, std::string_view& text,
                                   std::string_view& stored) {
  uint8_t tag;
  uint64_t length;
  const TStep step = DecodeTextHead(in, tag, length);
  if (step != TStep::kValue) return step;
  std::string_view bytes;
  if (!in.Text(length, room.gathered, bytes)) return TStep::kShort;
  Convert(tag, bytes, room, text, stored);
  in.Keep(room, text, stored);
  return TStep::kValue;
}

// Texts come in the code page given: 0x06 and 0x0C as their bytes stand,
// 0x12 and 0x14 converted, with their UTF-8 kept as stored when the code page
// cannot hold them exactly.
void TReader::Convert(uint8_t tag, std::string_view bytes, TTextRoom& room, std::string_view& text,
                      std::string_view& stored) const {
  stored = {};
  if (tag == tags::kShortText || tag == tags::kLongText) {
    text = bytes;
    return;
  }
  std::string_view utf8 = bytes;
  if (tag == tags::kUtf16Text) utf8 = room.stored = TCodePage::Utf8().FromUtf16Le(bytes);
  if (codePage_.Kind() == TCodePage::TKind::kUtf8 && TCodePage::WellFormedUtf8(utf8)) {
    text = utf8;  // what FromUtf8 would copy: exact
    return;
  }
  bool exact;
  text = room.converted = codePage_.FromUtf8(utf8, exact);
  if (!exact) stored = utf8;
}

// The record's shape, value by value.
template <class In>
TReader::TStep TReader::DecodeRecord(In& in, TRecord& record) {
  in.Begin("list begin");
  const unsigned char* bytes = in.Take(1);
  if (bytes == nullptr) return TStep::kShort;
  if (*bytes != tags::kListBegin) return TStep::kInvalid;
  in.Begin("float");
  TStep step = DecodeFloat(in, record.hours);
  if (step != TStep::kValue) return step;
  in.Begin("text");
  step = DecodeText(in, rooms_[0], record.first, record.storedFirst);
  if (step != TStep::kValue) return step;
  in.Begin("text");
  step = DecodeText(in, rooms_[1], record.last, record.storedLast);
  if (step != TStep::kValue) return step;
  in.Begin("integer");
  step = DecodeInteger(in, record.year);
  if (step != TStep::kValue) return step;
  in.Begin("integer");
  step = DecodeInteger(in, record.form);
  if (step != TStep::kValue) return step;
  in.Begin("list end");
  if ((bytes = in.Take(1)) == nullptr) return TStep::kShort;
  return *bytes == tags::kListEnd ? TStep::kValue : TStep::kInvalid;
}

// ---- The reader --------------------------------------------------------------

TReader::TReader(TStream& stream, const TCodePage& codePage, size_t bufferSize)
    : stream_(stream), codePage_(codePage), buffer_(bufferSize, '\0') {}

void TReader::Fail(const char* message) { throw EReadError(message); }

void TReader::Raise(TStep step) {
  if (step == TStep::kOverflow) throw EOverflow(kOverflowMessage);
  Fail(kInvalidValueMessage);
}

bool TReader::Refill() {
  if (hash_ != nullptr) hash_->Update(buffer_.data() + hashed_, end_ - hashed_);
  hashed_ = 0;
  consumed_ += end_;
  pos_ = 0;
  end_ = 0;
  end_ = stream_.Read(buffer_.data(), buffer_.size());
  return end_ != 0;
}

void TReader::HashRead() {
  if (hash_ == nullptr) return;
  hash_->Update(buffer_.data() + hashed_, pos_ - hashed_);
  hashed_ = pos_;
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

std::string_view TReader::TakeText(uint64_t length, std::string& gathered) {
  if (end_ - pos_ >= length) {  // the usual case: the whole text is buffered
    const std::string_view text(buffer_.data() + pos_, static_cast<size_t>(length));
    pos_ += static_cast<size_t>(length);
    return text;
  }
  gathered.clear();
  while (length > 0) {
    if (pos_ == end_ && !Refill()) Fail(kReadErrorMessage);
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length, end_ - pos_));
    gathered.append(buffer_.data() + pos_, chunk);
    pos_ += chunk;
    length -= chunk;
  }
  return gathered;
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
  std::string stored;
  return ReadString(stored);
}

std::string TReader::ReadString(std::string& stored) {
  TStreamed in(*this);
  in.Begin("text");
  std::string_view text, storedView;
  Demand(DecodeText(in, rooms_[0], text, storedView));
  stored.assign(storedView);
  return std::string(text);
}

int32_t TReader::ReadInteger() {
  int32_t value;
  TStreamed in(*this);
  in.Begin("integer");
  Demand(DecodeInteger(in, value));
  return value;
}

double TReader::ReadFloat() {
  double value;
  TStreamed in(*this);
  in.Begin("float");
  Demand(DecodeFloat(in, value));
  return value;
}

void TReader::SkipString() {
  TBuffered in(buffer_.data() + pos_, buffer_.data() + end_);
  uint8_t tag;
  uint64_t length;
  std::string_view bytes;
  if (DecodeTextHead(in, tag, length) == TStep::kValue &&
      in.Text(length, rooms_[0].gathered, bytes)) {
    Begin("text");
    pos_ = static_cast<size_t>(reinterpret_cast<const char*>(in.Position()) - buffer_.data());
    return;
  }
  ReadString();
}

uint64_t TReader::SkipToEnd() {
  Begin("end of file");
  hash_ = nullptr;  // what follows the register is none of it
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
  TBuffered in(buffer_.data() + pos_, buffer_.data() + end_);
  TRecord taken;
  if (DecodeRecord(in, taken) != TStep::kValue) return false;
  record = taken;
  // Offset() and Expected() at the list end, as value by value.
  pos_ = static_cast<size_t>(reinterpret_cast<const char*>(in.Position()) - buffer_.data()) - 1;
  Begin("list end");
  ++pos_;
  return true;
}

void TReader::ReadRecord(TRecord& record) {
  if (recordsAtOnce_ && ReadRecordAtOnce(record)) return;
  TStreamed in(*this);
  Demand(DecodeRecord(in, record));
}
