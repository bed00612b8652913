/*
 * Converts texels between stored layouts and 32-bit ARGB words, and encodes and decodes DXT1, DXT3
 * and DXT5 4x4 blocks. Uncompressed texels go through UnpackTexel and PackTexel, which use
 * little-endian loads and stores and widen or narrow the bit fields. Blocks go through
 * DecodeDxtBlock and EncodeDxtBlock, which build the colour and alpha palettes the blocks index
 * into. UnpackToArgb and PackFromArgb walk whole surfaces with rows pitch bytes apart and pick the
 * texel or block path by format. RowBytes, RowCount and SurfaceBytes give the storage those walks
 * assume.
 */
#include "PixelFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tarvex::image {
namespace {

// Each component must already be in 0..255, or it spills into the next field.
inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}
inline uint32_t A(uint32_t c) { return c >> 24; }
inline uint32_t R(uint32_t c) { return (c >> 16) & 0xff; }
inline uint32_t G(uint32_t c) { return (c >> 8) & 0xff; }
inline uint32_t B(uint32_t c) { return c & 0xff; }

// Widens by copying the top bits into the freed low bits, so 0 stays 0 and the maximum becomes
// 255: Expand5(31) = 248|7 = 255, Expand5(16) = 128|4 = 132, Expand6(63) = 252|3 = 255,
// Expand4(15) = 15*17 = 255.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
inline uint32_t Expand4(uint32_t v) { return v * 17; }
// Rounded rather than truncated, so a value survives an expand/narrow round trip.
inline uint32_t Narrow(uint32_t v, uint32_t max) { return (v * max + 127) / 255; }

// Texels are little-endian, so an A8R8G8B8 texel stored as B, G, R, A loads straight into an ARGB
// word.
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// p[3] is widened first because, promoted to int, 255 << 24 would overflow.
inline uint32_t Load32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Red, green and blue take 5, 6 and 5 bits from the top, and the result is always opaque: 0xF800
// gives 0xFFFF0000.
inline uint32_t From565(uint32_t v) {
  return Argb(255, Expand5(v >> 11), Expand6((v >> 5) & 63), Expand5(v & 31));
}
inline uint32_t To565(uint32_t c) {
  return (Narrow(R(c), 31) << 11) | (Narrow(G(c), 63) << 5) | Narrow(B(c), 31);
}

// Formats without a texel layout here (Unknown, P8, DXTn) yield 0, transparent black.
uint32_t UnpackTexel(PixelFormat format, const uint8_t* p) {
  switch (format) {
    case PixelFormat::R8G8B8: return Argb(255, p[2], p[1], p[0]);
    case PixelFormat::A8R8G8B8: return Load32(p);
    case PixelFormat::X8R8G8B8: return Load32(p) | 0xff000000u;
    case PixelFormat::R5G6B5: return From565(Load16(p));
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5: {
      uint32_t v = Load16(p);
      // X1R5G5B5 ignores bit 15 and is always opaque; A1R5G5B5 takes alpha 255 or 0 from that bit.
      uint32_t a = format == PixelFormat::X1R5G5B5 || (v & 0x8000) ? 255 : 0;
      return Argb(a, Expand5((v >> 10) & 31), Expand5((v >> 5) & 31), Expand5(v & 31));
    }
    case PixelFormat::A4R4G4B4:
    case PixelFormat::X4R4G4B4: {
      uint32_t v = Load16(p);
      uint32_t a = format == PixelFormat::X4R4G4B4 ? 255 : Expand4(v >> 12);
      return Argb(a, Expand4((v >> 8) & 15), Expand4((v >> 4) & 15), Expand4(v & 15));
    }
    case PixelFormat::A8: return Argb(p[0], 0, 0, 0);
    case PixelFormat::L8: return Argb(255, p[0], p[0], p[0]);
    // Byte 0 is luminance and byte 1 is alpha.
    case PixelFormat::A8L8: return Argb(p[1], p[0], p[0], p[0]);
    default: return 0;
  }
}

// The weights 77, 150 and 29 sum to 256, and the +128 rounds, so white gives (255*256+128)>>8 =
// 255.
inline uint32_t Luminance(uint32_t c) { return (R(c) * 77 + G(c) * 150 + B(c) * 29 + 128) >> 8; }

