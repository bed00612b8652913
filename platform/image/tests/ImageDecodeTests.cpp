/*
 * Checks the image decoder against files that the test writers build in memory, so every expected
 * texel follows from a known pattern. Each input goes through Decode, which copies exactly the
 * requested prefix to the heap. Results are read back through Argb, which unpacks one face and mip
 * level into 32-bit ARGB. Two parameterised suites pair a file builder with an expected outcome:
 * lossless round trips and hostile headers. Plain tests cover JPEG tolerance, DDS layouts,
 * recognition, header-only decoding, truncation, and palette and TGA corner cases. Hostile files
 * patch little-endian fields of valid output at fixed offsets, or big-endian PNG fields with a
 * fresh CRC.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "ImageDecode.h"
#include "ImageWriters.h"

namespace tarvex::image {
namespace {

using testing::Bytes;
using testing::Pixels;

// Decodes from a heap copy of exactly `size` bytes, so a read past the end
// is caught by the address sanitizer.
DecodeStatus Decode(const Bytes& file, Image* out, size_t size = SIZE_MAX, bool headerOnly = false) {
  // A size past the file is clamped, so the default SIZE_MAX means the whole file and the
  // truncation test can pass any prefix length.
  size = std::min(size, file.size());
  // An empty prefix still allocates one byte so the pointer is valid, while DecodeImage is told
  // the length is zero.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  std::copy(file.begin(), file.begin() + ptrdiff_t(size), copy.get());
  DecodeOptions options;
  options.headerOnly = headerOnly;
  return DecodeImage(copy.get(), size, options, out);
}

// Unpacks one face and level through the surface pitch into a packed width*height ARGB vector; a
// failed unpack is recorded as a test failure and the zero-filled vector is still returned.
std::vector<uint32_t> Argb(const Image& image, uint32_t face = 0, uint32_t level = 0) {
  const Surface& s = image.At(face, level);
  std::vector<uint32_t> argb(size_t(s.width) * s.height);
  EXPECT_TRUE(UnpackToArgb(image.format, image.Bits(face, level), s.pitch, s.width, s.height, argb.data()));
  return argb;
}

// Forces alpha to 0xff, e.g. 0x00123456 becomes 0xff123456.
uint32_t Opaque(uint32_t c) { return c | 0xff000000u; }

// Lossless files: decoded texels equal what was written.
struct LosslessCase {
  const char* name;
  std::function<Bytes(const Pixels&)> write;
  bool alpha;  // the written pattern carries alpha and the file keeps it
  // Container kind the decoder must report.
  FileKind kind;
  // Layout stored in the file, e.g. R8G8B8 for 24-bit TGA or P8 for a palette.
  PixelFormat fileFormat;
  // Layout the decoded Image holds and Argb unpacks from; files without alpha widen to X8R8G8B8.
  PixelFormat format;
};

class LosslessDecode : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessDecode, DecodesTheWrittenTexels) {
  const LosslessCase& c = GetParam();
  // Odd sizes exercise row padding, partial packets and origin flips.
  Pixels pixels = testing::Pattern(7, 5, c.alpha);
  Image image;
  ASSERT_EQ(Decode(c.write(pixels), &image), DecodeStatus::Ok);
  EXPECT_EQ(image.kind, c.kind);
  EXPECT_EQ(image.fileFormat, c.fileFormat);
  EXPECT_EQ(image.format, c.format);
  ASSERT_EQ(image.width, 7u);
  ASSERT_EQ(image.height, 5u);
  EXPECT_EQ(image.mipLevels, 1u);
  // Each case here is lossless, so the written pattern is the expectation.
  std::vector<uint32_t> expected = pixels.argb;
  // Without alpha in the file, the comparison expects opaque texels.
  if (!c.alpha)
    for (uint32_t& v : expected) v = Opaque(v);
  EXPECT_EQ(Argb(image), expected);
}

// Copies red into green and blue and keeps alpha, e.g. 0x80a0b0c0 becomes 0x80a0a0a0, giving
// texels a single-channel file can hold exactly.
Pixels Grey(const Pixels& p) {
  Pixels g = p;
  for (uint32_t& v : g.argb) {
    uint32_t r = (v >> 16) & 0xff;
    v = (v & 0xff000000u) | (r << 16) | (r << 8) | r;
  }
  return g;
}

// Each row gives the name, the writer, whether alpha survives, then the expected kind, stored
// format and decoded format; only 32-bit TGA and RGBA PNG keep alpha, and 32-bit BMP is read as
// X8R8G8B8.
const LosslessCase kLosslessCases[] = {
    {"Tga24", [](const Pixels& p) { return testing::WriteTga(p, 24, false, false); }, false, FileKind::Tga,
     PixelFormat::R8G8B8, PixelFormat::X8R8G8B8},
    {"Tga32TopDown", [](const Pixels& p) { return testing::WriteTga(p, 32, false, true); }, true,
     FileKind::Tga, PixelFormat::A8R8G8B8, PixelFormat::A8R8G8B8},
    {"Tga24Rle", [](const Pixels& p) { return testing::WriteTga(p, 24, true, false); }, false, FileKind::Tga,
     PixelFormat::R8G8B8, PixelFormat::X8R8G8B8},
    {"Tga32RleTopDown", [](const Pixels& p) { return testing::WriteTga(p, 32, true, true); }, true,
     FileKind::Tga, PixelFormat::A8R8G8B8, PixelFormat::A8R8G8B8},
    {"Bmp24", [](const Pixels& p) { return testing::WriteBmp(p, 24, false); }, false, FileKind::Bmp,
     PixelFormat::R8G8B8, PixelFormat::X8R8G8B8},
    {"Bmp24TopDown", [](const Pixels& p) { return testing::WriteBmp(p, 24, true); }, false, FileKind::Bmp,
     PixelFormat::R8G8B8, PixelFormat::X8R8G8B8},
    {"Bmp32", [](const Pixels& p) { return testing::WriteBmp(p, 32, false); }, false, FileKind::Bmp,
     PixelFormat::X8R8G8B8, PixelFormat::X8R8G8B8},
    {"Bmp8", [](const Pixels& p) { return testing::WriteBmp(p, 8, false); }, false, FileKind::Bmp,
     PixelFormat::P8, PixelFormat::X8R8G8B8},
    {"PngRgb", [](const Pixels& p) { return testing::WritePng(p, PNG_COLOR_TYPE_RGB); }, false, FileKind::Png,
     PixelFormat::R8G8B8, PixelFormat::X8R8G8B8},
    {"PngRgba", [](const Pixels& p) { return testing::WritePng(p, PNG_COLOR_TYPE_RGBA); }, true,
     FileKind::Png, PixelFormat::A8R8G8B8, PixelFormat::A8R8G8B8},
    {"PngRgba16Interlaced", [](const Pixels& p) { return testing::WritePng(p, PNG_COLOR_TYPE_RGBA, 16, true); },
     true, FileKind::Png, PixelFormat::A8R8G8B8, PixelFormat::A8R8G8B8},
    {"PngPalette", [](const Pixels& p) { return testing::WritePng(p, PNG_COLOR_TYPE_PALETTE); }, false,
     FileKind::Png, PixelFormat::P8, PixelFormat::X8R8G8B8},
};

// The case name becomes the test name suffix, so a failure names the file variant.
INSTANTIATE_TEST_SUITE_P(Files, LosslessDecode, ::testing::ValuesIn(kLosslessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GreyPng, EightAndOneBitExpandToGreyRgb) {
  // Grey texels survive a grey PNG because the writer takes red and the decoder is expected to
  // spread it to all three channels.
  Pixels pixels = Grey(testing::Pattern(9, 3, false));
  Image image;
  ASSERT_EQ(Decode(testing::WritePng(pixels, PNG_COLOR_TYPE_GRAY), &image), DecodeStatus::Ok);
  EXPECT_EQ(image.fileFormat, PixelFormat::L8);
  EXPECT_EQ(Argb(image), pixels.argb);

  // One bit per texel: the writer keeps the top bit of red.
  ASSERT_EQ(Decode(testing::WritePng(pixels, PNG_COLOR_TYPE_GRAY, 1), &image), DecodeStatus::Ok);
  std::vector<uint32_t> argb = Argb(image);
  for (size_t i = 0; i < argb.size(); ++i) {
    // Red of 0x80 or more sets the single bit and comes back white; anything lower comes back
    // opaque black.
    uint32_t expected = (pixels.argb[i] & 0x800000) ? 0xffffffffu : 0xff000000u;
    EXPECT_EQ(argb[i], expected) << i;
  }
}

TEST(Jpeg, ColourAndGreyDecodeCloseToTheSource) {
  // A smooth image, so the lossy coding (with chroma subsampling) stays within a few steps.
  Pixels pixels;
  pixels.width = 16;
  pixels.height = 8;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) pixels.argb.push_back(0xff000000u | (x * 8 << 16) | (y * 16 << 8) | 0x40);
  for (bool grey : {false, true}) {
    Pixels source = grey ? Grey(pixels) : pixels;
    Image image;
    // Quality 95 keeps the coding error inside the tolerance of 10 per channel checked below.
    ASSERT_EQ(Decode(testing::WriteJpeg(source, 95, grey), &image), DecodeStatus::Ok) << grey;
    EXPECT_EQ(image.kind, FileKind::Jpeg);
    EXPECT_EQ(image.format, PixelFormat::X8R8G8B8);
    std::vector<uint32_t> argb = Argb(image);
    for (size_t i = 0; i < argb.size(); ++i) {
      // JPEG holds no alpha, so every decoded texel must be opaque.
      EXPECT_EQ(argb[i] >> 24, 0xffu);
      for (int shift : {0, 8, 16}) {
        int got = int((argb[i] >> shift) & 0xff), want = int((source.argb[i] >> shift) & 0xff);
        EXPECT_NEAR(got, want, 10) << "texel " << i << " grey " << grey;
      }
    }
  }
}

TEST(Dds, UncompressedFormatsKeepTheirLayout) {
  // Each format must decode in the layout it was written in, not converted.
  for (PixelFormat format : {PixelFormat::A8R8G8B8, PixelFormat::X8R8G8B8, PixelFormat::R8G8B8, PixelFormat::R5G6B5,
                             PixelFormat::A1R5G5B5, PixelFormat::X1R5G5B5, PixelFormat::A4R4G4B4, PixelFormat::L8,
                             PixelFormat::A8L8, PixelFormat::A8}) {
    Image image;
    ASSERT_EQ(Decode(testing::WriteDds(format, 6, 3, 1, false), &image), DecodeStatus::Ok) << int(format);
    EXPECT_EQ(image.format, format);
    // The expectation goes through the same pack and unpack, so formats with fewer bits per
    // channel compare against their quantised values.
    EXPECT_EQ(Argb(image), testing::DdsLevelPixels(format, 6, 3, 0, 0).argb) << int(format);
  }
}

TEST(Dds, RedBlueSwappedMasksBecomeArgb) {
  Pixels pixels = testing::Pattern(3, 2, true);
  testing::DdsFields f = testing::DdsFieldsFor(PixelFormat::A8R8G8B8, 3, 2, 1, false);
  // Red moves to the low byte and blue to the third byte, the reverse of the usual A8R8G8B8 masks.
  f.rMask = 0xff;
  f.bMask = 0xff0000;
  Bytes file = testing::DdsHeader(f);
  // Bytes go red, green, blue, alpha, so in a little-endian word red sits under mask 0xff and blue
  // under 0xff0000.
  for (uint32_t c : pixels.argb)
    for (int shift : {16, 8, 0, 24}) file.push_back(uint8_t(c >> shift));
  Image image;
  ASSERT_EQ(Decode(file, &image), DecodeStatus::Ok);
  // The swapped masks must still give A8R8G8B8 with each channel back in its usual place.
  EXPECT_EQ(image.format, PixelFormat::A8R8G8B8);
  EXPECT_EQ(Argb(image), pixels.argb);
}

TEST(Dds, CompressedMipChainStaysInBlocks) {
  for (PixelFormat format : {PixelFormat::DXT1, PixelFormat::DXT3, PixelFormat::DXT5}) {
    Bytes file = testing::WriteDds(format, 16, 8, 5, false);
    Image image;
    ASSERT_EQ(Decode(file, &image), DecodeStatus::Ok);
    EXPECT_EQ(image.format, format);
    ASSERT_EQ(image.mipLevels, 5u);
    // Levels 16x8, 8x4, 4x2, 2x1, 1x1: each at least one block.
    const uint32_t widths[] = {16, 8, 4, 2, 1}, heights[] = {8, 4, 2, 1, 1};
    size_t offset = 0;
    for (uint32_t level = 0; level < 5; ++level) {
      const Surface& s = image.At(0, level);
      EXPECT_EQ(s.width, widths[level]);
      EXPECT_EQ(s.height, heights[level]);
      EXPECT_EQ(s.offset, offset);
      // Pitch is one row of 4x4 blocks, and widths under 4 still take one block, e.g. the 2x1
      // level has a pitch of one block.
      EXPECT_EQ(s.pitch, std::max<size_t>(1, widths[level] / 4) * UnitBytes(format));
      // Levels lie back to back, each starting where the previous one ended.
      offset += s.size;
      EXPECT_EQ(Argb(image, 0, level), testing::DdsLevelPixels(format, 16, 8, 0, level).argb);
    }
    // The decoded data must equal the file bytes after the 128-byte header, so compressed levels
    // are kept as blocks, not expanded.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 128, file.end()), image.data);
  }
}

TEST(Dds, CubeMapHoldsSixFacesInOrder) {
  Image image;
  ASSERT_EQ(Decode(testing::WriteDds(PixelFormat::A8R8G8B8, 4, 4, 3, true), &image), DecodeStatus::Ok);
  EXPECT_TRUE(image.cube);
  ASSERT_EQ(image.faces, 6u);
  ASSERT_EQ(image.mipLevels, 3u);
  // The writer seeds each face and level differently, so surfaces read in the wrong order fail the
  // comparison.
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t level = 0; level < 3; ++level)
      EXPECT_EQ(Argb(image, face, level), testing::DdsLevelPixels(PixelFormat::A8R8G8B8, 4, 4, face, level).argb);
}

TEST(Recognition, ByContentNotByName) {
  Pixels pixels = testing::Pattern(2, 2, false);
  // Only file content differs between the cases; the decoder is given no file name.
  struct {
    Bytes file;
    FileKind kind;
  } cases[] = {
      {testing::WriteDds(PixelFormat::DXT1, 4, 4, 1, false), FileKind::Dds},
      {testing::WritePng(pixels, PNG_COLOR_TYPE_RGB), FileKind::Png},
      {testing::WriteJpeg(pixels, 90), FileKind::Jpeg},
      {testing::WriteBmp(pixels, 24, false), FileKind::Bmp},
      {testing::WriteTga(pixels, 24, false, false), FileKind::Tga},
  };
  for (auto& c : cases) {
    Image image;
    ASSERT_EQ(Decode(c.file, &image), DecodeStatus::Ok) << int(c.kind);
    EXPECT_EQ(image.kind, c.kind);
  }
  Image image;
  std::string text = "this is a text file, not a picture\n";
  // Text and an empty buffer are both refused as not recognised rather than as damaged files.
  EXPECT_EQ(Decode(Bytes(text.begin(), text.end()), &image), DecodeStatus::NotRecognised);
  EXPECT_EQ(Decode(Bytes(), &image), DecodeStatus::NotRecognised);
}

TEST(HeaderOnly, DescribesWithoutPixels) {
  Pixels pixels = testing::Pattern(5, 3, true);
  // The DXT5 file's 5x3 size is not a multiple of its 4x4 blocks, and the TGA is run-length coded.
  Bytes files[] = {testing::WriteDds(PixelFormat::DXT5, 5, 3, 3, false), testing::WriteTga(pixels, 32, true, false),
                   testing::WriteBmp(pixels, 24, false), testing::WritePng(pixels, PNG_COLOR_TYPE_RGBA),
                   testing::WriteJpeg(pixels, 80)};
  for (const Bytes& file : files) {
    Image image;
    ASSERT_EQ(Decode(file, &image, SIZE_MAX, true), DecodeStatus::Ok);
    EXPECT_EQ(image.width, 5u);
    EXPECT_EQ(image.height, 3u);
    // Header-only decoding leaves no pixel data.
    EXPECT_TRUE(image.data.empty());
  }
}

// Every proper prefix of a file fails cleanly (JPEG excepted: libjpeg pads a
// cut-off scan, so a prefix that reaches the scan data decodes).
TEST(Truncation, EveryPrefixFailsCleanly) {
  Pixels pixels = testing::Pattern(5, 4, true);
  struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"dds", testing::WriteDds(PixelFormat::A8R8G8B8, 4, 4, 3, false)},
      {"dds-dxt-cube", testing::WriteDds(PixelFormat::DXT1, 4, 4, 1, true)},
      {"tga", testing::WriteTga(pixels, 24, false, false)},
      {"tga-rle", testing::WriteTga(pixels, 32, true, false)},
      {"bmp8", testing::WriteBmp(pixels, 8, false)},
      {"bmp32", testing::WriteBmp(pixels, 32, true)},
      {"png", testing::WritePng(pixels, PNG_COLOR_TYPE_RGBA)},
      {"png-interlaced", testing::WritePng(pixels, PNG_COLOR_TYPE_RGB, 8, true)},
  };
  for (auto& c : cases) {
    Image image;
    // The whole file must decode first, so each later failure comes from the cut alone.
    ASSERT_EQ(Decode(c.file, &image), DecodeStatus::Ok) << c.name;
    // Every length from zero up to one byte short is tried.
    for (size_t length = 0; length < c.file.size(); ++length) {
      // A PNG may lose its IEND (and a TGA nothing else) and still be whole.
      if (std::string(c.name).rfind("png", 0) == 0 && length >= c.file.size() - 12) continue;
      EXPECT_NE(Decode(c.file, &image, length), DecodeStatus::Ok) << c.name << " cut at " << length;
    }
  }
  Bytes jpeg = testing::WriteJpeg(pixels, 90);
  for (size_t length = 0; length < jpeg.size(); ++length) {
    Image image;
    DecodeStatus status = Decode(jpeg, &image, length);
    // Only prefixes shorter than 100 bytes must fail; longer JPEG prefixes may or may not decode.
    if (length < 100) {
      EXPECT_NE(status, DecodeStatus::Ok) << "jpeg cut at " << length;
    }
  }
}

// Takes the file by value and overwrites bytes from offset onward; at() throws if a patch runs
// past the end.
Bytes Patched(Bytes file, size_t offset, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) file.at(offset++) = b;
  return file;
}
// Writes the value little-endian, e.g. 100 becomes 0x64 0 0 0, the byte order of the DDS and BMP
// fields.
Bytes Patched32(Bytes file, size_t offset, uint32_t value) {
  return Patched(file, offset, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
}

// One hostile input: a builder for the file and the status the decoder must return for it.
struct HostileCase {
  const char* name;
  std::function<Bytes()> make;
  DecodeStatus expected;
};

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, FailsWithTheRightStatus) {
  Image image;
  EXPECT_EQ(Decode(GetParam().make(), &image), GetParam().expected);
  // A failed decode must leave no pixel data behind.
  EXPECT_TRUE(image.data.empty());
}

// DDS header offsets (from the file start): 4 size, 12 height, 16 width,
// 28 mip count, 76 pixel-format size, 80 its flags, 84 code, 112 caps2.
Bytes Dds() { return testing::WriteDds(PixelFormat::A8R8G8B8, 4, 4, 3, false); }
// A 4x4 DXT1 cube with one level on each of its six faces.
Bytes DdsCube() { return testing::WriteDds(PixelFormat::DXT1, 4, 4, 1, true); }
// BMP offsets: 10 data offset, 18 width, 22 height, 28 bits, 30 compression, 46 colours used.
Bytes Bmp8() { return testing::WriteBmp(testing::Pattern(4, 2, false), 8, false); }

// Builds a valid 2x2 RGB PNG and rewrites the IHDR width and height big-endian with a fresh CRC,
// so only the size can be at fault.
Bytes PngWithSize(uint32_t width, uint32_t height) {
  Bytes file = testing::WritePng(testing::Pattern(2, 2, false), PNG_COLOR_TYPE_RGB);
  // IHDR data starts at 16; its CRC covers the type and data (12..28).
  for (int k = 0; k < 4; ++k) {
    file[16 + k] = uint8_t(width >> (24 - 8 * k));
    file[20 + k] = uint8_t(height >> (24 - 8 * k));
  }
  // The CRC covers the 4 type bytes and the 13 data bytes, 17 in all, and is stored big-endian at
  // offset 29.
  uint32_t crc = uint32_t(crc32(0, file.data() + 12, 17));
  for (int k = 0; k < 4; ++k) file[29 + k] = uint8_t(crc >> (24 - 8 * k));
  return file;
}

// Each row corrupts one thing in an otherwise valid file, so the status shows which check fired.
// 16385 is one past the 16384 for which DdsLargeButShort expects Truncated, not TooLarge; a 4x4
// chain reaches 1x1 in three levels, so a count of 4 overruns it; offset 92 is the red mask;
// 0xfa00 lacks one bit of the writer's 0xfe00. Bmp8 is 4x2 with eight colours: 256 palette entries
// need 1024 bytes the file lacks, 0x80000000 is the lowest signed height, and offset 20 lies
// inside the 54 header bytes.
const HostileCase kHostileCases[] = {
    {"DdsHeaderSize", [] { return Patched32(Dds(), 4, 100); }, DecodeStatus::BadHeader},
    {"DdsPixelFormatSize", [] { return Patched32(Dds(), 76, 0); }, DecodeStatus::BadHeader},
    {"DdsZeroWidth", [] { return Patched32(Dds(), 16, 0); }, DecodeStatus::BadHeader},
    {"DdsHugeWidth", [] { return Patched32(Dds(), 16, 16385); }, DecodeStatus::TooLarge},
    {"DdsHugeHeight", [] { return Patched32(Dds(), 12, 0x80000000u); }, DecodeStatus::TooLarge},
    {"DdsLargeButShort", [] { return Patched32(Patched32(Dds(), 16, 16384), 12, 16384); }, DecodeStatus::Truncated},
    {"DdsMipsPastChain", [] { return Patched32(Dds(), 28, 4); }, DecodeStatus::BadHeader},
    {"DdsMipsPastData",
     [] {
       // Three levels of 4x4 A8R8G8B8 take 64, 16 and 4 bytes after the header.
       Bytes f = Patched32(Dds(), 28, 3);
       f.resize(f.size() - 4);  // the 1x1 level is one texel short
       return f;
     },
     DecodeStatus::Truncated},
    {"DdsCubeMissingFace", [] { return Patched32(DdsCube(), 112, 0xfa00); }, DecodeStatus::BadHeader},
    {"DdsCubeNotSquare", [] { return Patched32(DdsCube(), 16, 8); }, DecodeStatus::BadHeader},
    {"DdsCubeMissingData",
     [] {
       Bytes f = DdsCube();
       f.resize(f.size() - 8);  // the sixth face's block
       return f;
     },
     DecodeStatus::Truncated},
    {"DdsVolume", [] { return Patched32(Dds(), 112, 0x200000); }, DecodeStatus::Unsupported},
    {"DdsUnknownCode", [] { return Patched32(Patched32(Dds(), 80, 4), 84, 0x30315844); }, DecodeStatus::Unsupported},
    {"DdsUnknownMasks", [] { return Patched32(Dds(), 92, 0x3ff); }, DecodeStatus::Unsupported},
    {"DdsNoMagic", [] { return Patched(Dds(), 0, {'D', 'D', 'X'}); }, DecodeStatus::NotRecognised},
    {"TgaZeroWidth", [] { return testing::TgaHeader(2, 0, 4, 24, 0); }, DecodeStatus::BadHeader},
    {"TgaHugeSize", [] { return testing::TgaHeader(2, 65535, 65535, 32, 8); }, DecodeStatus::TooLarge},
    {"TgaShortPixels", [] { return testing::TgaHeader(2, 100, 100, 24, 0); }, DecodeStatus::Truncated},
    {"TgaColourMapped", [] { return testing::TgaHeader(1, 4, 4, 8, 0); }, DecodeStatus::Unsupported},
    {"TgaSixteenBits", [] { return testing::TgaHeader(2, 4, 4, 16, 0); }, DecodeStatus::Unsupported},
    {"TgaIdPastEnd", [] { return Patched(testing::TgaHeader(2, 1, 1, 24, 0), 0, {200}); }, DecodeStatus::Truncated},
    {"TgaRleRunPastImage",
     [] {
       // Type 10 is the run-length type; a packet byte with the high bit set is a run whose low
       // seven bits hold the count less one.
       Bytes f = testing::TgaHeader(10, 2, 2, 24, 0);
       f.insert(f.end(), {0x84, 1, 2, 3});  // a run of five in a four-texel image
       return f;
     },
     DecodeStatus::Corrupt},
    {"TgaRawPacketPastImage",
     [] {
       // A 2x1 run-length image whose single raw packet carries nine colour bytes.
       Bytes f = testing::TgaHeader(10, 2, 1, 24, 0);
       f.insert(f.end(), {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9});  // three raw texels, two fit
       return f;
     },
     DecodeStatus::Corrupt},
    {"TgaRleMissingPacket",
     [] {
       // A 2x2 run-length header whose data ends after one packet.
       Bytes f = testing::TgaHeader(10, 2, 2, 24, 0);
       f.insert(f.end(), {0x81, 1, 2, 3});  // two of four texels
       return f;
     },
     DecodeStatus::Truncated},
    {"BmpZeroWidth", [] { return Patched32(Bmp8(), 18, 0); }, DecodeStatus::BadHeader},
    {"BmpNegativeWidth", [] { return Patched32(Bmp8(), 18, uint32_t(-4)); }, DecodeStatus::BadHeader},
    {"BmpZeroHeight", [] { return Patched32(Bmp8(), 22, 0); }, DecodeStatus::BadHeader},
    {"BmpMinimumHeight", [] { return Patched32(Bmp8(), 22, 0x80000000u); }, DecodeStatus::BadHeader},
    {"BmpHugeHeight", [] { return Patched32(Bmp8(), 22, uint32_t(-2000000)); }, DecodeStatus::TooLarge},
    {"BmpRowsPastEnd", [] { return Patched32(Bmp8(), 22, 3); }, DecodeStatus::Truncated},
    {"BmpDataOffsetPastEnd", [] { return Patched32(Bmp8(), 10, 0xfffffff0u); }, DecodeStatus::Truncated},
    {"BmpDataOffsetInHeader", [] { return Patched32(Bmp8(), 10, 20); }, DecodeStatus::BadHeader},
    {"BmpTooManyColours", [] { return Patched32(Bmp8(), 46, 300); }, DecodeStatus::BadHeader},
    {"BmpPalettePastEnd", [] { return Patched32(Bmp8(), 46, 256); }, DecodeStatus::Truncated},
    {"BmpRunLength", [] { return Patched32(Bmp8(), 30, 1); }, DecodeStatus::Unsupported},
    {"BmpSixteenBits", [] { return Patched(Bmp8(), 28, {16}); }, DecodeStatus::Unsupported},
    {"BmpCoreHeader", [] { return Patched32(Bmp8(), 14, 12); }, DecodeStatus::Unsupported},
    {"PngHugeSize", [] { return PngWithSize(20000, 2); }, DecodeStatus::TooLarge},
    {"PngZeroSize", [] { return PngWithSize(0, 2); }, DecodeStatus::Corrupt},
    {"PngBadCrc", [] { return Patched(PngWithSize(2, 2), 29, {0}); }, DecodeStatus::Corrupt},
    {"PngCorruptData",
     [] {
       Bytes f = testing::WritePng(testing::Pattern(8, 8, false), PNG_COLOR_TYPE_RGB);
       // IHDR ends at byte 33, so byte 45 is the fifth data byte of the next chunk.
       f[45] ^= 0xff;  // inside IDAT: its CRC no longer matches
       return f;
     },
     DecodeStatus::Corrupt},
    {"JpegGarbageAfterStart", [] { return Bytes{0xff, 0xd8, 0xff, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}; }, DecodeStatus::Corrupt},
};

INSTANTIATE_TEST_SUITE_P(Files, Hostile, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bmp, PaletteIndexPastThePaletteReadsBlack) {
  // Two palette entries; the texels use indices 0, 1 and 2.
  Pixels two;
  two.width = 3;
  two.height = 1;
  // The first and third texels share a colour, so the palette has two entries and the row holds
  // indices 0, 1, 0.
  two.argb = {0xff102030, 0xff405060, 0xff102030};
  Bytes file = testing::WriteBmp(two, 8, false);
  // Three one-byte texels round up to a 4-byte row, so the file ends with one padding byte.
  file.back() = 0;  // keep the padding byte harmless
  // The row is the last four bytes; its third texel is set to index 2, one past the palette.
  size_t pixelStart = file.size() - 4;
  file[pixelStart + 2] = 2;
  Image image;
  ASSERT_EQ(Decode(file, &image), DecodeStatus::Ok);
  // The out-of-range index decodes as opaque black.
  EXPECT_EQ(Argb(image), (std::vector<uint32_t>{0xff102030, 0xff405060, 0xff000000}));
}

TEST(Tga, RunsCrossRowsAndRightToLeftFlips) {
  // 2x2 bottom-up, right-to-left: one run of three then one raw texel.
  Bytes f = testing::TgaHeader(10, 2, 2, 24, 0x10);
  // 0x82 is a run of three texels stored as blue, green, red 10 20 30; 0x00 is one raw texel 40 50
  // 60. The run fills the bottom row and spills into the top one.
  f.insert(f.end(), {0x82, 0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60});
  Image image;
  // Rows are read right to left, so the last texel read lands top-left and it alone differs.
  ASSERT_EQ(Decode(f, &image), DecodeStatus::Ok);
  // File order: bottom row right to left, then top row right to left.
  EXPECT_EQ(Argb(image), (std::vector<uint32_t>{0xff605040, 0xff302010, 0xff302010, 0xff302010}));
}

}  // namespace
}  // namespace tarvex::image
