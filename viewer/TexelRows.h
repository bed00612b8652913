// Rewriting the texels of one locked texture level in place.
#pragma once

#include <cstdint>

using TexelRule = uint32_t (*)(uint32_t);

// Applies rule to width x height A8R8G8B8 texels, row by row, stepping rows by
// the locked pitch (which may exceed a row). Refuses (writes nothing) when
// bits is null or the pitch is shorter than a row.
bool RepackTexelRows(void* bits, int32_t pitch, uint32_t width, uint32_t height, TexelRule rule);
