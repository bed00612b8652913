/*
 * Tests model_memory's reuse of large blocks and its per-load arenas. TakeBlock and Release keep a
 * released large block for the next request of its size, up to a cap, and send small blocks back
 * to malloc. A LoadArena in scope makes Take carve cache-line-aligned arrays from one mapping.
 * That mapping is kept for reuse only after both the arena's scope and its last array have ended.
 * Outside a load, or for a small one, Take falls back to malloc.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ModelMemory.h"

namespace {

constexpr size_t MiB = size_t{1} << 20;

TEST(ModelMemory, AHandedBackBlockServesTheNextRequestOfItsSize) {
  // Each test empties the kept pool first, so that blocks kept by an earlier test neither serve
  // its requests nor count in KeptBytes.
  model_memory::ReleaseAll();
  void* block = model_memory::TakeBlock(MiB);
  ASSERT_NE(block, nullptr);
  std::memset(block, 7, MiB);
  model_memory::Release(block);
  EXPECT_GE(model_memory::KeptBytes(), MiB);
  void* again = model_memory::TakeBlock(MiB);
  // The same address shows the kept block was handed back, and it then leaves the kept count.
  EXPECT_EQ(again, block);
  EXPECT_EQ(model_memory::KeptBytes(), 0u);
  model_memory::Release(again);
  model_memory::ReleaseAll();
  EXPECT_EQ(model_memory::KeptBytes(), 0u);
}

TEST(ModelMemory, SmallBlocksComeFromMallocAndWhatIsKeptStaysWithinTheCap) {
  model_memory::ReleaseAll();
  void* small = model_memory::TakeBlock(100);
  ASSERT_NE(small, nullptr);
  model_memory::Release(small);
  EXPECT_EQ(model_memory::KeptBytes(), 0u) << "a malloc'd block goes back to malloc";
  void* empty = model_memory::TakeBlock(0);
  EXPECT_NE(empty, nullptr);
  model_memory::Release(empty);
  model_memory::Release(nullptr);

  std::vector<void*> blocks;
  for (int i = 0; i < 20; ++i) blocks.push_back(model_memory::TakeBlock(16 * MiB));
  for (void* block : blocks) model_memory::Release(block);
  // 20 blocks of 16 MiB come to 320 MiB, so at most 16 of them may stay kept.
  EXPECT_LE(model_memory::KeptBytes(), 256 * MiB);
  model_memory::ReleaseAll();
}

// The arena of a load goes back only when the load has ended and its last
// array has been released, in whatever order; then the next load reuses it.
TEST(ModelMemory, AnArenaOutlivesItsLoadUntilItsLastArray) {
  model_memory::ReleaseAll();
  std::vector<uint8_t*> arrays;
  {
    model_memory::LoadArena arena(8 * MiB);
    // The sizes include 0 and an odd 12345, so alignment must hold whatever length came before.
    for (size_t bytes : {size_t{0}, size_t{1}, size_t{100}, size_t{3 * 65536}, size_t{12345}}) {
      auto* array = static_cast<uint8_t*>(model_memory::Take(bytes));
      ASSERT_NE(array, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(array) % 64, 0u) << "cache-line aligned";
      std::memset(array, 0xAB, bytes);
      arrays.push_back(array);
    }
    // Carved one after the other from the same mapping.
    EXPECT_LT(arrays.back() - arrays.front(), std::ptrdiff_t(MiB));
  }
  // The arena's scope has ended, but its arrays are still held, so nothing is kept yet.
  EXPECT_EQ(model_memory::KeptBytes(), 0u);
  model_memory::Release(arrays[2]);
  model_memory::Release(arrays[0]);
  model_memory::Release(arrays[4]);
  model_memory::Release(arrays[1]);
  EXPECT_EQ(model_memory::KeptBytes(), 0u) << "one array still held";
  model_memory::Release(arrays[3]);
  EXPECT_GE(model_memory::KeptBytes(), 8 * MiB);

  model_memory::LoadArena next(8 * MiB);
  void* reused = model_memory::Take(16);
  // arrays[0] took no bytes and was carved first, so the reused mapping's first carve lands at its
  // address.
  EXPECT_EQ(reused, arrays[0]);
  EXPECT_EQ(model_memory::KeptBytes(), 0u);
  model_memory::Release(reused);
}

TEST(ModelMemory, ALoadThatOutgrowsItsArenaGoesOnInAnother) {
  model_memory::ReleaseAll();
  std::vector<void*> arrays;
  {
    model_memory::LoadArena arena(MiB);
    for (int i = 0; i < 5; ++i) {
      // Each array nearly fills the 1 MiB arena, so every later one must come from another arena.
      void* array = model_memory::Take(MiB - 1000);
      ASSERT_NE(array, nullptr);
      std::memset(array, i, MiB - 1000);  // each must be whole and apart
      arrays.push_back(array);
    }
  }
  for (size_t i = 0; i < arrays.size(); ++i) {
    // Byte MiB - 1001 is array i's last byte; still holding i shows that no other array overlapped
    // it.
    EXPECT_EQ(static_cast<uint8_t*>(arrays[i])[MiB - 1001], i);
    model_memory::Release(arrays[i]);
  }
  EXPECT_GT(model_memory::KeptBytes(), 0u);
  model_memory::ReleaseAll();
}

TEST(ModelMemory, WithoutALoadOrForASmallOneArraysAreMalloced) {
  model_memory::ReleaseAll();
  void* outside = model_memory::Take(MiB);
  ASSERT_NE(outside, nullptr);
  std::free(outside);  // nothing but malloc was involved
  {
    // An arena this small leaves Take on malloc, which is why std::free is valid below.
    model_memory::LoadArena small(1000);
    void* array = model_memory::Take(100);
    ASSERT_NE(array, nullptr);
    std::free(array);
  }
  EXPECT_EQ(model_memory::KeptBytes(), 0u);
}

}  // namespace
