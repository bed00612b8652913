/*
 * Decodes uncompressed and run-length encoded 24- and 32-bit true-colour TGA images into 8-bit
 * ARGB. The format has no signature, so DecodeTga first checks the 18-byte header fields to decide
 * whether the bytes are a TGA at all. It then rejects kinds it does not decode and bounds-checks
 * the pixel data. Each pixel is placed by one lambda that applies the origin bits.
 */
#include "DecodeCommon.h"

namespace tarvex::image {
namespace {

using detail::U16;

constexpr size_t kHeader = 18;

}  // namespace

DecodeStatus DecodeTga(const uint8_t* bytes, size_t size, const DecodeOptions& options, Image* out) {
  if (size < kHeader) return DecodeStatus::NotRecognised;
  uint32_t idLength = bytes[0], mapType = bytes[1], type = bytes[2];
  uint32_t mapLength = U16(bytes + 5), mapBits = bytes[7];
  uint32_t width = U16(bytes + 12), height = U16(bytes + 14);
  uint32_t bits = bytes[16], descriptor = bytes[17];
  // No signature: only a header that looks like one of the TGA kinds counts.
  bool knownType = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  bool knownBits = bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
  if (mapType > 1 || !knownType || !knownBits || (descriptor & 0xc0) != 0) {
    return DecodeStatus::NotRecognised;
  }
  // Types 1, 3, 9 and 11 and 8-, 15- and 16-bit depths are recognised but not decoded.
  if ((type != 2 && type != 10) || (bits != 24 && bits != 32)) return DecodeStatus::Unsupported;
  if (width == 0 || height == 0) return DecodeStatus::BadHeader;
  if (width > options.maxDimension || height > options.maxDimension) return DecodeStatus::TooLarge;

  // Pixel data follows the image ID and the colour map, whose entries take whole bytes: 256
  // entries of 24 bits skip 768 bytes. 64-bit arithmetic keeps the sum from wrapping.
  uint64_t start = kHeader + idLength + (mapType ? uint64_t(mapLength) * ((mapBits + 7) / 8) : 0);
  if (start > size) return DecodeStatus::Truncated;
  uint32_t unit = bits / 8;
  uint64_t pixels = uint64_t(width) * height;
  bool rle = type == 10;
  // Raw data is checked once here; RLE packets are checked one at a time below.
  if (!rle && start + pixels * unit > size) return DecodeStatus::Truncated;

  // Alpha only when the descriptor says the fourth byte carries it.
  bool alpha = bits == 32 && (descriptor & 0x0f) != 0;
  out->kind = FileKind::Tga;
  out->fileFormat = bits == 24 ? PixelFormat::R8G8B8 : alpha ? PixelFormat::A8R8G8B8 : PixelFormat::X8R8G8B8;
  if (options.headerOnly) {
    out->width = width;
    out->height = height;
    out->format = alpha ? PixelFormat::A8R8G8B8 : PixelFormat::X8R8G8B8;
    return DecodeStatus::Ok;
  }
  if (!detail::AllocateArgb(out, width, height, alpha)) return DecodeStatus::OutOfMemory;

  bool topDown = (descriptor & 0x20) != 0, rightToLeft = (descriptor & 0x10) != 0;
  uint8_t* dst = out->data.data();
  // Pixels arrive in file order; i counts them, the origin bits place them.
  auto put = [&](uint64_t i, const uint8_t* p) {
    uint32_t row = uint32_t(i / width), col = uint32_t(i % width);
    // Without the top-down bit, the first row in the file is the bottom row.
    uint32_t y = topDown ? row : height - 1 - row;
    uint32_t x = rightToLeft ? width - 1 - col : col;
    detail::PutArgb(dst + (size_t(y) * width + x) * 4, p[2], p[1], p[0], alpha ? p[3] : 0xff);
  };
  const uint8_t* src = bytes + start;
  const uint8_t* end = bytes + size;
  if (!rle) {
    for (uint64_t i = 0; i < pixels; ++i) put(i, src + i * unit);
    return DecodeStatus::Ok;
  }
  // Packets may run on from one row into the next (common in real files),
  // but never past the last pixel.
  uint64_t i = 0;
  while (i < pixels) {
    if (src >= end) return DecodeStatus::Truncated;
    uint32_t packet = *src++;
    // The low seven bits hold count - 1, so a packet covers 1 to 128 pixels: 0x83 is a run of 4.
    uint32_t count = (packet & 0x7f) + 1;
    if (count > pixels - i) return DecodeStatus::Corrupt;
    // A run packet holds one pixel repeated count times; a raw packet holds count separate pixels.
    if (packet & 0x80) {
      if (size_t(end - src) < unit) return DecodeStatus::Truncated;
      for (uint32_t k = 0; k < count; ++k) put(i++, src);
      src += unit;
    } else {
      if (size_t(end - src) < size_t(count) * unit) return DecodeStatus::Truncated;
      for (uint32_t k = 0; k < count; ++k, src += unit) put(i++, src);
    }
  }
  return DecodeStatus::Ok;
}

}  // namespace tarvex::image
