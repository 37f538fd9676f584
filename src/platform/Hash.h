// XXH64 with seed 0, fed in pieces of any size: the same bytes give the same
// value however they are cut, on every system, and the value any other
// implementation of XXH64 gives (`xxhsum -H1`). Not a cryptographic hash: it
// names a register file so that another or a damaged one is told apart, as
// a checksum does, not a forged one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class THash {
 public:
  void Update(const void* bytes, size_t count);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The hash of every byte given so far; the hash goes on taking bytes.
  uint64_t Digest() const;
  // How many bytes were given.
  uint64_t Size() const { return size_; }

  static uint64_t Of(std::string_view bytes);

 private:
  static constexpr size_t kStripe = 32;

  uint64_t lanes_[4] = {0x9E3779B185EBCA87u + 0xC2B2AE3D27D4EB4Fu, 0xC2B2AE3D27D4EB4Fu, 0,
                        0 - 0x9E3779B185EBCA87u};
  unsigned char held_[kStripe] = {};  // the start of a stripe not yet whole
  size_t heldCount_ = 0;
  uint64_t size_ = 0;
};

// CRC-32C (Castagnoli, as iSCSI and ext4 use it): the checksum of the
// journal's frames. Crc32c("123456789") is 0xE3069283. `crc` carries on a
// checksum over pieces: Crc32c(b, Crc32c(a)) == Crc32c(a + b).
uint32_t Crc32c(std::string_view bytes, uint32_t crc = 0);
