#include "ModelMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif defined(__linux__)
#include <sys/mman.h>
#endif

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

namespace model_memory {
namespace {

// Smaller blocks come from malloc's own free lists without fresh pages.
constexpr size_t kSmallest = 64 * 1024;
// What one large model and its file need; more is handed back to the system.
constexpr size_t kKeptLimit = 256 * 1024 * 1024;
constexpr size_t kKeptSlots = 64;
// Arrays start on cache lines, so the streaming stores of the readers apply.
constexpr size_t kAlign = 64;
#if defined(TARVEX_ADDRESS_CHECKS)
// Poisoned bytes after every array: running past one is caught as with malloc.
constexpr size_t kRedZone = 32;
#else
constexpr size_t kRedZone = 0;
#endif
#if defined(__linux__)
constexpr size_t kUnit = 2 * 1024 * 1024;  // one huge page
#else
constexpr size_t kUnit = 64 * 1024;
#endif

uint8_t* MapPages(size_t size) {
#if defined(_WIN32)
  return static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#elif defined(__linux__)
  // Huge pages need aligned extents: map one unit more and cut to the boundary.
  void* raw = mmap(nullptr, size + kUnit, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto* start = static_cast<uint8_t*>(raw);
  auto* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + kUnit - 1) & ~uintptr_t{kUnit - 1});
  if (base > start) munmap(start, static_cast<size_t>(base - start));
  size_t tail = static_cast<size_t>(start + size + kUnit - (base + size));
  if (tail > 0) munmap(base + size, tail);
  // Where the system offers huge pages on request, one fault maps 2 MiB.
  madvise(base, size, MADV_HUGEPAGE);
  return base;
#else
  return static_cast<uint8_t*>(std::malloc(size));
#endif
}

void UnmapPages(uint8_t* base, size_t size) {
  TARVEX_UNPOISON(base, size);
#if defined(_WIN32)
  (void)size;
  VirtualFree(base, 0, MEM_RELEASE);
#elif defined(__linux__)
  munmap(base, size);
#else
  (void)size;
  std::free(base);
#endif
}

struct Mapping {
  uint8_t* base;
  size_t size;
  bool arena;     // carved into arrays, else one block
  bool loading;   // the arena of a load still running
  size_t used;    // arena: bytes carved so far
  uint32_t live;  // arena: arrays not yet released
  uint64_t age;   // when it was kept
};

struct Store {
  std::mutex lock;
  std::vector<Mapping*> inUse;
  std::vector<Mapping*> kept;
  size_t keptBytes = 0;
  uint64_t clock = 0;
};

Store& TheStore() {
  // Never destroyed: blocks may be handed back during static destruction.
  static Store* store = new Store;
  return *store;
}

}  // namespace

// One load's arena, shared by the threads that help with it; changed only
// under the store's lock.
struct LoadContext {
  Mapping* arena = nullptr;
};

namespace {

thread_local LoadContext* currentLoad = nullptr;

void Unmap(Mapping* mapping) {
  UnmapPages(mapping->base, mapping->size);
  delete mapping;
}

// The kept mapping that fits `bytes` most closely, or kept.size().
size_t BestKept(const Store& store, size_t bytes) {
  // Mappings come in whole units, so a unit's worth of waste is no misfit.
  const size_t size = (bytes + kUnit - 1) / kUnit * kUnit;
  size_t best = store.kept.size();
  for (size_t i = 0; i < store.kept.size(); ++i) {
    size_t have = store.kept[i]->size;
    if (have >= size && have / 2 <= size && (best == store.kept.size() || have < store.kept[best]->size)) best = i;
  }
  return best;
}

// A kept mapping that fits closely, else a new one; nullptr when none can be had.
Mapping* Acquire(Store& store, size_t bytes) {
  if (bytes > SIZE_MAX - 2 * kUnit) return nullptr;
  const size_t size = (bytes + kUnit - 1) / kUnit * kUnit;
  size_t best = BestKept(store, bytes);
  Mapping* mapping = nullptr;
  if (best != store.kept.size()) {
    mapping = store.kept[best];
    store.kept[best] = store.kept.back();
    store.kept.pop_back();
    store.keptBytes -= mapping->size;
  } else {
    uint8_t* base = MapPages(size);
    if (!base) return nullptr;
    mapping = new (std::nothrow) Mapping{base, size, false, false, 0, 0, 0};
    if (!mapping) {
      UnmapPages(base, size);
      return nullptr;
    }
    TARVEX_POISON(base, size);
  }
  mapping->arena = false;
  mapping->loading = false;
  mapping->used = 0;
  mapping->live = 0;
  store.inUse.push_back(mapping);
  return mapping;
}

// Out of use: kept for the next load when within the cap, else unmapped.
void Retire(Store& store, Mapping* mapping) {
  auto at = std::find(store.inUse.begin(), store.inUse.end(), mapping);
  if (at != store.inUse.end()) store.inUse.erase(at);
  if (mapping->size > kKeptLimit) {
    Unmap(mapping);
    return;
  }
  // The oldest go first to make room.
  while (!store.kept.empty() &&
         (store.kept.size() == kKeptSlots || store.keptBytes + mapping->size > kKeptLimit)) {
    size_t oldest = 0;
    for (size_t i = 1; i < store.kept.size(); ++i) {
      if (store.kept[i]->age < store.kept[oldest]->age) oldest = i;
    }
    Mapping* old = store.kept[oldest];
    store.kept[oldest] = store.kept.back();
    store.kept.pop_back();
    store.keptBytes -= old->size;
    Unmap(old);
  }
  TARVEX_POISON(mapping->base, mapping->size);
  mapping->age = ++store.clock;
  store.kept.push_back(mapping);
  store.keptBytes += mapping->size;
}

// The in-use mapping holding `address`, or nullptr.
Mapping* Holding(Store& store, const void* address) {
  auto* at = static_cast<const uint8_t*>(address);
  for (Mapping* mapping : store.inUse) {
    if (at >= mapping->base && at < mapping->base + mapping->size) return mapping;
  }
  return nullptr;
}

Mapping* NewArena(Store& store, size_t bytes) {
  Mapping* arena = Acquire(store, bytes);
  if (!arena) return nullptr;
  arena->arena = true;
  arena->loading = true;
  return arena;
}

void* Carve(Mapping& arena, size_t bytes) {
  // Never empty: every array must lie inside its arena to be found again.
  if (bytes == 0) bytes = 1;
  size_t at = (arena.used + kAlign - 1) / kAlign * kAlign;
  if (at > arena.size || bytes > arena.size - at || kRedZone > arena.size - at - bytes) return nullptr;
  arena.used = at + bytes + kRedZone;
  ++arena.live;
  TARVEX_UNPOISON(arena.base + at, bytes);
  return arena.base + at;
}

// The running load lets go of its arena; it retires once its arrays have.
void EndLoading(Store& store, Mapping* arena) {
  arena->loading = false;
  if (arena->live == 0) Retire(store, arena);
}

}  // namespace

