// Image file decoders for textures: DDS, TGA, BMP, PNG and JPEG, recognised
// by content. Portable (no Windows types); every failure is a status, never
// a crash, whatever the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PixelFormat.h"

namespace tarvex::image {

enum class FileKind : uint8_t { Bmp, Jpeg, Tga, Png, Dds };

enum class DecodeStatus : uint8_t {
  Ok,
  NotRecognised,  // no known signature or plausible TGA header
  Truncated,      // the data ends before the image does
  BadHeader,      // inconsistent or out-of-range header fields
  Unsupported,    // a valid file of a kind we do not decode
  TooLarge,       // dimensions past the limit
  Corrupt,        // the pixel data itself is broken
  OutOfMemory,
};

const char* StatusText(DecodeStatus status);

struct Surface {
  uint32_t width = 0, height = 0;
  size_t offset = 0;  // into Image::data
  size_t pitch = 0;   // bytes between rows (between rows of blocks for DXTn)
  size_t size = 0;
};

struct Image {
  FileKind kind = FileKind::Bmp;
  // What the file stores (information only: 24-bit files say R8G8B8, palette files P8).
  PixelFormat fileFormat = PixelFormat::Unknown;
  // Layout of `data`: the DDS format as stored, else X8R8G8B8 or A8R8G8B8.
  PixelFormat format = PixelFormat::Unknown;
  uint32_t width = 0, height = 0;
  uint32_t mipLevels = 1;
  uint32_t faces = 1;  // 6 for a cube map, in the order +X, -X, +Y, -Y, +Z, -Z
  bool cube = false;
  // faces * mipLevels surfaces, face by face, largest level first. Empty
  // after a header-only decode.
  std::vector<Surface> surfaces;
  std::vector<uint8_t> data;

  const Surface& At(uint32_t face, uint32_t level) const { return surfaces[face * mipLevels + level]; }
  const uint8_t* Bits(uint32_t face, uint32_t level) const { return data.data() + At(face, level).offset; }
};

struct DecodeOptions {
  bool headerOnly = false;      // fill the description, decode no pixels
  uint32_t maxDimension = 16384;
};

DecodeStatus DecodeImage(const uint8_t* bytes, size_t size, const DecodeOptions& options, Image* out);

// The decoders behind DecodeImage, for callers that already know the kind.
DecodeStatus DecodeDds(const uint8_t* bytes, size_t size, const DecodeOptions& options, Image* out);
DecodeStatus DecodeTga(const uint8_t* bytes, size_t size, const DecodeOptions& options, Image* out);
DecodeStatus DecodeBmp(const uint8_t* bytes, size_t size, const DecodeOptions& options, Image* out);
DecodeStatus DecodePng(const uint8_t* bytes, size_t size, const DecodeOptions& options, Image* out);
DecodeStatus DecodeJpeg(const uint8_t* bytes, size_t size, const DecodeOptions& options, Image* out);

}  // namespace tarvex::image
