/*
 * Reads a DDS container: it validates the 124-byte header, maps its pixel-format block to a
 * PixelFormat through PickFormat, and lays out one surface per face and mip level, face by face
 * with the largest level first. Surface sizes come from RowBytes and SurfaceBytes, and their
 * running total must fit in the data after the header before anything is copied. Pixel data is
 * copied as stored, except that red/blue-swapped 32-bit layouts are reordered in place. Volume
 * textures and partial cube maps are refused.
 */
#include <algorithm>
#include <cstring>

#include "DecodeCommon.h"

namespace tarvex::image {
namespace {

using detail::U32;

constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;
// Pixel data starts after the 4-byte magic and the 124-byte header.
constexpr size_t kDataStart = 4 + kHeaderSize;

constexpr uint32_t kFlagDepth = 0x800000;
constexpr uint32_t kPfAlphaPixels = 0x1;
constexpr uint32_t kPfAlpha = 0x2;
constexpr uint32_t kPfFourCC = 0x4;
constexpr uint32_t kPfRgb = 0x40;
constexpr uint32_t kPfLuminance = 0x20000;
constexpr uint32_t kCaps2Cube = 0x200;
constexpr uint32_t kCaps2AllFaces = 0xfc00;
constexpr uint32_t kCaps2Volume = 0x200000;

// Packs four characters low byte first, so the value matches the field as read by U32: for
// 'D','X','T','1', 'D' lands in the low byte.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}

// One uncompressed layout: the bit count and four channel masks that must all match exactly, and
// the format they map to.
struct Masks {
  uint32_t bits, r, g, b, a;
  PixelFormat format;
  bool swapRedBlue;  // stored as R, G, B, A bytes: turned into B, G, R, A
};

// Uncompressed layouts we keep; a mask set not listed here is refused.
constexpr Masks kRgbLayouts[] = {
    {32, 0xff0000, 0xff00, 0xff, 0xff000000, PixelFormat::A8R8G8B8, false},
    {32, 0xff0000, 0xff00, 0xff, 0, PixelFormat::X8R8G8B8, false},
    {32, 0xff, 0xff00, 0xff0000, 0xff000000, PixelFormat::A8R8G8B8, true},
    {32, 0xff, 0xff00, 0xff0000, 0, PixelFormat::X8R8G8B8, true},
    {24, 0xff0000, 0xff00, 0xff, 0, PixelFormat::R8G8B8, false},
    {16, 0xf800, 0x7e0, 0x1f, 0, PixelFormat::R5G6B5, false},
    {16, 0x7c00, 0x3e0, 0x1f, 0x8000, PixelFormat::A1R5G5B5, false},
    {16, 0x7c00, 0x3e0, 0x1f, 0, PixelFormat::X1R5G5B5, false},
    {16, 0xf00, 0xf0, 0xf, 0xf000, PixelFormat::A4R4G4B4, false},
    {16, 0xf00, 0xf0, 0xf, 0, PixelFormat::X4R4G4B4, false},
};

// Reads the pixel-format block: flags at +4, FourCC at +8, bit count at +12 and masks from +16. A
// FourCC takes priority, then RGB masks, then luminance, then alpha-only; anything else is
// Unsupported. swapRedBlue becomes true only for an RGB layout that stores red in the low byte.
DecodeStatus PickFormat(const uint8_t* pf, PixelFormat* format, bool* swapRedBlue) {
  uint32_t flags = U32(pf + 4), fourcc = U32(pf + 8), bits = U32(pf + 12);
  uint32_t r = U32(pf + 16), g = U32(pf + 20), b = U32(pf + 24);
  // The alpha mask counts only when an alpha flag is set, so a stray mask in an opaque file still
  // matches an X layout.
  uint32_t a = (flags & (kPfAlphaPixels | kPfAlpha)) ? U32(pf + 28) : 0;
  *swapRedBlue = false;
  if (flags & kPfFourCC) {
    switch (fourcc) {
      case FourCC('D', 'X', 'T', '1'): *format = PixelFormat::DXT1; return DecodeStatus::Ok;
      case FourCC('D', 'X', 'T', '3'): *format = PixelFormat::DXT3; return DecodeStatus::Ok;
      case FourCC('D', 'X', 'T', '5'): *format = PixelFormat::DXT5; return DecodeStatus::Ok;
      // Some writers put the Direct3D format number where the code goes.
      case 20: *format = PixelFormat::R8G8B8; return DecodeStatus::Ok;
      case 21: *format = PixelFormat::A8R8G8B8; return DecodeStatus::Ok;
      case 22: *format = PixelFormat::X8R8G8B8; return DecodeStatus::Ok;
      case 23: *format = PixelFormat::R5G6B5; return DecodeStatus::Ok;
      case 24: *format = PixelFormat::X1R5G5B5; return DecodeStatus::Ok;
      case 25: *format = PixelFormat::A1R5G5B5; return DecodeStatus::Ok;
      case 26: *format = PixelFormat::A4R4G4B4; return DecodeStatus::Ok;
      case 28: *format = PixelFormat::A8; return DecodeStatus::Ok;
      case 30: *format = PixelFormat::X4R4G4B4; return DecodeStatus::Ok;
      case 50: *format = PixelFormat::L8; return DecodeStatus::Ok;
      case 51: *format = PixelFormat::A8L8; return DecodeStatus::Ok;
      default: return DecodeStatus::Unsupported;
    }
  }
  if (flags & kPfRgb) {
    for (const Masks& m : kRgbLayouts) {
      // All five values must match: 16 bits with masks 0x7c00, 0x3e0, 0x1f and no alpha picks
      // X1R5G5B5.
      if (m.bits == bits && m.r == r && m.g == g && m.b == b && m.a == a) {
        *format = m.format;
        *swapRedBlue = m.swapRedBlue;
        return DecodeStatus::Ok;
      }
    }
    return DecodeStatus::Unsupported;
  }
  if (flags & kPfLuminance) {
    if (bits == 8 && r == 0xff && a == 0) {
      *format = PixelFormat::L8;
      return DecodeStatus::Ok;
    }
    if (bits == 16 && r == 0xff && a == 0xff00) {
      *format = PixelFormat::A8L8;
      return DecodeStatus::Ok;
    }
    return DecodeStatus::Unsupported;
  }
  if ((flags & kPfAlpha) && bits == 8 && a == 0xff) {
    *format = PixelFormat::A8;
    return DecodeStatus::Ok;
  }
  return DecodeStatus::Unsupported;
}

// Counts levels down to 1x1 along the larger side: 256x64 halves 256 to 1 in eight steps, giving 9
// levels.
uint32_t FullChain(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  for (uint32_t size = std::max(width, height); size > 1; size >>= 1) ++levels;
  return levels;
}

}  // namespace

DecodeStatus DecodeDds(const uint8_t* bytes, size_t size, const DecodeOptions& options, Image* out) {
  if (size < 4 || std::memcmp(bytes, "DDS ", 4) != 0) return DecodeStatus::NotRecognised;
  if (size < kDataStart) return DecodeStatus::Truncated;
  const uint8_t* h = bytes + 4;
  // The pixel-format block sits 72 bytes into the header.
  const uint8_t* pf = h + 72;
  if (U32(h) != kHeaderSize || U32(pf) != kPixelFormatSize) return DecodeStatus::BadHeader;
  uint32_t flags = U32(h + 4), height = U32(h + 8), width = U32(h + 12);
  uint32_t depth = U32(h + 20), mipCount = U32(h + 24), caps2 = U32(h + 108);
  // A depth counts only when its flag is set, and a depth of 0 or 1 is treated as flat.
  if ((caps2 & kCaps2Volume) || ((flags & kFlagDepth) && depth > 1)) return DecodeStatus::Unsupported;
  if (width == 0 || height == 0) return DecodeStatus::BadHeader;
  if (width > options.maxDimension || height > options.maxDimension) return DecodeStatus::TooLarge;
  // The count is taken whether or not its flag is set: writers disagree on the
  // flag, and a count past the full chain is refused either way.
  uint32_t levels = std::max<uint32_t>(mipCount, 1);
  // A mip count of 0 reads as one level. Capping it at the full chain bounds the surface count
  // before the reserve below.
  if (levels > FullChain(width, height)) return DecodeStatus::BadHeader;
  bool cube = (caps2 & kCaps2Cube) != 0;
  // A cube map needs all six face bits and square faces.
  if (cube && ((caps2 & kCaps2AllFaces) != kCaps2AllFaces || width != height)) {
    return DecodeStatus::BadHeader;  // partial cube maps are not textures we can make
  }
  PixelFormat format;
  bool swapRedBlue;
  DecodeStatus status = PickFormat(pf, &format, &swapRedBlue);
  if (status != DecodeStatus::Ok) return status;

  uint32_t faces = cube ? 6 : 1;
  std::vector<Surface> surfaces;
  uint64_t total = 0;
  try {
    surfaces.reserve(size_t(faces) * levels);
    for (uint32_t face = 0; face < faces; ++face) {
      for (uint32_t level = 0; level < levels; ++level) {
        Surface s;
        // Each level halves the size but never drops below 1: a 4x16 image at level 3 is 1x2.
        s.width = std::max<uint32_t>(1, width >> level);
        s.height = std::max<uint32_t>(1, height >> level);
        s.pitch = size_t(RowBytes(format, s.width));
        s.size = size_t(SurfaceBytes(format, s.width, s.height));
        s.offset = size_t(total);
        total += s.size;
        // Checking after each addition stops as soon as the declared surfaces run past the data.
        // total stays within size, so the size_t casts of total and offset keep their values.
        if (total > size - kDataStart) return DecodeStatus::Truncated;
        surfaces.push_back(s);
      }
    }
  } catch (const std::bad_alloc&) {
    return DecodeStatus::OutOfMemory;
  }

  out->kind = FileKind::Dds;
  out->fileFormat = format;
  out->format = format;
  out->width = width;
  out->height = height;
  out->mipLevels = levels;
  out->faces = faces;
  out->cube = cube;
  // Header-only decoding leaves surfaces and data empty but still reports dimensions, level count
  // and faces.
  if (options.headerOnly) return DecodeStatus::Ok;
  try {
    // Copies exactly the surfaces' bytes; anything after them in the file is ignored.
    out->data.assign(bytes + kDataStart, bytes + kDataStart + total);
    out->surfaces = std::move(surfaces);
  } catch (const std::bad_alloc&) {
    return DecodeStatus::OutOfMemory;
  }
  if (swapRedBlue) {
    // Swaps bytes 0 and 2 of every 4-byte pixel, turning R, G, B, A into B, G, R, A. Only 32-bit
    // layouts set swapRedBlue.
    for (size_t i = 0; i + 3 < out->data.size(); i += 4) std::swap(out->data[i], out->data[i + 2]);
  }
  return DecodeStatus::Ok;
}

}  // namespace tarvex::image