// Inverse of UnpackTexel, with rounded narrowing. For formats it does not handle, nothing is
// written.
void PackTexel(PixelFormat format, uint32_t c, uint8_t* p) {
  switch (format) {
    case PixelFormat::R8G8B8:
      p[0] = static_cast<uint8_t>(B(c));
      p[1] = static_cast<uint8_t>(G(c));
      p[2] = static_cast<uint8_t>(R(c));
      break;
    case PixelFormat::A8R8G8B8: Store32(p, c); break;
    case PixelFormat::X8R8G8B8: Store32(p, c | 0xff000000u); break;
    case PixelFormat::R5G6B5: Store16(p, To565(c)); break;
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5: {
      // The single alpha bit is set when alpha is at least 128.
      uint32_t a = format == PixelFormat::X1R5G5B5 || A(c) >= 128 ? 0x8000 : 0;
      Store16(p, a | (Narrow(R(c), 31) << 10) | (Narrow(G(c), 31) << 5) | Narrow(B(c), 31));
      break;
    }
    case PixelFormat::A4R4G4B4:
    case PixelFormat::X4R4G4B4: {
      uint32_t a = format == PixelFormat::X4R4G4B4 ? 15 : Narrow(A(c), 15);
      Store16(p, (a << 12) | (Narrow(R(c), 15) << 8) | (Narrow(G(c), 15) << 4) | Narrow(B(c), 15));
      break;
    }
    case PixelFormat::A8: p[0] = static_cast<uint8_t>(A(c)); break;
    case PixelFormat::L8: p[0] = static_cast<uint8_t>(Luminance(c)); break;
    case PixelFormat::A8L8:
      p[0] = static_cast<uint8_t>(Luminance(c));
      p[1] = static_cast<uint8_t>(A(c));
      break;
    default: break;
  }
}

// Squared RGB distance with alpha ignored; the maximum, 3*255*255, fits easily.
inline uint32_t Distance(uint32_t a, uint32_t b) {
  int dr = int(R(a)) - int(R(b)), dg = int(G(a)) - int(G(b)), db = int(B(a)) - int(B(b));
  return uint32_t(dr * dr + dg * dg + db * db);
}

// The four colours a DXT colour block selects from.
void ColourPalette(uint32_t c0, uint32_t c1, bool allowThreeColour, uint32_t out[4]) {
  uint32_t p0 = From565(c0), p1 = From565(c1);
  out[0] = p0;
  out[1] = p1;
  // c0 > c1 selects four colours, the middle two at thirds; otherwise, when allowed, three colours
  // plus transparent black. DXT3 and DXT5 colour blocks pass false and always get four. With red
  // endpoints 255 and 0, entries 2 and 3 get red 170 and 85.
  if (c0 > c1 || !allowThreeColour) {
    out[2] = Argb(255, (2 * R(p0) + R(p1)) / 3, (2 * G(p0) + G(p1)) / 3, (2 * B(p0) + B(p1)) / 3);
    out[3] = Argb(255, (R(p0) + 2 * R(p1)) / 3, (G(p0) + 2 * G(p1)) / 3, (B(p0) + 2 * B(p1)) / 3);
  } else {
    out[2] = Argb(255, (R(p0) + R(p1)) / 2, (G(p0) + G(p1)) / 2, (B(p0) + B(p1)) / 2);
    out[3] = 0;  // transparent black
  }
}

// With a0 > a1, six values are interpolated in sevenths: a0 = 255, a1 = 0 gives out[2] = 6*255/7 =
// 218. Otherwise four values in fifths plus fixed 0 and 255.
void AlphaPalette(uint32_t a0, uint32_t a1, uint32_t out[8]) {
  out[0] = a0;
  out[1] = a1;
  if (a0 > a1) {
    for (uint32_t i = 1; i <= 6; ++i) out[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (uint32_t i = 1; i <= 4; ++i) out[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    out[6] = 0;
    out[7] = 255;
  }
}

// Bytes 0-3 hold the two 5:6:5 endpoints and bytes 4-7 sixteen 2-bit indices, texel 0 in the
// lowest bits.
void DecodeColourBlock(const uint8_t* p, bool allowThreeColour, uint32_t argb[16]) {
  uint32_t palette[4];
  ColourPalette(Load16(p), Load16(p + 2), allowThreeColour, palette);
  uint32_t bits = Load32(p + 4);
  for (int i = 0; i < 16; ++i) argb[i] = palette[(bits >> (2 * i)) & 3];
}

// Endpoints are the two texels farthest apart, indices the nearest of the
// four colours: quick and plain, good enough for textures converted at load time.
void EncodeColourBlock(const uint32_t argb[16], bool punchThrough, uint8_t* out) {
  bool transparent[16];
  // Only DXT1 marks texels transparent. DXT3 and DXT5 carry alpha separately, so every texel takes
  // part in fitting there.
  for (int i = 0; i < 16; ++i) transparent[i] = punchThrough && A(argb[i]) < 128;
  uint32_t first = 0, second = 0, widest = 0;
  bool any = false;
  for (int i = 0; i < 16; ++i) {
    if (transparent[i]) continue;
    // Seeding with the first opaque texel gives a uniform block that colour; with no opaque texel
    // both endpoints stay 0.
    if (!any) first = second = argb[i];
    any = true;
    // Every opaque pair is compared (120 pairs for a fully opaque block); the first pair reaching
    // the largest distance is kept.
    for (int j = i + 1; j < 16; ++j) {
      if (transparent[j]) continue;
      uint32_t d = Distance(argb[i], argb[j]);
      if (d > widest) {
        widest = d;
        first = argb[i];
        second = argb[j];
      }
    }
  }
  uint32_t c0 = To565(first), c1 = To565(second);
  bool hasTransparent = false;
  for (bool t : transparent) hasTransparent |= t;
  // Four-colour blocks need c0 > c1, three-colour blocks (with the
  // transparent index) need c0 <= c1.
  if (hasTransparent ? c0 > c1 : c0 < c1) std::swap(c0, c1);
  uint32_t palette[4];
  ColourPalette(c0, c1, true, palette);
  // Equal endpoints land on the three-colour side here. Every opaque texel then keeps index 0,
  // which decodes to c0 in either mode.
  bool fourColour = c0 > c1;
  uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    uint32_t index = 0;
    if (transparent[i]) {
      index = 3;
    } else if (c0 != c1) {
      uint32_t best = ~0u;
      // A three-colour block searches only the first three entries, because the fourth is
      // transparent.
      for (uint32_t k = 0; k < (fourColour ? 4u : 3u); ++k) {
        uint32_t d = Distance(argb[i], palette[k]);
        if (d < best) {
          best = d;
          index = k;
        }
      }
    }
    bits |= index << (2 * i);
  }
  Store16(out, c0);
  Store16(out + 2, c1);
  Store32(out + 4, bits);
}

}  // namespace

