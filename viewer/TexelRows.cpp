/*
 * Each of the height rows is walked with the locked pitch, and every 4-byte texel is read, passed
 * through rule and written back in place.
 */
#include "TexelRows.h"

#include <cstring>

bool RepackTexelRows(void* bits, int32_t pitch, uint32_t width, uint32_t height, TexelRule rule) {
  // The row width is checked in 64 bits so a large width cannot wrap; a zero height passes and
  // writes nothing.
  if (!bits || !rule || pitch < 0 || static_cast<uint64_t>(width) * 4 > static_cast<uint64_t>(pitch)) return false;
  auto* row = static_cast<uint8_t*>(bits);
  for (uint32_t y = 0; y < height; ++y, row += pitch) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t texel;
      std::memcpy(&texel, row + 4 * x, 4);
      texel = rule(texel);
      std::memcpy(row + 4 * x, &texel, 4);
    }
  }
  return true;
}
