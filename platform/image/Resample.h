// Scaling of ARGB surfaces (32-bit words, see PixelFormat.h) for texture
// creation and mip-map generation.
#pragma once

#include <cstdint>

namespace tarvex::image {

enum class ScaleFilter : uint8_t {
  None,   // no scaling: the overlap is copied, the rest is transparent black
  Point,  // nearest texel, sampled at texel centres
  Box,    // average of the source texels each destination texel covers
};

void Resample(ScaleFilter filter, const uint32_t* src, uint32_t srcWidth, uint32_t srcHeight,
              uint32_t* dst, uint32_t dstWidth, uint32_t dstHeight);

// Next mip level: max(1, w/2) x max(1, h/2), each texel the average of the
// 2x2 (or 2x1, 1x2) texels above it. An odd last row or column is dropped,
// as a box filter over a power-of-two chain would.
void HalveBox(const uint32_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t* dst);

}  // namespace tarvex::image
