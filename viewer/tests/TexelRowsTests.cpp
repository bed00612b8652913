// Re-packing the texels of a locked level: rows stepped by the pitch, the
// padding between rows untouched, refusals that write nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MaterialFlags.h"
#include "TexelRows.h"

namespace {

// memcpy reads the four bytes at any offset without an aligned uint32 access.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t w;
  std::memcpy(&w, bytes.data() + offset, 4);
  return w;
}

TEST(TexelRows, RepacksEveryTexelAndLeavesRowPaddingAlone) {
  struct Case {
    const char* what;
    TexelRule rule;
    uint32_t in, out;
  };
  // The normal rule swaps the two bytes inside each 16-bit half of the word. The height rule
  // copies the top byte, here 0x80, into all four bytes.
  const Case cases[] = {
      {"normal map (A,R,G,B) -> (R,A,B,G)", RepackNormalTexel, 0x11223344u, 0x22114433u},
      {"height map alpha into all bytes", RepackHeightTexel, 0x80FF7F01u, 0x80808080u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Three 4-byte texels fill 12 of the 16 pitch bytes, and the 0xEE fill in the last 4 bytes
    // shows whether the padding was written.
    const uint32_t width = 3, height = 2, pitch = 16;  // 4 bytes of padding per row
    std::vector<uint8_t> level(pitch * height, 0xEE);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) std::memcpy(level.data() + y * pitch + 4 * x, &c.in, 4);
    ASSERT_TRUE(RepackTexelRows(level.data(), pitch, width, height, c.rule));
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) EXPECT_EQ(Word(level, y * pitch + 4 * x), c.out) << x << "," << y;
      EXPECT_EQ(Word(level, y * pitch + 12), 0xEEEEEEEEu) << "padding of row " << y;
    }
  }
}

// Each refusal comes before any write, which the unchanged 0xAB bytes prove: a pitch below width ×
// 4, a negative pitch and a null level.
TEST(TexelRows, RefusesAPitchShorterThanARowOrNoBits) {
  std::vector<uint8_t> level(64, 0xAB);
  EXPECT_FALSE(RepackTexelRows(level.data(), 8, 4, 2, RepackHeightTexel));  // 4 texels need 16 bytes
  EXPECT_FALSE(RepackTexelRows(level.data(), -16, 4, 2, RepackHeightTexel));
  EXPECT_FALSE(RepackTexelRows(nullptr, 16, 4, 2, RepackHeightTexel));
  for (uint8_t b : level) ASSERT_EQ(b, 0xAB);
}

}  // namespace