bool IsBlockCompressed(PixelFormat format) {
  return format == PixelFormat::DXT1 || format == PixelFormat::DXT3 || format == PixelFormat::DXT5;
}

bool HasAlpha(PixelFormat format) {
  switch (format) {
    case PixelFormat::A8R8G8B8:
    case PixelFormat::A1R5G5B5:
    case PixelFormat::A4R4G4B4:
    case PixelFormat::A8:
    case PixelFormat::A8L8:
    // DXT1 counts as having alpha through its transparent index.
    case PixelFormat::DXT1:
    case PixelFormat::DXT3:
    case PixelFormat::DXT5: return true;
    default: return false;
  }
}

uint32_t UnitBytes(PixelFormat format) {
  switch (format) {
    case PixelFormat::R8G8B8: return 3;
    case PixelFormat::A8R8G8B8:
    case PixelFormat::X8R8G8B8: return 4;
    case PixelFormat::R5G6B5:
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5:
    case PixelFormat::A4R4G4B4:
    case PixelFormat::X4R4G4B4:
    case PixelFormat::A8L8: return 2;
    case PixelFormat::A8:
    case PixelFormat::L8: return 1;
    case PixelFormat::DXT1: return 8;
    case PixelFormat::DXT3:
    case PixelFormat::DXT5: return 16;
    default: return 0;
  }
}

// Block formats count 4-texel-wide blocks, rounded up, and at least one unit is charged. DXT1 at
// width 5 is (5+3)/4 = 2 blocks of 8 bytes, 16 bytes; width 0 still costs one unit.
uint64_t RowBytes(PixelFormat format, uint32_t width) {
  uint64_t units = IsBlockCompressed(format) ? (uint64_t(width) + 3) / 4 : width;
  return std::max<uint64_t>(units, 1) * UnitBytes(format);
}

uint32_t RowCount(PixelFormat format, uint32_t height) {
  // Height rounds up to whole block rows in the same way and is never below 1.
  uint32_t rows = IsBlockCompressed(format) ? uint32_t((uint64_t(height) + 3) / 4) : height;
  return std::max<uint32_t>(rows, 1);
}

// For example, DXT5 at 10x6 is 3 blocks of 16 bytes per row times 2 block rows, 96 bytes.
uint64_t SurfaceBytes(PixelFormat format, uint32_t width, uint32_t height) {
  return RowBytes(format, width) * RowCount(format, height);
}

