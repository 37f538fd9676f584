// Builders of the tagged values of the data file, byte by byte, written
// apart from the writer so that tests can check it and feed the reader.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

// `count` bytes of `value`, least significant first.
inline std::string Le(uint64_t value, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}
inline std::string Tag(int tag) { return std::string(1, static_cast<char>(tag)); }
inline std::string Int8(int8_t v) { return Tag(0x02) + Le(static_cast<uint8_t>(v), 1); }
inline std::string Int16(int16_t v) { return Tag(0x03) + Le(static_cast<uint16_t>(v), 2); }
inline std::string Int32(int32_t v) { return Tag(0x04) + Le(static_cast<uint32_t>(v), 4); }
inline std::string Int64(int64_t v) { return Tag(0x13) + Le(static_cast<uint64_t>(v), 8); }
inline std::string Short(const std::string& text) { return Tag(0x06) + Le(text.size(), 1) + text; }
inline std::string Long(const std::string& text) { return Tag(0x0C) + Le(text.size(), 4) + text; }
inline std::string Utf8(const std::string& bytes) {
  return Tag(0x14) + Le(bytes.size(), 4) + bytes;
}
inline std::string Utf16(const std::u16string& units) {
  std::string bytes = Tag(0x12) + Le(units.size(), 4);
  for (const char16_t unit : units) bytes += Le(unit, 2);
  return bytes;
}
// An extended value from its parts: significand and sign/exponent word.
inline std::string RawExt(uint64_t significand, uint16_t word) {
  return Tag(0x05) + Le(significand, 8) + Le(word, 2);
}
// The extended form of a normal double, derived independently of the writer.
inline std::string Ext(double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  const uint64_t significand = (uint64_t{1} << 63) | ((bits & ((uint64_t{1} << 52) - 1)) << 11);
  const auto word = static_cast<uint16_t>(((bits >> 63) << 15) | (((bits >> 52) & 0x7FF) + 15360));
  return RawExt(significand, word);
}
