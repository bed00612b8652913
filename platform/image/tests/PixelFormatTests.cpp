/*
 * Unit tests for the pixel-format layer. They decode hand-built DXT blocks and check the texels
 * against the interpolation each block mode calls for, and round-trip DXT blocks and each plain
 * format through pack and unpack. They also check surface and row sizes, and the point, box, copy
 * and halving resamplers on small images whose texel values are their own indices.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ImageWriters.h"
#include "PixelFormat.h"
#include "Resample.h"

namespace tarvex::image {
namespace {

// Decodes one block into 16 ARGB texels in row order; the block is taken by value, so callers can
// pass a brace list.
std::vector<uint32_t> DecodeBlock(PixelFormat format, std::vector<uint8_t> block) {
  std::vector<uint32_t> argb(16);
  DecodeDxtBlock(format, block.data(), argb.data());
  return argb;
}

TEST(DxtDecode, ColourBlockModes) {
  // c0 red > c1 blue: four colours, thirds between them. Indices 0,1,2,3 in the first row.
  std::vector<uint32_t> four = DecodeBlock(PixelFormat::DXT1, {0x00, 0xf8, 0x1f, 0x00, 0xe4, 0, 0, 0});
  EXPECT_EQ(four[0], 0xffff0000u);
  EXPECT_EQ(four[1], 0xff0000ffu);
  // Index 2 is two thirds c0 and one third c1, so red is 2*255/3 = 170 (0xaa) and blue is 255/3 =
  // 85 (0x55); index 3 is the mirror of that.
  EXPECT_EQ(four[2], 0xffaa0055u);
  EXPECT_EQ(four[3], 0xff5500aau);
  // Texel 4 opens the second row, whose index byte is zero, so it takes c0.
  EXPECT_EQ(four[4], 0xffff0000u);
  // c0 <= c1: three colours and transparent black at index 3.
  std::vector<uint32_t> three = DecodeBlock(PixelFormat::DXT1, {0x1f, 0x00, 0x00, 0xf8, 0xe4, 0, 0, 0});
  // In three-colour mode index 2 is the plain average: 255/2 = 127 (0x7f) in red and in blue.
  EXPECT_EQ(three[2], 0xff7f007fu);
  EXPECT_EQ(three[3], 0x00000000u);
  // DXT3/5 colour blocks are always four-colour, whatever the endpoint order.
  std::vector<uint8_t> dxt3(16, 0);
  std::vector<uint8_t> colour = {0x1f, 0x00, 0x00, 0xf8, 0xe4, 0, 0, 0};
  std::copy(colour.begin(), colour.end(), dxt3.begin() + 8);
  dxt3[0] = 0x1f;  // texel 0 alpha 15, texel 1 alpha 1
  std::vector<uint32_t> explicitAlpha = DecodeBlock(PixelFormat::DXT3, dxt3);
  // The endpoints are the same as in the three-colour case, yet texel 0 shows c0 opaque, because
  // the explicit nibble 15 expands to 255.
  EXPECT_EQ(explicitAlpha[0], 0xff0000ffu);
  // A nibble expands by repetition: 1 * 17 = 17 (0x11).
  EXPECT_EQ(explicitAlpha[1], 0x11ff0000u);
  EXPECT_EQ(explicitAlpha[3] >> 24, 0u);
  // Index 3 gives a four-colour third, not transparent black, while its alpha comes separately
  // from a zero nibble.
  EXPECT_EQ(explicitAlpha[3] & 0xffffff, 0xaa0055u);
}

TEST(DxtDecode, InterpolatedAlphaModes) {
  // a0 > a1: eight steps. Texels 0..7 use indices 0..7.
  std::vector<uint8_t> block = {255, 3, 0x88, 0xc6, 0xfa, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0};
  std::vector<uint32_t> eight = DecodeBlock(PixelFormat::DXT5, block);
  // Index k from 2 to 7 is ((8-k)*a0 + (k-1)*a1)/7, so index 2 gives (6*255 + 3)/7 = 219.
  const uint32_t want8[] = {255, 3, 219, 183, 147, 111, 75, 39};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(eight[i] >> 24, want8[i]) << i;
  // a0 <= a1: six steps plus 0 and 255.
  block[0] = 10;
  block[1] = 60;
  std::vector<uint32_t> six = DecodeBlock(PixelFormat::DXT5, block);
  // Here index k from 2 to 5 is ((6-k)*a0 + (k-1)*a1)/5, so index 2 gives (4*10 + 60)/5 = 20;
  // indices 6 and 7 are fixed at 0 and 255.
  const uint32_t want6[] = {10, 60, 20, 30, 40, 50, 0, 255};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(six[i] >> 24, want6[i]) << i;
}

TEST(DxtEncode, RoundTripsSimpleBlocks) {
  uint32_t solid[16], twoTone[16], cutout[16];
  for (int i = 0; i < 16; ++i) {
    solid[i] = 0xff8040c0u;
    twoTone[i] = (i % 2) ? 0xffff0000u : 0xff0000ffu;
    cutout[i] = (i < 4) ? 0x00000000u : 0xff00ff00u;
  }
  uint8_t block[16];
  uint32_t back[16];
  // The same checks run for each block format and reuse the one 16-byte buffer; DXT1 fills only
  // its first 8 bytes.
  for (PixelFormat format : {PixelFormat::DXT1, PixelFormat::DXT3, PixelFormat::DXT5}) {
    EncodeDxtBlock(format, twoTone, block);
    DecodeDxtBlock(format, block, back);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], twoTone[i]) << int(format) << " texel " << i;
    EncodeDxtBlock(format, solid, block);
    DecodeDxtBlock(format, block, back);
    for (int i = 0; i < 16; ++i) {
      // A solid colour need not survive the 5:6:5 endpoints exactly, so each colour channel may
      // drift by up to 4, while alpha must stay 255.
      for (int shift : {0, 8, 16}) EXPECT_NEAR(int((back[i] >> shift) & 0xff), int((solid[i] >> shift) & 0xff), 4);
      EXPECT_EQ(back[i] >> 24, 0xffu);
    }
  }
  // DXT1 keeps cut-out texels transparent and the rest opaque.
  EncodeDxtBlock(PixelFormat::DXT1, cutout, block);
  DecodeDxtBlock(PixelFormat::DXT1, block, back);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], cutout[i]) << i;
  // DXT5 keeps the two alpha levels exactly.
  EncodeDxtBlock(PixelFormat::DXT5, cutout, block);
  DecodeDxtBlock(PixelFormat::DXT5, block, back);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i] >> 24, cutout[i] >> 24) << i;
}

TEST(PackUnpack, EveryFormatRoundTripsItsOwnValues) {
  // Values that each format holds exactly.
  struct Case {
    PixelFormat format;
    std::vector<uint32_t> values;
  } cases[] = {
      {PixelFormat::A8R8G8B8, {0x12345678u, 0x00ff00ffu}},
      {PixelFormat::X8R8G8B8, {0xff345678u, 0xffff00ffu}},
      {PixelFormat::R8G8B8, {0xff345678u, 0xff010203u}},
      {PixelFormat::R5G6B5, {0xffff0000u, 0xff0000ffu, 0xff00ff00u, 0xff84c7a5u}},
      {PixelFormat::A1R5G5B5, {0xffff0000u, 0x000000ffu, 0xff848484u}},
      {PixelFormat::X1R5G5B5, {0xffff0000u, 0xff848484u}},
      {PixelFormat::A4R4G4B4, {0x11223344u, 0xffeeddccu}},
      {PixelFormat::X4R4G4B4, {0xff223344u}},
      {PixelFormat::A8, {0x7f000000u, 0x00000000u}},
      {PixelFormat::L8, {0xff7f7f7fu, 0xff000000u}},
      {PixelFormat::A8L8, {0x40c0c0c0u}},
  };
  for (const Case& c : cases) {
    // Each case is one row of n texels, so SurfaceBytes sizes the buffer and both calls must
    // report success.
    uint32_t n = uint32_t(c.values.size());
    std::vector<uint8_t> bytes(size_t(SurfaceBytes(c.format, n, 1)));
    ASSERT_TRUE(PackFromArgb(c.format, c.values.data(), n, 1, bytes.data(), bytes.size()));
    std::vector<uint32_t> back(n);
    ASSERT_TRUE(UnpackToArgb(c.format, bytes.data(), bytes.size(), n, 1, back.data()));
    EXPECT_EQ(back, c.values) << int(c.format);
  }
  // Narrowing rounds to the nearest step: 0x84 in five bits is 16 (0x84).
  uint32_t grey = 0xff838383u;
  uint8_t word[2];
  PackFromArgb(PixelFormat::X1R5G5B5, &grey, 1, 1, word, 2);
  // 0x83 is 131, and 131 * 31 / 255 is about 15.9, so each channel packs to 16; the top bit is the
  // X bit, written as 1.
  EXPECT_EQ(word[0] | (word[1] << 8), 0x8000 | (16 << 10) | (16 << 5) | 16);
  // P8 cannot be packed from ARGB, so the call fails.
  EXPECT_FALSE(PackFromArgb(PixelFormat::P8, &grey, 1, 1, word, 2));
}

TEST(PackUnpack, PartialBlocksAtImageEdges) {
  testing::Pixels p = testing::Pattern(5, 3, false);
  // Keeps alpha and makes each texel white or black by bit 7 of its red channel, so each block has
  // at most two colours and DXT1 holds them exactly.
  for (uint32_t& v : p.argb) v = (v & 0xff000000u) | ((v >> 16 & 0x80) ? 0xffffff : 0);  // two colours per block
  std::vector<uint8_t> blocks(size_t(SurfaceBytes(PixelFormat::DXT1, 5, 3)));
  // 5 by 3 texels need ceil(5/4) = 2 by ceil(3/4) = 1 blocks of 8 bytes; the padding texels must
  // not leak into the 15 unpacked ones.
  ASSERT_EQ(blocks.size(), 16u);  // two blocks side by side
  PackFromArgb(PixelFormat::DXT1, p.argb.data(), 5, 3, blocks.data(), 16);
  std::vector<uint32_t> back(15);
  UnpackToArgb(PixelFormat::DXT1, blocks.data(), 16, 5, 3, back.data());
  EXPECT_EQ(back, p.argb);
}

TEST(Sizes, LevelsOfEveryKind) {
  EXPECT_EQ(SurfaceBytes(PixelFormat::DXT1, 1, 1), 8u);
  // 5 by 9 rounds up to 2 by 3 blocks of 16 bytes each.
  EXPECT_EQ(SurfaceBytes(PixelFormat::DXT5, 5, 9), 2u * 3u * 16u);
  EXPECT_EQ(RowBytes(PixelFormat::R8G8B8, 7), 21u);
  // 16384 * 16384 texels of 4 bytes each make 2^30 bytes.
  EXPECT_EQ(SurfaceBytes(PixelFormat::A8R8G8B8, 16384, 16384), 1ull << 30);
  // A palette format reports no per-unit byte size, so the result is 0.
  EXPECT_EQ(UnitBytes(PixelFormat::P8), 0u);
}

TEST(Resample, FiltersPickAndAverage) {
  // 4x4 source whose texel value is its index.
  std::vector<uint32_t> src(16);
  for (uint32_t i = 0; i < 16; ++i) src[i] = i * 0x01010101u;
  std::vector<uint32_t> dst(4);
  Resample(ScaleFilter::Point, src.data(), 4, 4, dst.data(), 2, 2);
  // Point sampling takes the texel under each destination centre: column (x + 0.5) * 2 gives 1 and
  // 3, rows likewise, hence indices 5, 7, 13 and 15.
  EXPECT_EQ(dst, (std::vector<uint32_t>{src[5], src[7], src[13], src[15]}));
  Resample(ScaleFilter::Box, src.data(), 4, 4, dst.data(), 2, 2);
  // Top-left box: 0, 1, 4, 5 average to 2.5, rounded up to 3.
  EXPECT_EQ(dst[0], 3 * 0x01010101u);
  std::vector<uint32_t> one(1);
  Resample(ScaleFilter::Point, src.data(), 4, 4, one.data(), 1, 1);
  // The one destination texel samples at (0.5 * 4, 0.5 * 4) = (2, 2), which is index 2 * 4 + 2 =
  // 10.
  EXPECT_EQ(one[0], src[10]);  // the centre texel
  // No filter: the overlap is copied, the rest is transparent black.
  std::vector<uint32_t> big(25);
  Resample(ScaleFilter::None, src.data(), 4, 4, big.data(), 5, 5);
  // big[6] is row 1, column 1 of the 5-wide image, the same place as src[5]; big[4] and big[24]
  // lie in column or row 4, outside the source.
  EXPECT_EQ(big[6], src[5]);
  EXPECT_EQ(big[4], 0u);
  EXPECT_EQ(big[24], 0u);
}

TEST(Resample, HalvingThinImages) {
  std::vector<uint32_t> column = {0x00000000u, 0x02020202u, 0x04040404u, 0x06060606u, 0x08080808u};
  std::vector<uint32_t> half(2);
  // A 1 by 5 column halves to 1 by 2: (0 + 2)/2 = 1 and (4 + 6)/2 = 5, so the odd fifth texel
  // enters neither average.
  HalveBox(column.data(), 1, 5, half.data());
  EXPECT_EQ(half, (std::vector<uint32_t>{0x01010101u, 0x05050505u}));
  std::vector<uint32_t> last(1);
  HalveBox(half.data(), 1, 2, last.data());
  // Halving again folds the pair into (1 + 5)/2 = 3, and a width of 1 stays 1.
  EXPECT_EQ(last[0], 0x03030303u);
}

}  // namespace
}  // namespace tarvex::image
