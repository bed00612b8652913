#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "LargeBlocks.h"

namespace {

TEST(LargeBlocks, AHandedBackBlockServesTheNextRequestOfItsSize) {
  large_blocks::ReleaseAll();
  void* block = large_blocks::Take(1 << 20);
  ASSERT_NE(block, nullptr);
  std::memset(block, 7, 1 << 20);
  large_blocks::Give(block);
  EXPECT_GE(large_blocks::KeptBytes(), size_t{1} << 20);
  void* again = large_blocks::Take(1 << 20);
  EXPECT_EQ(again, block);
  EXPECT_EQ(large_blocks::KeptBytes(), 0u);
  // Still an ordinary malloc'd block.
  std::free(again);
}

TEST(LargeBlocks, SmallAndFarTooLargeBlocksAreNotServed) {
  large_blocks::ReleaseAll();
  large_blocks::Give(large_blocks::Take(4 << 20));
  EXPECT_GT(large_blocks::KeptBytes(), 0u);
  void* small = large_blocks::Take(100);  // from malloc: the kept block would be mostly waste
  ASSERT_NE(small, nullptr);
  EXPECT_GT(large_blocks::KeptBytes(), 0u);
  large_blocks::Give(small);  // too small to be worth keeping
  large_blocks::ReleaseAll();
  EXPECT_EQ(large_blocks::KeptBytes(), 0u);
  void* empty = large_blocks::Take(0);
  EXPECT_NE(empty, nullptr);
  large_blocks::Give(empty);
  large_blocks::Give(nullptr);
}

TEST(LargeBlocks, WhatIsKeptStaysWithinTheCap) {
  large_blocks::ReleaseAll();
  std::vector<void*> blocks;
  for (int i = 0; i < 20; ++i) blocks.push_back(large_blocks::Take(size_t{16} << 20));
  for (void* block : blocks) large_blocks::Give(block);
  EXPECT_LE(large_blocks::KeptBytes(), size_t{256} << 20);
  large_blocks::ReleaseAll();
}

}  // namespace
