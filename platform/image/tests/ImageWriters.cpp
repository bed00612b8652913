/*
 * Builds image files in memory for the decoder tests and seed files: DDS, TGA and BMP are
 * assembled byte by byte, PNG goes through libpng and JPEG through libjpeg. Pixels come from
 * Pattern, a deterministic colour ramp keyed by a seed. WriteDds and DdsLevelPixels seed each face
 * and level as face*16 + level, so tests can predict every surface. DdsFieldsFor fills a DdsFields
 * that DdsHeader serialises, letting tests change fields before the header is written.
 */
#include "ImageWriters.h"

#include <png.h>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#include <jpeglib.h>

namespace tarvex::image::testing {
namespace {

// Appends the low 16 bits little-endian.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Appends all 32 bits little-endian, low byte first.
void Put32(Bytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
}
// Byte of c at the given shift: 0 blue, 8 green, 16 red, 24 alpha.
uint8_t Ch(uint32_t c, int shift) { return uint8_t(c >> shift); }

}  // namespace

// Each channel is a linear mix of x, y and seed modulo 256, e.g. x=1, y=0, seed 0 with alpha gives
// 0x1d25000b; without alpha every texel has alpha 0xff.
Pixels Pattern(uint32_t width, uint32_t height, bool alpha, uint32_t seed) {
  Pixels p;
  p.width = width;
  p.height = height;
  // The product is taken in size_t, so large sizes don't wrap in 32 bits.
  p.argb.resize(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t r = (x * 37 + seed * 51) & 0xff, g = (y * 59 + seed * 13) & 0xff;
      uint32_t b = (x * 11 + y * 23 + seed * 97) & 0xff;
      uint32_t a = alpha ? ((x + y) * 29 + seed * 7) & 0xff : 0xff;
      p.argb[size_t(y) * width + x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return p;
}

DdsFields DdsFieldsFor(PixelFormat format, uint32_t width, uint32_t height, uint32_t mipCount, bool cube) {
  DdsFields f;
  f.width = width;
  f.height = height;
  f.mipCount = mipCount;
  // Mip flags and caps bits are added only when more than one level is written.
  if (mipCount > 1) {
    f.flags |= 0x20000;
    f.caps |= 0x400008;
  }
  if (cube) {
    f.caps |= 0x8;
    f.caps2 = 0xfe00;
  }
  struct Layout {
    PixelFormat format;
    uint32_t flags, bits, r, g, b, a;
  };
  // Per format: the pixel-format flags, the bit count and the red, green, blue and alpha masks.
  static const Layout layouts[] = {
      {PixelFormat::A8R8G8B8, 0x41, 32, 0xff0000, 0xff00, 0xff, 0xff000000},
      {PixelFormat::X8R8G8B8, 0x40, 32, 0xff0000, 0xff00, 0xff, 0},
      {PixelFormat::R8G8B8, 0x40, 24, 0xff0000, 0xff00, 0xff, 0},
      {PixelFormat::R5G6B5, 0x40, 16, 0xf800, 0x7e0, 0x1f, 0},
      {PixelFormat::A1R5G5B5, 0x41, 16, 0x7c00, 0x3e0, 0x1f, 0x8000},
      {PixelFormat::X1R5G5B5, 0x40, 16, 0x7c00, 0x3e0, 0x1f, 0},
      {PixelFormat::A4R4G4B4, 0x41, 16, 0xf00, 0xf0, 0xf, 0xf000},
      {PixelFormat::L8, 0x20000, 8, 0xff, 0, 0, 0},
      {PixelFormat::A8L8, 0x20001, 16, 0xff, 0, 0, 0xff00},
      {PixelFormat::A8, 0x2, 8, 0, 0, 0, 0xff},
  };
  // Block-compressed formats carry a four-character code in place of a bit count and masks; any
  // format other than DXT1 and DXT3 gets the third code.
  if (IsBlockCompressed(format)) {
    f.pfFlags = 0x4;
    f.fourCC = format == PixelFormat::DXT1 ? 0x31545844 : format == PixelFormat::DXT3 ? 0x33545844 : 0x35545844;
    return f;
  }
  for (const Layout& l : layouts) {
    if (l.format == format) {
      f.pfFlags = l.flags;
      f.bits = l.bits;
      f.rMask = l.r;
      f.gMask = l.g;
      f.bMask = l.b;
      f.aMask = l.a;
      return f;
    }
  }
  // Uncompressed formats with no row in the table throw.
  throw std::invalid_argument("no DDS layout for this format");
}

// Magic, seven header fields, 11 reserved words, 8 pixel-format words, caps, caps2 and three zero
// words: 4 + 28 + 44 + 32 + 20 = 128 bytes.
Bytes DdsHeader(const DdsFields& f) {
  Bytes b = {'D', 'D', 'S', ' '};
  for (uint32_t v : {f.headerSize, f.flags, f.height, f.width, f.pitch, f.depth, f.mipCount}) Put32(b, v);
  for (int i = 0; i < 11; ++i) Put32(b, 0);
  for (uint32_t v : {f.pfSize, f.pfFlags, f.fourCC, f.bits, f.rMask, f.gMask, f.bMask, f.aMask}) Put32(b, v);
  for (uint32_t v : {f.caps, f.caps2, 0u, 0u, 0u}) Put32(b, v);
  return b;
}

// Gives the texels a decoder should return for one level of WriteDds output: the same seeded
// pattern packed and unpacked again, so any loss from packing is included.
Pixels DdsLevelPixels(PixelFormat format, uint32_t width, uint32_t height, uint32_t face, uint32_t level) {
  // Each level halves with a floor of 1, e.g. 16x8 at level 4 is 1x1.
  uint32_t w = std::max<uint32_t>(1, width >> level), h = std::max<uint32_t>(1, height >> level);
  Pixels p = Pattern(w, h, true, face * 16 + level);
  Bytes packed(size_t(SurfaceBytes(format, w, h)));
  PackFromArgb(format, p.argb.data(), w, h, packed.data(), size_t(RowBytes(format, w)));
  UnpackToArgb(format, packed.data(), size_t(RowBytes(format, w)), w, h, p.argb.data());
  return p;
}

// Faces are outer and levels inner, each level packed tightly with nothing between.
Bytes WriteDds(PixelFormat format, uint32_t width, uint32_t height, uint32_t mipCount, bool cube) {
  Bytes b = DdsHeader(DdsFieldsFor(format, width, height, mipCount, cube));
  for (uint32_t face = 0; face < (cube ? 6u : 1u); ++face) {
    // A mip count of 0 still writes one level.
    for (uint32_t level = 0; level < std::max<uint32_t>(mipCount, 1); ++level) {
      uint32_t w = std::max<uint32_t>(1, width >> level), h = std::max<uint32_t>(1, height >> level);
      Pixels p = Pattern(w, h, true, face * 16 + level);
      Bytes packed(size_t(SurfaceBytes(format, w, h)));
      PackFromArgb(format, p.argb.data(), w, h, packed.data(), size_t(RowBytes(format, w)));
      b.insert(b.end(), packed.begin(), packed.end());
    }
  }
  return b;
}

// An 18-byte header with zero ID length, no colour map and zero origin, then width, height, bits
// and descriptor.
Bytes TgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t bits, uint8_t descriptor) {
  Bytes b = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(b, width);
  Put16(b, height);
  b.push_back(bits);
  b.push_back(descriptor);
  return b;
}

Bytes WriteTga(const Pixels& p, int bits, bool rle, bool topDown) {
  // 32-bit files declare 8 alpha bits; 0x20 marks top-down rows.
  uint8_t descriptor = uint8_t((bits == 32 ? 8 : 0) | (topDown ? 0x20 : 0));
  Bytes b = TgaHeader(rle ? 10 : 2, uint16_t(p.width), uint16_t(p.height), uint8_t(bits), descriptor);
  std::vector<uint32_t> order;
  for (uint32_t row = 0; row < p.height; ++row) {
    // Rows run bottom-up unless topDown, so order lists texels in file order.
    uint32_t y = topDown ? row : p.height - 1 - row;
    for (uint32_t x = 0; x < p.width; ++x) order.push_back(p.At(x, y));
  }
  // Each texel is written blue, green, red, then alpha at 32 bits.
  auto pixel = [&](uint32_t c) {
    b.push_back(Ch(c, 0));
    b.push_back(Ch(c, 8));
    b.push_back(Ch(c, 16));
    if (bits == 32) b.push_back(Ch(c, 24));
  };
  if (!rle) {
    for (uint32_t c : order) pixel(c);
    return b;
  }
  // Runs of equal pixels become run packets, the rest raw packets; packets
  // run on across rows.
  size_t i = 0;
  while (i < order.size()) {
    // Counts equal texels from i, up to the 128 a packet can hold.
    size_t run = 1;
    while (i + run < order.size() && run < 128 && order[i + run] == order[i]) ++run;
    if (run > 1) {
      // Count less one with the high bit set, e.g. a run of 3 is 0x82.
      b.push_back(uint8_t(0x80 | (run - 1)));
      pixel(order[i]);
      i += run;
      continue;
    }
    // A raw packet grows until the next two texels are equal and can start a run, or the end or
    // 128 texels is reached; e.g. A A B C C gives a run of 2, a raw packet of B, then a run of 2.
    size_t raw = 1;
    while (i + raw < order.size() && raw < 128 &&
           (i + raw + 1 >= order.size() || order[i + raw] != order[i + raw + 1]))
      ++raw;
    b.push_back(uint8_t(raw - 1));
    for (size_t k = 0; k < raw; ++k) pixel(order[i + k]);
    i += raw;
  }
  return b;
}

Bytes WriteBmp(const Pixels& p, int bits, bool topDown) {
  // 8-bit files get a palette of distinct RGB values in order of first use; alpha is dropped.
  std::vector<uint32_t> palette;
  std::map<uint32_t, uint8_t> index;
  if (bits == 8) {
    for (uint32_t c : p.argb) {
      uint32_t rgb = c & 0xffffff;
      if (!index.count(rgb)) {
        // A one-byte index can't address more than 256 entries.
        if (palette.size() == 256) throw std::invalid_argument("more than 256 colours");
        index[rgb] = uint8_t(palette.size());
        palette.push_back(rgb);
      }
    }
  }
  // Rows round up to 4 bytes, e.g. 7 texels at 24 bits use 21 bytes and take 24.
  uint32_t stride = (p.width * bits + 31) / 32 * 4;
  // Pixel data follows the 14-byte file header, the 40-byte info header and 4 bytes per palette
  // entry.
  uint32_t offset = 14 + 40 + uint32_t(palette.size()) * 4;
  Bytes b = {'B', 'M'};
  Put32(b, offset + stride * p.height);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, p.width);
  // A negative height marks top-down rows.
  Put32(b, topDown ? uint32_t(-int32_t(p.height)) : p.height);
  Put16(b, 1);
  Put16(b, uint32_t(bits));
  Put32(b, 0);
  Put32(b, stride * p.height);
  Put32(b, 2835);
  Put32(b, 2835);
  // Colours used equals the palette size, 0 when there is none.
  Put32(b, uint32_t(palette.size()));
  Put32(b, 0);
  // Each entry is a little-endian 0x00RRGGBB word, so its bytes are blue, green, red, zero.
  for (uint32_t c : palette) Put32(b, c);
  for (uint32_t row = 0; row < p.height; ++row) {
    uint32_t y = topDown ? row : p.height - 1 - row;
    size_t start = b.size();
    for (uint32_t x = 0; x < p.width; ++x) {
      uint32_t c = p.At(x, y);
      if (bits == 8) {
        b.push_back(index[c & 0xffffff]);
      } else {
        b.push_back(Ch(c, 0));
        b.push_back(Ch(c, 8));
        b.push_back(Ch(c, 16));
        if (bits == 32) b.push_back(Ch(c, 24));
      }
    }
    while (b.size() - start < stride) b.push_back(0xee);  // padding the decoder must skip
  }
  return b;
}

namespace {

// libpng output callback: appends each block of bytes to the Bytes given to png_set_write_fn.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Nothing to flush for an in-memory buffer.
void PngFlush(png_structp) {}

}  // namespace

// libpng reports errors by longjmp to the setjmp below, which frees the write structs and throws;
// out gathers the file through PngWrite.
Bytes WritePng(const Pixels& p, int colourType, int depth, bool interlaced) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png write failed");
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, p.width, p.height, depth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  std::map<uint32_t, uint8_t> index;
  // Palette of distinct RGB values in order of first use, stored as red, green, blue.
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    for (uint32_t c : p.argb) {
      if (!index.count(c & 0xffffff)) {
        index[c & 0xffffff] = uint8_t(palette.size());
        palette.push_back({Ch(c, 16), Ch(c, 8), Ch(c, 0)});
      }
    }
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
  }
  png_write_info(png, info);
  // Palette and grey images have one sample per texel before any alpha.
  int channels = colourType == PNG_COLOR_TYPE_RGBA ? 4
                 : colourType == PNG_COLOR_TYPE_RGB ? 3
                 : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                           : 1;
  size_t bytesPerSample = depth == 16 ? 2 : 1;
  std::vector<Bytes> rows(p.height);
  for (uint32_t y = 0; y < p.height; ++y) {
    Bytes& row = rows[y];
    // Zero-filled so samples under 8 bits can be ORed into place.
    row.assign(size_t(p.width) * channels * bytesPerSample + 1, 0);
    for (uint32_t x = 0; x < p.width; ++x) {
      uint32_t c = p.At(x, y);
      uint8_t samples[4];
      int n = 0;
      if (colourType == PNG_COLOR_TYPE_PALETTE) {
        samples[n++] = index[c & 0xffffff];
      } else if (colourType & PNG_COLOR_MASK_COLOR) {
        samples[n++] = Ch(c, 16);
        samples[n++] = Ch(c, 8);
        samples[n++] = Ch(c, 0);
      } else {
        samples[n++] = Ch(c, 16);  // grey images take the red channel
      }
      // Alpha follows the colour samples when the colour type has an alpha channel.
      if (colourType & PNG_COLOR_MASK_ALPHA) samples[n++] = Ch(c, 24);
      for (int k = 0; k < n; ++k) {
        if (depth == 16) {
          // 16-bit samples repeat the byte, e.g. 0xab becomes 0xabab, so scaling back to 8 bits
          // gives the original.
          row[(size_t(x) * n + k) * 2] = samples[k];
          row[(size_t(x) * n + k) * 2 + 1] = samples[k];
        } else if (depth < 8) {
          // Below 8 bits the top depth bits of each sample are packed from the high end of the
          // byte, e.g. depth 1 at x=3 lands in bit 0x10 of byte 0.
          size_t bit = size_t(x) * depth;
          row[bit / 8] = uint8_t(row[bit / 8] | ((samples[k] >> (8 - depth)) << (8 - depth - bit % 8)));
        } else {
          row[size_t(x) * n + k] = samples[k];
        }
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (Bytes& row : rows) pointers.push_back(row.data());
  // Rows are passed whole; for interlaced output libpng writes the passes itself.
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// libjpeg writes into a buffer that jpeg_mem_dest allocates and sizes; it is copied into the
// result and released with free.
Bytes WriteJpeg(const Pixels& p, int quality, bool grey) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = p.width;
  cinfo.image_height = p.height;
  // Grey takes one component per texel, colour takes three as red, green, blue.
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // TRUE keeps the quantisation tables within baseline limits.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // Sized for three components; grey rows use only the first width bytes.
  Bytes row(size_t(p.width) * 3);
  // next_scanline rises with each jpeg_write_scanlines call and also selects the source row.
  while (cinfo.next_scanline < p.height) {
    for (uint32_t x = 0; x < p.width; ++x) {
      uint32_t c = p.At(x, cinfo.next_scanline);
      if (grey) {
        // Grey output keeps the red channel, like the grey PNG writer.
        row[x] = Ch(c, 16);
      } else {
        row[x * 3] = Ch(c, 16);
        row[x * 3 + 1] = Ch(c, 8);
        row[x * 3 + 2] = Ch(c, 0);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  free(buffer);
  jpeg_destroy_compress(&cinfo);
  return out;
}

}  // namespace tarvex::image::testing
