// A 64-bit hash of a sequence of bytes, fed in pieces of any size: the same
// bytes give the same value however they are cut, on every system. Not a
// cryptographic hash: it tells a file or an entry from a damaged or another
// one, as a checksum does, not from a forged one.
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
  void Stripe(const unsigned char* bytes);

  uint64_t lanes_[4] = {0x243F6A8885A308D3u, 0x13198A2E03707344u, 0xA4093822299F31D0u,
                        0x082EFA98EC4E6C89u};
  unsigned char held_[kStripe] = {};  // the start of a stripe not yet whole
  size_t heldCount_ = 0;
  uint64_t size_ = 0;
};
