#include "platform/BlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Takes `count` blocks, writes each one's number over all its bytes, then
// checks that every block still holds its own number: no two blocks overlap,
// also across chunks.
template <size_t kSize, size_t kAlign>
void ExpectSeparateAlignedBlocks(TBlockPool<kSize, kAlign>& pool, size_t count) {
  std::vector<unsigned char*> blocks;
  for (size_t i = 0; i < count; ++i) {
    auto* block = static_cast<unsigned char*>(pool.Allocate());
    ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % kAlign, 0u);
    std::memset(block, static_cast<int>(i % 251), kSize);
    blocks.push_back(block);
  }
  for (size_t i = 0; i < count; ++i) {
    for (size_t b = 0; b < kSize; ++b) ASSERT_EQ(blocks[i][b], i % 251) << i;
  }
  for (auto* block : blocks) pool.Release(block);
}

TEST(BlockPoolTest, BlocksAreSeparateAndAlignedAcrossManyChunks) {
  TBlockPool<24, 8> employees;
  ExpectSeparateAlignedBlocks(employees, 100000);
  TBlockPool<72, 8> records;
  ExpectSeparateAlignedBlocks(records, 30000);
  TBlockPool<1, 1> smallerThanALink;
  ExpectSeparateAlignedBlocks(smallerThanALink, 5000);
  TBlockPool<10000, 16> largerThanTheFirstChunk;
  ExpectSeparateAlignedBlocks(largerThanTheFirstChunk, 300);
}

TEST(BlockPoolTest, ReleasedBlocksAreUsedAgain) {
  TBlockPool<24, 8> pool;
  ExpectSeparateAlignedBlocks(pool, 1000);  // every block back on the free list
  ExpectSeparateAlignedBlocks(pool, 3000);  // those again, then new space
#ifdef PRACOWNICY_BLOCKS_PER_ALLOCATION
  GTEST_SKIP() << "under AddressSanitizer each block is an allocation of its own";
#else
  void* first = pool.Allocate();
  void* second = pool.Allocate();
  pool.Release(first);
  EXPECT_EQ(pool.Allocate(), first);
  pool.Release(second);
  pool.Release(first);
#endif
}

// Where each block is an allocation of its own, the sanitizer sees a block
// touched after its release.
TEST(BlockPoolDeathTest, UnderAddressSanitizerABlockUsedAfterItsReleaseIsCaught) {
#ifndef PRACOWNICY_BLOCKS_PER_ALLOCATION
  GTEST_SKIP() << "only under AddressSanitizer is each block an allocation of its own";
#else
  TBlockPool<24, 8> pool;
  auto* block = static_cast<volatile char*>(pool.Allocate());
  pool.Release(const_cast<char*>(block));
  EXPECT_DEATH(block[0] = 1, "heap-use-after-free");
#endif
}

}  // namespace
