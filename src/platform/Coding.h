// Little-endian numbers in bytes, whatever the machine's byte order: the one
// definition for the register file, the journal and the hash. Pure
// functions; the caller sees to it that the bytes are there.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The low `count` bytes of `value` (at most 8) at `out`, least significant
// first.
inline void PutLittleEndian(char* out, uint64_t value, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>(value >> (8 * i));
}

// The same, appended to `out`.
inline void AppendLittleEndian(std::string& out, uint64_t value, size_t count) {
  for (size_t i = 0; i < count; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// The unsigned value of the kCount bytes (at most 8) at `p`: one load on a
// little-endian machine.
template <size_t kCount>
uint64_t LittleEndianAt(const unsigned char* p) {
  static_assert(kCount >= 1 && kCount <= 8);
  uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, p, kCount);
  } else {
    for (size_t i = 0; i < kCount; ++i) value |= static_cast<uint64_t>(p[i]) << (8 * i);
  }
  return value;
}

// The unsigned value of the `count` bytes (at most 8) at `p`.
inline uint64_t LittleEndianAt(const unsigned char* p, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value |= static_cast<uint64_t>(p[i]) << (8 * i);
  return value;
}
