// Pixel layouts the image decoders produce and the texture layer converts
// between. Every conversion goes through 32-bit ARGB words (alpha in bits
// 31-24, blue in 7-0), the layout of an A8R8G8B8 texel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvex::image {

enum class PixelFormat : uint8_t {
  Unknown,
  R8G8B8,    // 3 bytes: B, G, R
  A8R8G8B8,  // 4 bytes: B, G, R, A
  X8R8G8B8,  // 4 bytes: B, G, R, unused
  R5G6B5,
  X1R5G5B5,
  A1R5G5B5,
  A4R4G4B4,
  X4R4G4B4,
  A8,
  L8,
  A8L8,
  P8,  // reported for palette files only; never stored
  DXT1,
  DXT3,
  DXT5,
};

bool IsBlockCompressed(PixelFormat format);
bool HasAlpha(PixelFormat format);
// Bytes per texel, or per 4x4 block for DXTn; 0 for Unknown and P8.
uint32_t UnitBytes(PixelFormat format);
// Bytes of one row of texels (of blocks for DXTn) and the number of such rows.
uint64_t RowBytes(PixelFormat format, uint32_t width);
uint32_t RowCount(PixelFormat format, uint32_t height);
uint64_t SurfaceBytes(PixelFormat format, uint32_t width, uint32_t height);

// Surface of `format` (rows `pitch` bytes apart) to width*height ARGB words.
// False for formats that cannot be read (Unknown, P8).
bool UnpackToArgb(PixelFormat format, const uint8_t* src, size_t pitch, uint32_t width,
                  uint32_t height, uint32_t* argb);
// width*height ARGB words to a surface of `format`; DXTn is encoded block by block.
bool PackFromArgb(PixelFormat format, const uint32_t* argb, uint32_t width, uint32_t height,
                  uint8_t* dst, size_t pitch);

// One 4x4 block to 16 ARGB words (row-major).
void DecodeDxtBlock(PixelFormat format, const uint8_t* block, uint32_t argb[16]);
void EncodeDxtBlock(PixelFormat format, const uint32_t argb[16], uint8_t* block);

}  // namespace tarvex::image
