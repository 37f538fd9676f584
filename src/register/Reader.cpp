#include "register/Reader.h"

#include <bit>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/Coding.h"
#include "register/Extended.h"

namespace values {

namespace {

// 0x02 int8 | 0x03 int16 | 0x04 int32, after the tag.
TStep DecodeIntegerAfter(TBytes& in, uint8_t tag, int32_t& value) {
  switch (tag) {
    case tags::kInt8:
      if (in.Left() < 1) return TStep::kShort;
      value = static_cast<int8_t>(in.p[0]);
      in.p += 1;
      return TStep::kValue;
    case tags::kInt16:
      if (in.Left() < 2) return TStep::kShort;
      value = static_cast<int16_t>(static_cast<uint16_t>(LittleEndianAt<2>(in.p)));
      in.p += 2;
      return TStep::kValue;
    case tags::kInt32:
      if (in.Left() < 4) return TStep::kShort;
      value = static_cast<int32_t>(static_cast<uint32_t>(LittleEndianAt<4>(in.p)));
      in.p += 4;
      return TStep::kValue;
    default: return TStep::kInvalid;
  }
}

// Whether the extended value is the one the writer makes of `value`.
bool KeptExtended(double value, uint64_t significand, uint16_t word) {
  uint64_t keptSignificand;
  uint16_t keptWord;
  DoubleToExtended(value, keptSignificand, keptWord);
  return keptSignificand == significand && keptWord == word;
}

}  // namespace

uint8_t SmallestIntegerTag(int32_t value) {
  if (value >= -128 && value <= 127) return tags::kInt8;
  if (value >= -32768 && value <= 32767) return tags::kInt16;
  return tags::kInt32;
}

TStep DecodeInteger(TBytes& in, int32_t& value) {
  if (in.Left() < 1) return TStep::kShort;
  const uint8_t tag = *in.p++;
  return DecodeIntegerAfter(in, tag, value);
}

TStep DecodeFloat(TBytes& in, double& value, bool* kept) {
  if (in.Left() < 1) return TStep::kShort;
  const uint8_t tag = *in.p++;
  if (kept != nullptr) *kept = false;
  switch (tag) {
    case tags::kExtended: {
      if (in.Left() < 10) return TStep::kShort;
      const uint64_t significand = LittleEndianAt<8>(in.p);
      const auto word = static_cast<uint16_t>(LittleEndianAt<2>(in.p + 8));
      in.p += 10;
      if (!ExtendedToDouble(significand, word, value)) return TStep::kOverflow;
      if (kept != nullptr) *kept = KeptExtended(value, significand, word);
      return TStep::kValue;
    }
    case tags::kInt64:
      if (in.Left() < 8) return TStep::kShort;
      value = static_cast<double>(static_cast<int64_t>(LittleEndianAt<8>(in.p)));
      in.p += 8;
      return TStep::kValue;
    default: {
      int32_t integer = 0;
      const TStep step = DecodeIntegerAfter(in, tag, integer);
      value = integer;
      return step;
    }
  }
}

// 0x06 len:uint8 | 0x0C len:int32 | 0x14 len:int32 | 0x12 count:int32 (two
// bytes a unit, counted in 64 bits: 2 * INT32_MAX does not fit 32).
TStep DecodeText(TBytes& in, uint8_t& tag, std::string_view& bytes) {
  if (in.Left() < 1) return TStep::kShort;
  tag = *in.p++;
  uint64_t length;
  if (tag == tags::kShortText) {
    if (in.Left() < 1) return TStep::kShort;
    length = *in.p++;
  } else {
    if (tag != tags::kLongText && tag != tags::kUtf8Text && tag != tags::kUtf16Text) {
      return TStep::kInvalid;
    }
    if (in.Left() < 4) return TStep::kShort;
    const auto count = static_cast<int32_t>(static_cast<uint32_t>(LittleEndianAt<4>(in.p)));
    if (count < 0) return TStep::kInvalid;
    in.p += 4;
    length = (tag == tags::kUtf16Text ? 2 : 1) * static_cast<uint64_t>(count);
  }
  if (in.Left() < length) return TStep::kShort;
  bytes = std::string_view(reinterpret_cast<const char*>(in.p), static_cast<size_t>(length));
  in.p += length;
  return TStep::kValue;
}

void Convert(uint8_t tag, std::string_view bytes, const TCodePage& codePage, std::string& converted,
             std::string& utf8, std::string_view& text, std::string_view& stored) {
  stored = {};
  if (tag == tags::kShortText || tag == tags::kLongText) {
    text = bytes;
    return;
  }
  std::string_view characters = bytes;
  if (tag == tags::kUtf16Text) characters = utf8 = TCodePage::Utf8().FromUtf16Le(bytes);
  if (codePage.Kind() == TCodePage::TKind::kUtf8 && TCodePage::WellFormedUtf8(characters)) {
    text = characters;  // what FromUtf8 would copy: exact
    return;
  }
  bool exact;
  text = converted = codePage.FromUtf8(characters, exact);
  if (!exact) stored = characters;
}

bool KeptName(uint8_t tag, std::string_view bytes) {
  switch (tag) {
    case tags::kShortText: return TCodePage::IsAscii(bytes);
    case tags::kLongText: return bytes.size() > 255 && TCodePage::IsAscii(bytes);
    case tags::kUtf8Text: return !TCodePage::IsAscii(bytes);
    default: return false;
  }
}

namespace {

// Whether the name at `p + at` is as the writer writes it; `at` moves past
// it. A name of up to 16 bytes, with room after it, is tested in words
// without a branch on its bytes, the commonest case by far.
bool KeptNameAt(const unsigned char* p, size_t left, size_t& at) {
  if (left - at < 5) return false;
  const uint8_t tag = p[at];
  const bool isShort = tag == tags::kShortText;
  if (!isShort && tag != tags::kLongText && tag != tags::kUtf8Text) return false;
  const auto count = static_cast<int32_t>(static_cast<uint32_t>(LittleEndianAt<4>(p + at + 1)));
  const uint64_t length = isShort ? p[at + 1] : static_cast<uint64_t>(static_cast<int64_t>(count));
  const size_t text = at + (isShort ? 2 : 5);
  if (length <= 16 && left - text >= 16) {
    // The text's bytes, and none after them, in two words.
    static constexpr unsigned char kMask[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const unsigned char* mask = kMask + 16 - length;
    const uint64_t high = (LittleEndianAt<8>(p + text) & LittleEndianAt<8>(mask)) |
                          (LittleEndianAt<8>(p + text + 8) & LittleEndianAt<8>(mask + 8));
    const bool ascii = (high & 0x8080808080808080) == 0;
    at = text + length;
    // A long text of at most 255 bytes is no form the writer writes.
    return ascii ? isShort : tag == tags::kUtf8Text;
  }
  if (count < 0 && !isShort) return false;
  if (left - text < length) return false;
  at = text + length;
  return KeptName(tag, std::string_view(reinterpret_cast<const char*>(p + text), length));
}

}  // namespace

size_t KeptPlainEntry(const unsigned char* p, size_t left) {
  // The entry's list begin and class name, the record's list begin, the
  // hours' tag.
  static constexpr unsigned char kHead[] = {0x01, 0x06, 0x0A, 'T', 'P', 'r',  'a', 'c',
                                            'o',  'w',  'n',  'i', 'k', 0x01, 0x05};
  constexpr size_t kHours = sizeof kHead;
  constexpr size_t kFirst = kHours + 10;
  if (left < kFirst + 2 || std::memcmp(p, kHead, sizeof kHead) != 0) return 0;
  // A normal double or a zero: what the writer makes of it moves its bits
  // over as they stand, which ExtendedToDouble takes back.
  const uint64_t significand = LittleEndianAt<8>(p + kHours);
  const auto exponent = static_cast<int>(LittleEndianAt<2>(p + kHours + 8) & 0x7FFF);
  constexpr int kBiasDifference = 16383 - 1023;
  const bool normal = (significand >> 63) != 0 && (significand & 0x7FF) == 0 &&
                      exponent > kBiasDifference && exponent < kBiasDifference + 0x7FF;
  if (!normal && (significand != 0 || exponent != 0)) return 0;
  size_t at = kFirst;
  for (int name = 0; name < 2; ++name) {
    if (!KeptNameAt(p, left, at)) return 0;
  }
  // The year and the form in their smallest forms, the form from 0 to 255;
  // the record's and the entry's list ends.
  if (left < at + 1) return 0;
  switch (p[at]) {
    case tags::kInt8: at += 2; break;
    case tags::kInt16: {
      if (left < at + 3) return 0;
      const auto year = static_cast<int16_t>(LittleEndianAt<2>(p + at + 1));
      if (year >= -128 && year <= 127) return 0;
      at += 3;
      break;
    }
    case tags::kInt32: {
      if (left < at + 5) return 0;
      const auto year = static_cast<int32_t>(static_cast<uint32_t>(LittleEndianAt<4>(p + at + 1)));
      if (year >= -32768 && year <= 32767) return 0;
      at += 5;
      break;
    }
    default: return 0;
  }
  if (left < at + 5) return 0;
  if (p[at] == tags::kInt8 && p[at + 1] < 0x80) {
    at += 2;
  } else if (p[at] == tags::kInt16 && p[at + 2] == 0 && p[at + 1] >= 0x80) {
    at += 3;
  } else {
    return 0;
  }
  if (p[at] != tags::kListEnd || p[at + 1] != tags::kListEnd) return 0;
  return at + 2;
}

TStep DecodeRecord(TBytes& in, TRecordValues& record, bool& kept, const unsigned char*& at,
                   const char*& expected) {
  at = in.p;
  expected = "list begin";
  if (in.Left() < 1) return TStep::kShort;
  if (*in.p != tags::kListBegin) return TStep::kInvalid;
  ++in.p;
  at = in.p;
  expected = "float";
  bool keptHours;
  TStep step = DecodeFloat(in, record.hours, &keptHours);
  if (step != TStep::kValue) return step;
  at = in.p;
  expected = "text";
  if ((step = DecodeText(in, record.firstTag, record.first)) != TStep::kValue) return step;
  at = in.p;
  if ((step = DecodeText(in, record.lastTag, record.last)) != TStep::kValue) return step;
  at = in.p;
  expected = "integer";
  const uint8_t yearTag = in.Left() > 0 ? *in.p : 0;
  if ((step = DecodeInteger(in, record.year)) != TStep::kValue) return step;
  at = in.p;
  const uint8_t formTag = in.Left() > 0 ? *in.p : 0;
  if ((step = DecodeInteger(in, record.form)) != TStep::kValue) return step;
  at = in.p;
  expected = "list end";
  if (in.Left() < 1) return TStep::kShort;
  if (*in.p != tags::kListEnd) return TStep::kInvalid;
  ++in.p;
  kept = keptHours && KeptName(record.firstTag, record.first) &&
         KeptName(record.lastTag, record.last) && yearTag == SmallestIntegerTag(record.year) &&
         formTag == SmallestIntegerTag(record.form) && record.form >= 0 && record.form <= 255;
  return TStep::kValue;
}

}  // namespace values

using values::TStep;

TReader::TReader(std::string_view bytes, const TCodePage& codePage, uint64_t offset)
    : start_(reinterpret_cast<const unsigned char*>(bytes.data())),
      in_{start_, start_ + bytes.size()},
      base_(offset),
      codePage_(codePage),
      offset_(offset) {}

void TReader::Raise(TStep step) {
  if (step == TStep::kOverflow) throw EOverflow(kOverflowMessage);
  throw EReadError(step == TStep::kShort ? kReadErrorMessage : kInvalidValueMessage);
}

uint8_t TReader::ReadByte() {
  if (in_.Left() < 1) Raise(TStep::kShort);
  return *in_.p++;
}

void TReader::ReadSignature() {
  Begin("signature");
  const bool whole = in_.Left() >= 4;
  const bool signature = whole && std::memcmp(in_.p, "TPF0", 4) == 0;
  in_.p += whole ? 4 : in_.Left();
  if (!whole) Raise(TStep::kShort);
  if (!signature) throw EReadError(kInvalidFormatMessage);
}

void TReader::ReadListBegin() {
  Begin("list begin");
  if (ReadByte() != tags::kListBegin) Raise(TStep::kInvalid);
}

void TReader::ReadListEnd() {
  Begin("list end");
  if (ReadByte() != tags::kListEnd) Raise(TStep::kInvalid);
}

bool TReader::EndOfList() {
  Begin("list end");
  if (in_.Left() < 1) Raise(TStep::kShort);
  return *in_.p == tags::kListEnd;
}

std::string TReader::ReadString() {
  std::string stored;
  return ReadString(stored);
}

std::string TReader::ReadString(std::string& stored) {
  Begin("text");
  uint8_t tag;
  std::string_view bytes, text, storedView;
  Demand(values::DecodeText(in_, tag, bytes));
  values::Convert(tag, bytes, codePage_, converted_[0], utf8_[0], text, storedView);
  stored.assign(storedView);
  return std::string(text);
}

int32_t TReader::ReadInteger() {
  Begin("integer");
  int32_t value;
  Demand(values::DecodeInteger(in_, value));
  return value;
}

double TReader::ReadFloat() {
  Begin("float");
  double value;
  Demand(values::DecodeFloat(in_, value));
  return value;
}

void TReader::SkipString() {
  Begin("text");
  uint8_t tag;
  std::string_view bytes;
  Demand(values::DecodeText(in_, tag, bytes));
}

void TReader::ReadRecord(TRecord& record) {
  values::TRecordValues values;
  bool kept;
  const unsigned char* at;
  const char* expected;
  const TStep step = values::DecodeRecord(in_, values, kept, at, expected);
  if (step != TStep::kValue) {
    offset_ = base_ + static_cast<uint64_t>(at - start_);
    expected_ = expected;
    Raise(step);
  }
  --in_.p;  // Offset() and Expected() at the list end
  Begin("list end");
  ++in_.p;
  record.hours = values.hours;
  record.year = values.year;
  record.form = values.form;
  values::Convert(values.firstTag, values.first, codePage_, converted_[0], utf8_[0], record.first,
                  record.storedFirst);
  values::Convert(values.lastTag, values.last, codePage_, converted_[1], utf8_[1], record.last,
                  record.storedLast);
}
