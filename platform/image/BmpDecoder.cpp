/*
 * Decodes uncompressed bitmap files with 8-bit palette, 24-bit, or 32-bit pixels (plain or with
 * the standard byte-order bit fields) into one 32-bit surface. Every header field and the whole
 * pixel area are checked against the buffer size before any pixel is read, so the row loop needs
 * no further bounds checks. Pixels are written with PutArgb into memory sized by AllocateArgb. A
 * header-only request returns after describing the dimensions and formats.
 */
#include <climits>

#include "DecodeCommon.h"

namespace tarvex::image {
namespace {

using detail::I32;
using detail::U16;
using detail::U32;

constexpr size_t kFileHeader = 14;

}  // namespace

DecodeStatus DecodeBmp(const uint8_t* bytes, size_t size, const DecodeOptions& options, Image* out) {
  if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M') return DecodeStatus::NotRecognised;
  // Eighteen bytes cover the file header plus the info header's own size field, which is read
  // next.
  if (size < kFileHeader + 4) return DecodeStatus::Truncated;
  uint32_t dataOffset = U32(bytes + 10);
  uint32_t infoSize = U32(bytes + 14);
  if (infoSize == 12) return DecodeStatus::Unsupported;  // OS/2 core header
  // Bounding the info header keeps kFileHeader + infoSize from overflowing and rejects implausible
  // sizes. 40 is the smallest layout holding the width, height, bit count, compression and colour
  // count read below.
  if (infoSize < 40 || infoSize > 1024) return DecodeStatus::BadHeader;
  if (kFileHeader + infoSize > size) return DecodeStatus::Truncated;
  const uint8_t* info = bytes + kFileHeader;
  int32_t signedWidth = I32(info + 4), signedHeight = I32(info + 8);
  uint32_t bits = U16(info + 14), compression = U32(info + 16), coloursUsed = U32(info + 32);
  // INT32_MIN is refused because negating it for a top-down height would overflow.
  if (signedWidth <= 0 || signedHeight == 0 || signedHeight == INT32_MIN) return DecodeStatus::BadHeader;
  bool topDown = signedHeight < 0;
  uint32_t width = uint32_t(signedWidth);
  uint32_t height = topDown ? uint32_t(-signedHeight) : uint32_t(signedHeight);
  if (width > options.maxDimension || height > options.maxDimension) return DecodeStatus::TooLarge;

  bool alpha = false;
  uint32_t paletteSize = 0;
  const uint8_t* palette = nullptr;
  if (bits == 8) {
    if (compression != 0) return DecodeStatus::Unsupported;
    if (coloursUsed > 256) return DecodeStatus::BadHeader;
    // A colour count of zero means a full 256-entry table; each entry takes 4 bytes, stored blue,
    // green, red, reserved.
    paletteSize = coloursUsed ? coloursUsed : 256;
    if (kFileHeader + infoSize + uint64_t(paletteSize) * 4 > size) return DecodeStatus::Truncated;
    palette = bytes + kFileHeader + infoSize;
  } else if (bits == 24) {
    if (compression != 0) return DecodeStatus::Unsupported;
  } else if (bits == 32) {
    if (compression == 3) {
      // Bit fields: only the plain byte layout; the masks follow a 40-byte
      // header and sit inside the larger ones.
      if (kFileHeader + 40 + 12 > size) return DecodeStatus::Truncated;
      const uint8_t* masks = info + 40;
      if (U32(masks) != 0xff0000 || U32(masks + 4) != 0xff00 || U32(masks + 8) != 0xff) {
        return DecodeStatus::Unsupported;
      }
      // Alpha is used only when the header is long enough to hold an alpha mask and that mask
      // selects the top byte.
      alpha = infoSize >= 56 && U32(masks + 12) == 0xff000000u;
    } else if (compression != 0) {
      return DecodeStatus::Unsupported;
    }
  } else {
    return DecodeStatus::Unsupported;
  }

  // Rows are padded to a multiple of 4 bytes: width 5 at 24 bits gives (120 + 31) / 32 * 4 = 16
  // bytes.
  uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  if (dataOffset < kFileHeader + infoSize) return DecodeStatus::BadHeader;
  // The whole pixel area must fit, computed in 64 bits so a large stride times height cannot wrap.
  if (uint64_t(dataOffset) + stride * height > size) return DecodeStatus::Truncated;

  out->kind = FileKind::Bmp;
  out->fileFormat = bits == 8    ? PixelFormat::P8
                    : bits == 24 ? PixelFormat::R8G8B8
                    : alpha      ? PixelFormat::A8R8G8B8
                                 : PixelFormat::X8R8G8B8;
  if (options.headerOnly) {
    out->width = width;
    out->height = height;
    // Describes the decoded layout without allocating, so surfaces and data stay empty.
    out->format = alpha ? PixelFormat::A8R8G8B8 : PixelFormat::X8R8G8B8;
    return DecodeStatus::Ok;
  }
  if (!detail::AllocateArgb(out, width, height, alpha)) return DecodeStatus::OutOfMemory;
  for (uint32_t row = 0; row < height; ++row) {
    const uint8_t* src = bytes + dataOffset + row * stride;
    // Bottom-up files store the last row first: with height 3, source row 0 lands at y = 2.
    uint32_t y = topDown ? row : height - 1 - row;
    uint8_t* dst = out->data.data() + size_t(y) * width * 4;
    for (uint32_t x = 0; x < width; ++x, dst += 4) {
      if (bits == 8) {
        // An index past the palette reads as black rather than failing the file.
        uint32_t index = src[x];
        if (index < paletteSize) {
          const uint8_t* p = palette + index * 4;
          detail::PutArgb(dst, p[2], p[1], p[0], 0xff);
        } else {
          detail::PutArgb(dst, 0, 0, 0, 0xff);
        }
      } else {
        const uint8_t* p = src + size_t(x) * (bits / 8);
        // Source bytes are blue, green, red, plus alpha for 32-bit; 32-bit data without an alpha
        // mask gets opaque alpha.
        detail::PutArgb(dst, p[2], p[1], p[0], alpha ? p[3] : 0xff);
      }
    }
  }
  return DecodeStatus::Ok;
}

}  // namespace tarvex::image
