/*
 * Computes a 64-bit and a 32-bit checksum over bytes that may arrive in pieces. The 64-bit side
 * consumes whole 32-byte stripes as they come and holds back the remainder; the digest mixes that
 * remainder into a copy of the state, so hashing can go on afterwards. The 32-bit side keeps no
 * state but the value passed in, and works from tables built at compile time.
 */
#include "platform/Hash.h"

#include <array>
#include <bit>
#include <cstring>

#include "platform/Coding.h"

namespace {

// These values are part of XXH64, so changing one changes every digest. The initial lanes in
// Hash.h repeat the first two as literals and must agree with them.
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87u;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9u;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63u;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5u;

uint64_t Word64(const unsigned char* bytes) { return LittleEndianAt<8>(bytes); }

uint32_t Word32(const unsigned char* bytes) {
  return static_cast<uint32_t>(LittleEndianAt<4>(bytes));
}

uint64_t Round(uint64_t lane, uint64_t word) {
  return std::rotl(lane + word * kPrime2, 31) * kPrime1;
}

uint64_t Merge(uint64_t value, uint64_t lane) {
  return (value ^ Round(0, lane)) * kPrime1 + kPrime4;
}

// The stripes of 32 bytes at `p`, `count` of them, into the four lanes.
void Stripes(uint64_t* lanes, const unsigned char* p, size_t count) {
  uint64_t a = lanes[0], b = lanes[1], c = lanes[2], d = lanes[3];
  for (; count > 0; --count, p += 32) {
    a = Round(a, Word64(p));
    b = Round(b, Word64(p + 8));
    c = Round(c, Word64(p + 16));
    d = Round(d, Word64(p + 24));
  }
  lanes[0] = a, lanes[1] = b, lanes[2] = c, lanes[3] = d;
}

// The CRC-32C table of one byte (the reflected polynomial 0x82F63B78), and
// those of the seven bytes before it, to take eight bytes a step.
using TCrcTables = std::array<std::array<uint32_t, 256>, 8>;

// Entry [k][b] is the remainder of byte b followed by k zero bytes. Table 0 must be complete
// first, because the second pass may look up any of its entries.
constexpr TCrcTables MakeCrcTables() {
  TCrcTables tables{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0x82F63B78u : 0);
    tables[0][byte] = crc;
  }
  for (uint32_t byte = 0; byte < 256; ++byte) {
    for (size_t k = 1; k < 8; ++k) {
      const uint32_t before = tables[k - 1][byte];
      tables[k][byte] = (before >> 8) ^ tables[0][before & 0xFF];
    }
  }
  return tables;
}

constexpr TCrcTables kCrcTables = MakeCrcTables();

}  // namespace

// Between calls heldCount_ equals size_ % 32. With 10 bytes held, 40 more give 22 to complete the
// stripe, and the last 18 are held.
void THash::Update(const void* bytes, size_t count) {
  auto p = static_cast<const unsigned char*>(bytes);
  size_ += count;
  if (heldCount_ > 0) {
    const size_t taken = count < kStripe - heldCount_ ? count : kStripe - heldCount_;
    std::memcpy(held_ + heldCount_, p, taken);
    heldCount_ += taken;
    p += taken;
    count -= taken;
    if (heldCount_ < kStripe) return;
    Stripes(lanes_, held_, 1);
    heldCount_ = 0;
  }
  Stripes(lanes_, p, count / kStripe);
  // The pointer must move before count is reduced to the remainder.
  p += count / kStripe * kStripe;
  count %= kStripe;
  if (count > 0) std::memcpy(held_, p, count);
  heldCount_ = count;
}

uint64_t THash::Digest() const {
  uint64_t value;
  if (size_ >= kStripe) {
    value = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) +
            std::rotl(lanes_[3], 18);
    for (uint64_t lane : lanes_) value = Merge(value, lane);
  } else {
    // Below 32 bytes no stripe has run, so this lane still has its initial 0.
    value = lanes_[2] + kPrime5;  // the seed
  }
  value += size_;
  size_t i = 0;
  // The tail goes in by eights, then a four, then single bytes: 15 held bytes take one, one and
  // three steps.
  for (; i + 8 <= heldCount_; i += 8) {
    value = std::rotl(value ^ Round(0, Word64(held_ + i)), 27) * kPrime1 + kPrime4;
  }
  if (i + 4 <= heldCount_) {
    value = std::rotl(value ^ (Word32(held_ + i) * kPrime1), 23) * kPrime2 + kPrime3;
    i += 4;
  }
  for (; i < heldCount_; ++i) value = std::rotl(value ^ (held_[i] * kPrime5), 11) * kPrime1;
  value ^= value >> 33;
  value *= kPrime2;
  value ^= value >> 29;
  value *= kPrime3;
  value ^= value >> 32;
  return value;
}

uint64_t THash::Of(std::string_view bytes) {
  THash hash;
  hash.Update(bytes);
  return hash.Digest();
}

uint32_t Crc32c(std::string_view bytes, uint32_t crc) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t count = bytes.size();
  // This undoes the inversion at the end of the previous piece, which makes chaining work; empty
  // input returns crc unchanged.
  crc = ~crc;
  for (; count >= 8; count -= 8, p += 8) {
    // The running value overlaps only the first four bytes. The first byte has seven after it,
    // hence table 7.
    const uint32_t low = crc ^ Word32(p);
    crc = kCrcTables[7][low & 0xFF] ^ kCrcTables[6][(low >> 8) & 0xFF] ^
          kCrcTables[5][(low >> 16) & 0xFF] ^ kCrcTables[4][low >> 24] ^ kCrcTables[3][p[4]] ^
          kCrcTables[2][p[5]] ^ kCrcTables[1][p[6]] ^ kCrcTables[0][p[7]];
  }
  for (; count > 0; --count, ++p) crc = (crc >> 8) ^ kCrcTables[0][(crc ^ *p) & 0xFF];
  return ~crc;
}
