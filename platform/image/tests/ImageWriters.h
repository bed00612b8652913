// Writers of small image files for tests, fuzz seeds and the texture-layer
// tests: every fixture is made here, none is read from disk.
#pragma once

#include <cstdint>
#include <vector>

#include "PixelFormat.h"

namespace tarvex::image::testing {

using Bytes = std::vector<uint8_t>;

// ARGB words, top row first.
struct Pixels {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> argb;
  uint32_t At(uint32_t x, uint32_t y) const { return argb[size_t(y) * width + x]; }
};

// A pattern in which neighbouring texels differ; `seed` tells images apart.
Pixels Pattern(uint32_t width, uint32_t height, bool alpha, uint32_t seed = 0);

// DDS header fields as written (the 4-byte magic and the 124-byte header).
struct DdsFields {
  uint32_t headerSize = 124, flags = 0x1007, height = 0, width = 0, pitch = 0, depth = 0, mipCount = 0;
  uint32_t pfSize = 32, pfFlags = 0, fourCC = 0, bits = 0, rMask = 0, gMask = 0, bMask = 0, aMask = 0;
  uint32_t caps = 0x1000, caps2 = 0;
};
DdsFields DdsFieldsFor(PixelFormat format, uint32_t width, uint32_t height, uint32_t mipCount, bool cube);
Bytes DdsHeader(const DdsFields& fields);
// A whole DDS file: every face's chain of `mipCount` levels, each made from
// Pattern(level size, face * 16 + level) in `format`.
Bytes WriteDds(PixelFormat format, uint32_t width, uint32_t height, uint32_t mipCount, bool cube);
// The level a WriteDds file holds, as ARGB after the format's own rounding.
Pixels DdsLevelPixels(PixelFormat format, uint32_t width, uint32_t height, uint32_t face, uint32_t level);

Bytes TgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t bits, uint8_t descriptor);
Bytes WriteTga(const Pixels& pixels, int bits, bool rle, bool topDown);
// 32-bit BMP writes alpha only in its fourth byte (BI_RGB).
Bytes WriteBmp(const Pixels& pixels, int bits, bool topDown);
// colourType and depth as libpng takes them; palette images use the distinct colours of `pixels`.
Bytes WritePng(const Pixels& pixels, int colourType, int depth = 8, bool interlaced = false);
Bytes WriteJpeg(const Pixels& pixels, int quality, bool grey = false);

}  // namespace tarvex::image::testing
