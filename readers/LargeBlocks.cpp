#include "LargeBlocks.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <malloc.h>  // the usable size of a block

#if defined(__SANITIZE_ADDRESS__)
#define TARVEX_ADDRESS_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEX_ADDRESS_CHECKS 1
#endif
#endif

#if defined(TARVEX_ADDRESS_CHECKS)
#include <sanitizer/asan_interface.h>
#define TARVEX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TARVEX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TARVEX_POISON(p, n) ((void)(p), (void)(n))
#define TARVEX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace large_blocks {
namespace {

// Smaller blocks come from malloc's own free lists without fresh pages.
constexpr size_t kSmallest = 64 * 1024;
// What one large model and its file need; more is handed back to the system.
constexpr size_t kKeptLimit = 256 * 1024 * 1024;
constexpr size_t kSlots = 64;

struct Kept {
  void* block;
  size_t bytes;
  uint64_t age;
};

struct Store {
  std::mutex lock;
  Kept slots[kSlots] = {};
  size_t used = 0;
  size_t keptBytes = 0;
  uint64_t clock = 0;
};

Store& TheStore() {
  // Never destroyed: blocks may be handed back during static destruction.
  static Store* store = new Store;
  return *store;
}

void Drop(Store& store, size_t at) {
  store.keptBytes -= store.slots[at].bytes;
  store.slots[at] = store.slots[--store.used];
}

}  // namespace

void* Take(size_t bytes) {
  if (bytes >= kSmallest) {
    Store& store = TheStore();
    std::lock_guard<std::mutex> hold(store.lock);
    // Smallest that fits, wasting at most half of it.
    size_t best = kSlots;
    for (size_t i = 0; i < store.used; ++i) {
      size_t have = store.slots[i].bytes;
      if (have >= bytes && have / 2 <= bytes && (best == kSlots || have < store.slots[best].bytes)) best = i;
    }
    if (best != kSlots) {
      Kept found = store.slots[best];
      Drop(store, best);
      // The rest stays out of bounds for address checking, as past a fresh block.
      TARVEX_UNPOISON(found.block, bytes);
      return found.block;
    }
  }
  return std::malloc(bytes ? bytes : 1);
}

void Give(void* block) {
  if (!block) return;
#ifdef _WIN32
  const size_t bytes = _msize(block);
#else
  const size_t bytes = malloc_usable_size(block);
#endif
  if (bytes < kSmallest || bytes > kKeptLimit) {
    std::free(block);
    return;
  }
  Store& store = TheStore();
  std::lock_guard<std::mutex> hold(store.lock);
  // The oldest go first to make room.
  while (store.used > 0 && (store.used == kSlots || store.keptBytes + bytes > kKeptLimit)) {
    size_t oldest = 0;
    for (size_t i = 1; i < store.used; ++i) {
      if (store.slots[i].age < store.slots[oldest].age) oldest = i;
    }
    void* old = store.slots[oldest].block;
    TARVEX_UNPOISON(old, store.slots[oldest].bytes);
    Drop(store, oldest);
    std::free(old);
  }
  TARVEX_POISON(block, bytes);
  store.slots[store.used++] = {block, bytes, ++store.clock};
  store.keptBytes += bytes;
}

void LimitUse(void* block, size_t used, size_t capacity) {
  if (!block || used > capacity) return;
  TARVEX_UNPOISON(block, used);
  TARVEX_POISON(static_cast<char*>(block) + used, capacity - used);
}

void ReleaseAll() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> hold(store.lock);
  while (store.used > 0) {
    void* block = store.slots[store.used - 1].block;
    TARVEX_UNPOISON(block, store.slots[store.used - 1].bytes);
    Drop(store, store.used - 1);
    std::free(block);
  }
}

size_t KeptBytes() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> hold(store.lock);
  return store.keptBytes;
}

}  // namespace large_blocks
