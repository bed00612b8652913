// Large malloc'd blocks kept after use. Touching freshly mapped pages costs
// far more than the parsing that fills them, so a model freed and the next one
// loaded reuse the same memory. Every block is an ordinary malloc'd block:
// whoever holds one may still release it with free().
#pragma once

#include <cstddef>

namespace large_blocks {

// At least `bytes`, from a kept block that fits closely or else from malloc.
// nullptr when memory runs out.
void* Take(size_t bytes);

// Hands back a malloc'd block; it is kept when large enough to matter and
// within the cap, else freed. nullptr is ignored.
void Give(void* block);

// Of a block taken for `capacity` bytes, only the first `used` may be read:
// address checking sees the rest as out of bounds. Does nothing otherwise.
void LimitUse(void* block, size_t used, size_t capacity);

// Frees every kept block.
void ReleaseAll();

// Bytes kept now, for checks.
size_t KeptBytes();

}  // namespace large_blocks
