// Work on large models spread over the processor's cores. Results never
// depend on how the work was spread: each item writes only its own output.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace parallel_work {

// Beyond this the loads are bound by memory, not by cores.
inline constexpr unsigned kMostThreads = 8;

// Threads a parallel step may use here (1 to kMostThreads).
unsigned Threads();

// Models with fewer indices than this are read on one thread: starting
// threads would cost more than they save.
size_t Threshold();
// Tests set 0 so that small fixtures take the parallel paths too, and 1
// thread so that they take the one-thread paths.
void SetThreshold(size_t indices);
void SetThreads(unsigned threads);

// Runs work(item, worker) once for each item in [0, count), on up to
// `threads` threads, the calling one included. `worker` (below `threads`)
// numbers the thread; no two calls with the same worker number run at once,
// in this step or any other, so scratch kept per worker number is safe.
// Helpers carve model arrays from the caller's load. False when a call
// returned false or memory ran out (the remaining items may then not run).
// Steps run one at a time; `work` must not start another.
bool ForEach(size_t count, unsigned threads, const std::function<bool(size_t, unsigned)>& work);

// Raises a byte that several threads update to `mark` unless it is higher
// already: after a step each byte holds the largest mark any item gave it.
// (Used to find the last of several ranges that names an element.)
inline void RaiseTo(uint8_t& byte, uint8_t mark) {
  std::atomic_ref<uint8_t> shared(byte);
  uint8_t have = shared.load(std::memory_order_relaxed);
  while (have < mark && !shared.compare_exchange_weak(have, mark, std::memory_order_relaxed)) {
  }
}

}  // namespace parallel_work
