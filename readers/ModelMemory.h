// Where the readers' large memory comes from. Touching freshly mapped pages
// costs far more than the parsing that fills them, so:
// - large blocks (file buffers, working arrays) are whole mappings, advised
//   for huge pages where the system has them, and kept after use so that the
//   next load finds them already touched;
// - a model's vertex, normal and index arrays are carved from one arena per
//   load, sized from the file, instead of one fresh allocation each.
// FreeModel stays the one release: Release hands an array back to its arena
// (or to free() when it came from malloc), and an arena goes back to the
// kept mappings when its last array does.
#pragma once

#include <cstddef>

namespace model_memory {

// At least `bytes`, from a kept mapping that fits closely, a new mapping, or
// malloc for small sizes. nullptr when memory runs out. Handed back with Release.
void* TakeBlock(size_t bytes);

// Whether TakeBlock(bytes) would find memory touched before (a kept mapping
// that fits closely), rather than fresh pages.
bool HasKept(size_t bytes);

// Of a block taken for `capacity` bytes, only the first `used` may be read:
// address checking sees the rest as out of bounds. Does nothing otherwise.
void LimitUse(void* block, size_t used, size_t capacity);

// A model array: from the arena of the load running on this thread, else
// from malloc. nullptr when memory runs out.
void* Take(size_t bytes);
// Hands back an array from Take or a block from TakeBlock, whichever way it
// was made; nullptr is ignored.
void Release(void* array);

struct LoadContext;

// Makes Take carve from one arena of about `expectedBytes` (more arenas
// follow when it is used up) until the scope ends. Small loads get none.
class LoadArena {
 public:
  explicit LoadArena(size_t expectedBytes);
  ~LoadArena();
  LoadArena(const LoadArena&) = delete;
  LoadArena& operator=(const LoadArena&) = delete;

 private:
  LoadContext* context_;
  LoadContext* previous_;
};

// The load running on this thread, for handing to helper threads; nullptr
// outside a load.
LoadContext* CurrentLoad();

// While in scope, Take on this thread carves from the given load's arenas
// (shared with the thread that runs the load, under the store's lock).
class JoinLoad {
 public:
  explicit JoinLoad(LoadContext* load);
  ~JoinLoad();
  JoinLoad(const JoinLoad&) = delete;
  JoinLoad& operator=(const JoinLoad&) = delete;

 private:
  LoadContext* previous_;
};

// Frees every kept mapping.
void ReleaseAll();
// Bytes of the kept mappings, for checks.
size_t KeptBytes();

}  // namespace model_memory
