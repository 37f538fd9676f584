/*
 * Checks THash against fixed values, against itself when the input arrives in pieces, and for a
 * different result after small changes. THash::Of hashes a whole text at once; Update and Digest
 * must agree with it.
 */
#include "platform/Hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The values repeat after 256 bytes, as the cast keeps only the low eight bits.
std::string Bytes(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

// The values are written to disk (journals name registers by them): they
// must never change.
TEST(HashTest, KnownValues) {
  const struct {
    std::string bytes;
    uint64_t hash;
  } kCases[] = {
      {"", 0xcdc1e363515b1ae4u},
      {"a", 0x3417df8ed37cfe56u},
      {std::string("TPF0\x01\x00", 6), 0x78804629c9e18496u},
      {Bytes(31), 0xf7637224cdadc62fu},
      {Bytes(32), 0x8b6f0ff061bc05f6u},
      {Bytes(33), 0x53d6d94f12ca89f3u},
      {Bytes(100), 0x35396109680878abu},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(THash::Of(c.bytes), c.hash) << c.bytes.size() << " bytes";
  }
}

TEST(HashTest, TheSameHoweverTheBytesAreCut) {
  const std::string bytes = Bytes(1000);
  const uint64_t whole = THash::Of(bytes);
  for (size_t piece : {1u, 3u, 7u, 31u, 32u, 33u, 64u, 999u}) {
    THash hash;
    // The last piece may be shorter, since substr stops at the end: pieces of 7 leave 6 bytes.
    for (size_t at = 0; at < bytes.size(); at += piece) hash.Update(bytes.substr(at, piece));
    EXPECT_EQ(hash.Digest(), whole) << "pieces of " << piece;
    EXPECT_EQ(hash.Size(), bytes.size());
  }
}

// 70 bytes give 560 changed texts, each differing from the original in a single bit.
TEST(HashTest, EveryChangeOfOneBitChangesTheHash) {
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
