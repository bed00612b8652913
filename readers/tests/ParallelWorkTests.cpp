/*
 * Tests parallel_work::ForEach, which calls a function for each item number on a chosen count of
 * threads and passes each call a worker number. The cases check that each item runs exactly once,
 * that worker numbers stay below the thread count with one thread per number at a time, and that a
 * false return or std::bad_alloc makes the call return false without breaking later calls. The
 * last case checks that model_memory::Take on helper threads carves from the caller's LoadArena.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "ModelMemory.h"
#include "ParallelWork.h"

namespace {

TEST(ParallelWork, EveryItemRunsOnceAndAWorkerNumberHasOneThreadAtATime) {
  for (unsigned threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<int>> runs(5000);
    // busy is sized to kMostThreads so any worker number below it can be counted; a non-zero value
    // before fetch_add means another thread holds the same worker number.
    std::vector<std::atomic<int>> busy(parallel_work::kMostThreads);
    std::atomic<bool> overlap{false}, outOfRange{false};
    bool ok = parallel_work::ForEach(runs.size(), threads, [&](size_t item, unsigned worker) {
      if (worker >= threads) {
        outOfRange = true;
        return true;
      }
      if (busy[worker].fetch_add(1) != 0) overlap = true;
      runs[item].fetch_add(1);
      busy[worker].fetch_sub(1);
      return true;
    });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(overlap);
    EXPECT_FALSE(outOfRange);
    EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& n) { return n == 1; }));
  }
  // With no items the call reports success; the function that would return false is never called.
  EXPECT_TRUE(parallel_work::ForEach(0, 4, [](size_t, unsigned) { return false; })) << "nothing to run";
}

TEST(ParallelWork, AFailedItemOrMemoryRunningOutFailsTheStepAndTheNextStepStillRuns) {
  EXPECT_FALSE(parallel_work::ForEach(100, 4, [](size_t item, unsigned) { return item != 17; }));
  // A std::bad_alloc thrown by an item comes back as false rather than leaving ForEach.
  EXPECT_FALSE(parallel_work::ForEach(100, 4, [](size_t item, unsigned) -> bool {
    if (item == 50) throw std::bad_alloc();
    return true;
  }));
  EXPECT_FALSE(parallel_work::ForEach(3, 1, [](size_t, unsigned) -> bool { throw std::bad_alloc(); }));
  std::atomic<size_t> total{0};
  // A clean run right after the failures: 0 + 1 + … + 99 = 4950.
  EXPECT_TRUE(parallel_work::ForEach(100, 4, [&](size_t item, unsigned) {
    total += item;
    return true;
  }));
  EXPECT_EQ(total, 4950u);
}

// Model arrays made on helper threads come from the load's arena, so that
// they land in memory the load has already touched.
TEST(ParallelWork, HelpersCarveFromTheCallersLoad) {
  // Starting with nothing kept, so the later KeptBytes check measures this arena alone.
  model_memory::ReleaseAll();
  constexpr size_t MiB = size_t{1} << 20;
  std::vector<uint8_t*> arrays(64);
  {
    // 64 arrays of 4096 bytes need 256 KiB, well inside the 8 MiB arena.
    model_memory::LoadArena arena(8 * MiB);
    ASSERT_TRUE(parallel_work::ForEach(arrays.size(), 4, [&](size_t item, unsigned) {
      arrays[item] = static_cast<uint8_t*>(model_memory::Take(4096));
      return arrays[item] != nullptr;
    }));
  }
  auto [low, high] = std::minmax_element(arrays.begin(), arrays.end());
  EXPECT_LT(*high - *low, std::ptrdiff_t(8 * MiB)) << "one mapping";
  for (uint8_t* array : arrays) model_memory::Release(array);
  // The arena's scope ends before the arrays are released; the check expects its 8 MiB to be kept
  // once the last array goes back.
  EXPECT_GE(model_memory::KeptBytes(), 8 * MiB) << "the arena went back whole with its last array";
  model_memory::ReleaseAll();
}

}  // namespace
