/*
 * Scales and halves surfaces of 32-bit words, treating each of the four bytes as an independent
 * 8-bit channel. Resample copies the overlap when no scaling applies, and otherwise dispatches to
 * nearest-texel or area-average sampling. HalveBox builds one mip level from the one above.
 */
#include "Resample.h"

#include <algorithm>
#include <cstddef>

namespace tarvex::image {
namespace {

void ResamplePoint(const uint32_t* src, uint32_t sw, uint32_t sh, uint32_t* dst, uint32_t dw,
                   uint32_t dh) {
  for (uint32_t y = 0; y < dh; ++y) {
    // Maps destination texel centres onto the source as floor((2y+1)*sh / (2*dh)). For sh = 4 and
    // dh = 3, rows 0, 2 and 3 are sampled.
    uint32_t sy = uint32_t((uint64_t(y) * 2 + 1) * sh / (uint64_t(dh) * 2));
    for (uint32_t x = 0; x < dw; ++x) {
      uint32_t sx = uint32_t((uint64_t(x) * 2 + 1) * sw / (uint64_t(dw) * 2));
      dst[size_t(y) * dw + x] = src[size_t(sy) * sw + sx];
    }
  }
}

void ResampleBox(const uint32_t* src, uint32_t sw, uint32_t sh, uint32_t* dst, uint32_t dw,
                 uint32_t dh) {
  for (uint32_t y = 0; y < dh; ++y) {
    // Covers source rows floor(y*sh/dh) up to ceil((y+1)*sh/dh), at least one row, so neighbours
    // may share a row. For sh = 3 and dh = 2, output 0 averages rows 0-1 and output 1 rows 1-2.
    uint32_t y0 = uint32_t(uint64_t(y) * sh / dh);
    uint32_t y1 = std::max(y0 + 1, uint32_t((uint64_t(y + 1) * sh + dh - 1) / dh));
    for (uint32_t x = 0; x < dw; ++x) {
      uint32_t x0 = uint32_t(uint64_t(x) * sw / dw);
      uint32_t x1 = std::max(x0 + 1, uint32_t((uint64_t(x + 1) * sw + dw - 1) / dw));
      uint64_t sum[4] = {0, 0, 0, 0};
      for (uint32_t sy = y0; sy < y1; ++sy) {
        for (uint32_t sx = x0; sx < x1; ++sx) {
          uint32_t c = src[size_t(sy) * sw + sx];
          for (int k = 0; k < 4; ++k) sum[k] += (c >> (8 * k)) & 0xff;
        }
      }
      uint64_t n = uint64_t(y1 - y0) * (x1 - x0);
      uint32_t out = 0;
      // Each channel is averaged and rounded by adding n/2.
      for (int k = 0; k < 4; ++k) out |= uint32_t((sum[k] + n / 2) / n) << (8 * k);
      dst[size_t(y) * dw + x] = out;
    }
  }
}

}  // namespace

void Resample(ScaleFilter filter, const uint32_t* src, uint32_t srcWidth, uint32_t srcHeight,
              uint32_t* dst, uint32_t dstWidth, uint32_t dstHeight) {
  // Equal sizes are copied directly, whatever the filter.
  if (filter == ScaleFilter::None || (srcWidth == dstWidth && srcHeight == dstHeight)) {
    for (uint32_t y = 0; y < dstHeight; ++y)
      for (uint32_t x = 0; x < dstWidth; ++x)
        dst[size_t(y) * dstWidth + x] =
            x < srcWidth && y < srcHeight ? src[size_t(y) * srcWidth + x] : 0;
  } else if (filter == ScaleFilter::Point) {
    ResamplePoint(src, srcWidth, srcHeight, dst, dstWidth, dstHeight);
  } else {
    ResampleBox(src, srcWidth, srcHeight, dst, dstWidth, dstHeight);
  }
}

void HalveBox(const uint32_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t* dst) {
  uint32_t dw = std::max<uint32_t>(1, srcWidth / 2), dh = std::max<uint32_t>(1, srcHeight / 2);
  // A dimension of 1 is not halved, so n is 1, 2 or 4 texels.
  uint32_t stepX = srcWidth > 1 ? 2 : 1, stepY = srcHeight > 1 ? 2 : 1;
  uint32_t n = stepX * stepY;
  for (uint32_t y = 0; y < dh; ++y) {
    for (uint32_t x = 0; x < dw; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for (uint32_t j = 0; j < stepY; ++j) {
        for (uint32_t i = 0; i < stepX; ++i) {
          uint32_t c = src[size_t(y * stepY + j) * srcWidth + x * stepX + i];
          for (int k = 0; k < 4; ++k) sum[k] += (c >> (8 * k)) & 0xff;
        }
      }
      uint32_t out = 0;
      for (int k = 0; k < 4; ++k) out |= ((sum[k] + n / 2) / n) << (8 * k);
      dst[size_t(y) * dw + x] = out;
    }
  }
}

}  // namespace tarvex::image
