// Helpers shared by the decoders (not part of the public interface).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "ImageDecode.h"

namespace tarvex::image::detail {

inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t U32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

// Describes a single-surface 32-bit image and sizes its data; false when the
// memory cannot be had.
inline bool AllocateArgb(Image* out, uint32_t width, uint32_t height, bool alpha) {
  out->width = width;
  out->height = height;
  out->format = alpha ? PixelFormat::A8R8G8B8 : PixelFormat::X8R8G8B8;
  out->mipLevels = 1;
  out->faces = 1;
  out->cube = false;
  Surface s;
  s.width = width;
  s.height = height;
  s.pitch = size_t(width) * 4;
  s.size = s.pitch * height;
  try {
    out->surfaces.assign(1, s);
    out->data.assign(s.size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

inline void PutArgb(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  p[0] = b;
  p[1] = g;
  p[2] = r;
  p[3] = a;
}

}  // namespace tarvex::image::detail
