/*
 * Hashes bytes in 32-byte stripes, each feeding four 8-byte words into four lanes. Update holds
 * back an unfinished stripe between calls, so the cuts between pieces do not matter. Digest folds
 * the lanes, the total size and the held bytes into one number without changing the state.
 */
#include "platform/Hash.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87u;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9u;

// Eight bytes as a little-endian number, whatever the machine's byte order.
uint64_t Word(const unsigned char* bytes) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

uint64_t Mix(uint64_t lane, uint64_t word) {
  return std::rotl(lane + word * kPrime2, 31) * kPrime1;
}

// Spreads every bit of `value` over the whole result.
uint64_t Finish(uint64_t value) {
  value ^= value >> 33;
  value *= kPrime2;
  value ^= value >> 29;
  value *= kPrime3;
  value ^= value >> 32;
  return value;
}

}  // namespace

void THash::Stripe(const unsigned char* bytes) {
  for (int i = 0; i < 4; ++i) lanes_[i] = Mix(lanes_[i], Word(bytes + 8 * i));
}

void THash::Update(const void* bytes, size_t count) {
  auto p = static_cast<const unsigned char*>(bytes);
  size_ += count;
  // With 20 bytes held and 50 given, 12 complete the stripe, 32 are hashed straight from the input
  // and 6 are held.
  if (heldCount_ > 0) {
    const size_t taken = count < kStripe - heldCount_ ? count : kStripe - heldCount_;
    std::memcpy(held_ + heldCount_, p, taken);
    heldCount_ += taken;
    p += taken;
    count -= taken;
    // Going on with a stripe still short would let the copy at the end overwrite the held bytes.
    if (heldCount_ < kStripe) return;
    Stripe(held_);
    heldCount_ = 0;
  }
  for (; count >= kStripe; p += kStripe, count -= kStripe) Stripe(p);
  std::memcpy(held_, p, count);
  heldCount_ = count;
}

uint64_t THash::Digest() const {
  uint64_t value = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) +
                   std::rotl(lanes_[3], 18);
  for (uint64_t lane : lanes_) value = (value ^ Mix(0, lane)) * kPrime1 + kPrime3;
  value += size_;
  size_t i = 0;
  // With 13 bytes held, one word is taken whole and the last 5 bytes singly.
  for (; i + 8 <= heldCount_; i += 8) {
    value = std::rotl(value ^ Mix(0, Word(held_ + i)), 27) * kPrime1 + kPrime3;
  }
  for (; i < heldCount_; ++i) value = std::rotl(value ^ (held_[i] * kPrime3), 11) * kPrime1;
  return Finish(value);
}

uint64_t THash::Of(std::string_view bytes) {
  THash hash;
  hash.Update(bytes);
  return hash.Digest();
}