void DecodeDxtBlock(PixelFormat format, const uint8_t* block, uint32_t argb[16]) {
  if (format == PixelFormat::DXT1) {
    DecodeColourBlock(block, true, argb);
    return;
  }
  // DXT3 and DXT5 put 8 bytes of alpha first and a four-colour block at offset 8.
  DecodeColourBlock(block + 8, false, argb);
  if (format == PixelFormat::DXT3) {
    for (int i = 0; i < 16; ++i) {
      // Four bits per texel, with even texels in the low nibble.
      uint32_t a = (block[i / 2] >> (4 * (i & 1))) & 15;
      argb[i] = (argb[i] & 0x00ffffffu) | (Expand4(a) << 24);
    }
  } else {
    uint32_t palette[8];
    AlphaPalette(block[0], block[1], palette);
    uint64_t bits = 0;
    // Bytes 2-7 form 48 bits of 3-bit indices, texel 0 lowest.
    for (int k = 0; k < 6; ++k) bits |= uint64_t(block[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i) {
      argb[i] = (argb[i] & 0x00ffffffu) | (palette[(bits >> (3 * i)) & 7] << 24);
    }
  }
}

void EncodeDxtBlock(PixelFormat format, const uint32_t argb[16], uint8_t* block) {
  if (format == PixelFormat::DXT1) {
    EncodeColourBlock(argb, true, block);
    return;
  }
  if (format == PixelFormat::DXT3) {
    // Nibbles are ORed in, so the alpha half must start zeroed.
    std::memset(block, 0, 8);
    for (int i = 0; i < 16; ++i) {
      block[i / 2] = static_cast<uint8_t>(block[i / 2] | (Narrow(A(argb[i]), 15) << (4 * (i & 1))));
    }
  } else {
    uint32_t lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) {
      lo = std::min(lo, A(argb[i]));
      hi = std::max(hi, A(argb[i]));
    }
    uint64_t bits = 0;
    // When every alpha is equal, all indices stay 0 and decode to hi exactly.
    if (hi != lo) {
      uint32_t palette[8];
      // Passing the larger value first keeps a0 > a1, the eight-value mode without the fixed 0 and
      // 255 entries.
      AlphaPalette(hi, lo, palette);
      for (int i = 0; i < 16; ++i) {
        uint32_t best = ~0u, index = 0;
        for (uint32_t k = 0; k < 8; ++k) {
          uint32_t d = uint32_t(std::abs(int(A(argb[i])) - int(palette[k])));
          if (d < best) {
            best = d;
            index = k;
          }
        }
        bits |= uint64_t(index) << (3 * i);
      }
    }
    block[0] = static_cast<uint8_t>(hi);
    block[1] = static_cast<uint8_t>(lo);
    for (int k = 0; k < 6; ++k) block[2 + k] = static_cast<uint8_t>(bits >> (8 * k));
  }
  // The colour half is always fitted without punch-through.
  EncodeColourBlock(argb, false, block + 8);
}

bool UnpackToArgb(PixelFormat format, const uint8_t* src, size_t pitch, uint32_t width,
                  uint32_t height, uint32_t* argb) {
  // UnitBytes is 0 for formats without a layout here, so the call fails before touching the
  // output.
  if (UnitBytes(format) == 0) return false;
  if (IsBlockCompressed(format)) {
    uint32_t block[16];
    for (uint32_t by = 0; by < height; by += 4) {
      // For block formats, pitch separates rows of blocks, not rows of texels.
      const uint8_t* row = src + size_t(by / 4) * pitch;
      for (uint32_t bx = 0; bx < width; bx += 4) {
        DecodeDxtBlock(format, row + size_t(bx / 4) * UnitBytes(format), block);
        // Partial edge blocks write only the texels inside width x height.
        for (uint32_t y = by; y < std::min(by + 4, height); ++y)
          for (uint32_t x = bx; x < std::min(bx + 4, width); ++x)
            argb[size_t(y) * width + x] = block[(y - by) * 4 + (x - bx)];
      }
    }
    return true;
  }
  uint32_t unit = UnitBytes(format);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = src + size_t(y) * pitch;
    uint32_t* out = argb + size_t(y) * width;
    for (uint32_t x = 0; x < width; ++x) out[x] = UnpackTexel(format, row + size_t(x) * unit);
  }
  return true;
}

bool PackFromArgb(PixelFormat format, const uint32_t* argb, uint32_t width, uint32_t height,
                  uint8_t* dst, size_t pitch) {
  if (UnitBytes(format) == 0) return false;
  if (IsBlockCompressed(format)) {
    uint32_t block[16];
    for (uint32_t by = 0; by < height; by += 4) {
      uint8_t* row = dst + size_t(by / 4) * pitch;
      for (uint32_t bx = 0; bx < width; bx += 4) {
        // Edge blocks repeat the last row and column.
        for (uint32_t y = 0; y < 4; ++y)
          for (uint32_t x = 0; x < 4; ++x)
            block[y * 4 + x] = argb[size_t(std::min(by + y, height - 1)) * width +
                                    std::min(bx + x, width - 1)];
        EncodeDxtBlock(format, block, row + size_t(bx / 4) * UnitBytes(format));
      }
    }
    return true;
  }
  uint32_t unit = UnitBytes(format);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = dst + size_t(y) * pitch;
    const uint32_t* in = argb + size_t(y) * width;
    for (uint32_t x = 0; x < width; ++x) PackTexel(format, in[x], row + size_t(x) * unit);
  }
  return true;
}

}  // namespace tarvex::image
