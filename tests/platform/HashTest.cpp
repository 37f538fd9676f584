/*
 * Pins THash and Crc32c to known values and checks that hashing in pieces equals hashing at once.
 * THash takes the pieces through Update and gives the result from Digest, with Of as the one-call
 * form. Crc32c carries on from earlier bytes when their result is passed as its second argument.
 */
#include "platform/Hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Byte i holds i modulo 256, so the 1000-byte text repeats itself while the 250-byte one does not.
std::string Bytes(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

// The values are written to disk (journals name registers by them): they
// are XXH64's with seed 0, as `xxhsum -H1` prints them.
TEST(HashTest, KnownValues) {
  const struct {
    std::string bytes;
    uint64_t hash;
  } kCases[] = {
      {"", 0xef46db3751d8e999u},
      {"a", 0xd24ec4f1a98c6e5bu},
      {"abc", 0x44bc2cf5ad770999u},
      {"TPF0", 0xeeff18f551b39fe0u},
      {std::string("TPF0\x01\x00", 6), 0x8258979619346532u},
      {Bytes(31), 0xc346d2b59b4d8ee1u},
      {Bytes(33), 0x0c535d1acafb8eadu},
      {Bytes(100), 0x6ac1e58032166597u},
      {std::string(100, '\0'), 0x17bb1103c92c502fu},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(THash::Of(c.bytes), c.hash) << c.bytes.size() << " bytes";
  }
}

// The published values of CRC-32C (RFC 3720, B.4, and the check value).
TEST(Crc32cTest, KnownValues) {
  EXPECT_EQ(Crc32c(""), 0u);
  EXPECT_EQ(Crc32c("123456789"), 0xe3069283u);
  EXPECT_EQ(Crc32c(std::string(32, '\0')), 0x8a9136aau);
  EXPECT_EQ(Crc32c(std::string(32, '\xff')), 0x62a8ab43u);
  EXPECT_EQ(Crc32c(Bytes(32)), 0x46dd794eu);
}

TEST(Crc32cTest, CarriesOnOverPieces) {
  const std::string bytes = Bytes(250);
  // Cuts of 0 and 250 leave one piece empty, and an empty piece must not change the sum.
  for (size_t cut : {0u, 1u, 7u, 8u, 9u, 100u, 250u}) {
    EXPECT_EQ(Crc32c(bytes.substr(cut), Crc32c(bytes.substr(0, cut))), Crc32c(bytes)) << cut;
  }
}

TEST(HashTest, TheSameHoweverTheBytesAreCut) {
  const std::string bytes = Bytes(1000);
  const uint64_t whole = THash::Of(bytes);
  // XXH64 works through blocks of 32 bytes, so 31, 32 and 33 make pieces end before, on and after
  // a block's edge.
  for (size_t piece : {1u, 3u, 7u, 31u, 32u, 33u, 64u, 999u}) {
    THash hash;
    for (size_t at = 0; at < bytes.size(); at += piece) hash.Update(bytes.substr(at, piece));
    EXPECT_EQ(hash.Digest(), whole) << "pieces of " << piece;
    EXPECT_EQ(hash.Size(), bytes.size());
  }
}

TEST(HashTest, EveryChangeOfOneBitChangesTheHash) {
  // Seventy bytes are two 32-byte blocks and a tail of six, so the flips reach both.
  const std::string bytes = Bytes(70);
  const uint64_t whole = THash::Of(bytes);
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string changed = bytes;
      changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
      EXPECT_NE(THash::Of(changed), whole) << at << " " << bit;
    }
  }
  EXPECT_NE(THash::Of(bytes + '\0'), whole);  // a byte more, even a zero
}

}  // namespace