bool HasKept(size_t bytes) {
  if (bytes < kSmallest || bytes > SIZE_MAX - 2 * kUnit) return false;
  Store& store = TheStore();
  std::lock_guard<std::mutex> hold(store.lock);
  return BestKept(store, bytes) != store.kept.size();
}

void* TakeBlock(size_t bytes) {
  if (bytes >= kSmallest) {
    Store& store = TheStore();
    std::lock_guard<std::mutex> hold(store.lock);
    if (Mapping* mapping = Acquire(store, bytes)) {
      // The rest stays out of bounds for address checking, as past a malloc'd block.
      TARVEX_UNPOISON(mapping->base, bytes);
      return mapping->base;
    }
  }
  return std::malloc(bytes ? bytes : 1);
}

void* Take(size_t bytes) {
  if (LoadContext* load = currentLoad) {
    Store& store = TheStore();
    std::lock_guard<std::mutex> hold(store.lock);
    if (Mapping* arena = load->arena) {
      if (void* array = Carve(*arena, bytes)) return array;
      // Used up: a further arena at least as large takes the rest of the load.
      size_t need = (bytes ? bytes : 1) + kAlign + kRedZone;
      if (Mapping* next = NewArena(store, std::max(need, arena->size))) {
        EndLoading(store, arena);
        load->arena = next;
        return Carve(*next, bytes);
      }
    }
  }
  return std::malloc(bytes ? bytes : 1);
}

void Release(void* array) {
  if (!array) return;
  Store& store = TheStore();
  {
    std::lock_guard<std::mutex> hold(store.lock);
    if (Mapping* mapping = Holding(store, array)) {
      if (!mapping->arena || (--mapping->live == 0 && !mapping->loading)) Retire(store, mapping);
      return;
    }
  }
  std::free(array);
}

void LimitUse(void* block, size_t used, size_t capacity) {
  if (!block || used > capacity) return;
  TARVEX_UNPOISON(block, used);
  TARVEX_POISON(static_cast<char*>(block) + used, capacity - used);
}

LoadArena::LoadArena(size_t expectedBytes) : context_(nullptr), previous_(currentLoad) {
  currentLoad = nullptr;
  if (expectedBytes < kSmallest) return;
  context_ = new (std::nothrow) LoadContext;
  if (!context_) return;
  Store& store = TheStore();
  std::lock_guard<std::mutex> hold(store.lock);
  context_->arena = NewArena(store, expectedBytes);
  currentLoad = context_;
}

LoadArena::~LoadArena() {
  if (context_) {
    Store& store = TheStore();
    {
      std::lock_guard<std::mutex> hold(store.lock);
      if (context_->arena) EndLoading(store, context_->arena);
    }
    delete context_;
  }
  currentLoad = previous_;
}

LoadContext* CurrentLoad() { return currentLoad; }

JoinLoad::JoinLoad(LoadContext* load) : previous_(currentLoad) { currentLoad = load; }

JoinLoad::~JoinLoad() { currentLoad = previous_; }

void ReleaseAll() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> hold(store.lock);
  for (Mapping* mapping : store.kept) Unmap(mapping);
  store.kept.clear();
  store.keptBytes = 0;
}

size_t KeptBytes() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> hold(store.lock);
  return store.keptBytes;
}

}  // namespace model_memory
