/*
 * Checks the sky box's ten quads built from a centre and extents, the mapping from sky number to
 * file and material name, and the search cycle over sky numbers. It also checks finding a sky file
 * on disk under a texture root, turning texels into sky colours, and the sky's turn with the hour.
 * Texture lookup fills a shared path that the search test reads after each call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "SkyBox.h"
#include "Startup.h"
#include "TestFiles.h"
#include "TextureLookup.h"

namespace {

// Colours here are compared within a few units in the last place, not with a fixed tolerance.
void ExpectColour(const ColourF& actual, const ColourF& expected) {
  EXPECT_FLOAT_EQ(actual.r, expected.r);
  EXPECT_FLOAT_EQ(actual.g, expected.g);
  EXPECT_FLOAT_EQ(actual.b, expected.b);
  EXPECT_FLOAT_EQ(actual.a, expected.a);
}

TEST(SkyBox, VerticesOfTheTenQuads) {
  // Centre (10, 5, -20), width 40, half-height 8, depth 60.
  const float x0 = -10, x1 = 30, yT = 13, yM = 5, yB = -3, z0 = -50, z1 = 10;
  // Texture coordinates on the bottom edge are pulled in to 0.01 and 0.99 instead of 0 and 1.
  const SkyVertex expected[SkyVertexCount] = {
      {{x1, yT, z1}, 0, 0},     {{x1, yT, z0}, 1, 0},        {{x1, yM, z1}, 0, 1},        {{x1, yM, z0}, 1, 1},
      {{x0, yM, z1}, 1, 1},     {{x0, yM, z0}, 0, 1},        {{x0, yT, z1}, 1, 0},        {{x0, yT, z0}, 0, 0},
      {{x0, yT, z0}, 0, 0},     {{x1, yT, z0}, 1, 0},        {{x0, yT, z1}, 0, 1},        {{x1, yT, z1}, 1, 1},
      {{x1, yB, z1}, 1, 0.01f}, {{x1, yB, z0}, 0.99f, 0.99f}, {{x0, yB, z1}, 0.01f, 0.01f}, {{x0, yB, z0}, 0.01f, 0.99f},
      {{x0, yT, z1}, 0, 0},     {{x1, yT, z1}, 1, 0},        {{x0, yM, z1}, 0, 1},        {{x1, yM, z1}, 1, 1},
      {{x1, yT, z0}, 0, 0},     {{x0, yT, z0}, 1, 0},        {{x1, yM, z0}, 0, 1},        {{x0, yM, z0}, 1, 1},
      {{x0, yM, z1}, 0, 0},     {{x1, yM, z1}, 1, 0},        {{x0, yB, z1}, 0, 0.01f},    {{x1, yB, z1}, 1, 0.01f},
      {{x1, yM, z0}, 1, 1},     {{x0, yM, z0}, 0, 1},        {{x1, yB, z0}, 1, 0.99f},    {{x0, yB, z0}, 0, 0.99f},
      {{x1, yM, z1}, 1, 0},     {{x1, yM, z0}, 1, 1},        {{x1, yB, z1}, 0.99f, 0},    {{x1, yB, z0}, 0.99f, 1},
      {{x0, yB, z1}, 0.01f, 0}, {{x0, yB, z0}, 0.01f, 1},    {{x0, yM, z1}, 0, 0},        {{x0, yM, z0}, 0, 1},
  };
  SkyVertex out[SkyVertexCount];
  BuildSkyBoxVertices(10, 5, -20, 40, 8, 60, out);
  for (uint32_t i = 0; i < SkyVertexCount; ++i) {
    SCOPED_TRACE(testing::Message() << "quad " << i / 4 << " vertex " << i % 4 + 1);
    EXPECT_EQ(out[i].position.x, expected[i].position.x);
    EXPECT_EQ(out[i].position.y, expected[i].position.y);
    EXPECT_EQ(out[i].position.z, expected[i].position.z);
    EXPECT_EQ(out[i].u, expected[i].u);
    EXPECT_EQ(out[i].v, expected[i].v);
  }
  // Quads 0 to 5 use their own slot, and every later quad shares slot 3.
  for (uint32_t q = 0; q < SkyQuadCount; ++q) EXPECT_EQ(SkyQuadSlot(q), q < 6 ? q : 3u) << q;
}

// Numbers 1 to 25 name sky_N_cube, and 26 to 50 reuse 1 to 25 with the dx9 suffix, so 50 names
// sky_25_dx9_cube. Zero and anything above 50 name the hdr test cube.
TEST(SkyFiles, NamesByNumber) {
  struct Case {
    unsigned n;
    const char* name;
  };
  const Case cases[] = {
      {0, "sky\\sky_hdr_test_cube"},  {1, "sky\\sky_1_cube"},      {25, "sky\\sky_25_cube"},
      {26, "sky\\sky_1_dx9_cube"},    {50, "sky\\sky_25_dx9_cube"}, {51, "sky\\sky_hdr_test_cube"},
      {255, "sky\\sky_hdr_test_cube"},
  };
  for (const Case& c : cases) {
    char name[32];
    SkyFileName(static_cast<uint8_t>(c.n), name);
    EXPECT_STREQ(name, c.name) << c.n;
  }
  char material[16];
  SkyMaterialName(5, material);
  EXPECT_STREQ(material, "sky\\sky5");
}

// The order starts at the requested number, or at 0 when it is above 50. It then steps by one and
// wraps from 50 to 0, so sorting it must give every number from 0 to 50 exactly once.
TEST(SkyFiles, SearchOrderVisitsEveryNumberOnceFromAnyStart) {
  std::vector<uint8_t> all(SkyNumberCount);
  std::iota(all.begin(), all.end(), uint8_t{0});
  for (unsigned requested = 0; requested < 256; ++requested) {
    SCOPED_TRACE(requested);
    uint8_t order[SkyNumberCount];
    ASSERT_EQ(SkySearchOrder(static_cast<uint8_t>(requested), order), SkyNumberCount);
    EXPECT_EQ(order[0], requested <= 50 ? requested : 0u);
    // Each entry follows the one before it, which is what makes the cycle the same from any
    // starting point.
    for (uint32_t i = 1; i < SkyNumberCount; ++i) EXPECT_EQ(order[i], order[i - 1] == 50 ? 0 : order[i - 1] + 1);
    std::vector<uint8_t> sorted(order, order + SkyNumberCount);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, all);
  }
}

// Files are written with forward slashes, and the path returned uses backslashes after the "a\"
// root. The dds, tga and png extensions are all found.
TEST(SkyFiles, FindSkyFileWalksTheCycle) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    unsigned requested;
    bool found;
    unsigned number;
    const char* path;
  };
  const Case cases[] = {
      {"3 and 4 missing: 5", {"a/sky/sky_5_cube.dds"}, 3, true, 5, "a\\sky\\sky_5_cube.dds"},
      {"after 50 comes 0", {"a/sky/sky_hdr_test_cube.tga"}, 50, true, 0, "a\\sky\\sky_hdr_test_cube.tga"},
      {"round to a number below the start", {"a/sky/sky_2_cube.dds"}, 40, true, 2, "a\\sky\\sky_2_cube.dds"},
      {"26 onwards are the dx9 names", {"a/sky/sky_1_dx9_cube.dds", "a/sky/sky_1_cube.dds"}, 26, true, 26,
       "a\\sky\\sky_1_dx9_cube.dds"},
      {"nothing: back at the requested number", {}, 3, false, 3, nullptr},
      {"above 50 starts at 0 and ends", {}, 200, false, 0, nullptr},
      {"above 50 finds later numbers", {"a/sky/sky_7_cube.png"}, 200, true, 7, "a\\sky\\sky_7_cube.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir(true);
    for (const std::string& file : c.files) dir.Write(file, "x");
    std::memset(TextureRoots, 0, sizeof TextureRoots);
    std::memcpy(TextureRoots, "a\\", 2);
    const SkySearch search = FindSkyFile(textureRoots, static_cast<uint8_t>(c.requested));
    // When nothing is found, the number reported is where the search started: the requested
    // number, or 0 above 50.
    EXPECT_EQ(search.found, c.found);
    EXPECT_EQ(search.number, c.number);
    if (c.found) {
      EXPECT_STREQ(texturePath, c.path);
    }
  }
}

// Each byte of the ARGB texel is scaled by about 1/255, so 0x80402010 gives red 64, green 32, blue
// 16 and alpha 128 over 255.
TEST(SkyColour, TexelBytesOverThe255sAndTheFallback) {
  ExpectColour(SkyColourFromTexel(0xFFFF0000u), {1, 0, 0, 1});
  ExpectColour(SkyColourFromTexel(0x80402010u), {64 * 0.003921569f, 32 * 0.003921569f, 16 * 0.003921569f,
                                                 128 * 0.003921569f});
  ExpectColour(FallbackSkyColour, {124 / 255.0f, 128 / 255.0f, 140 / 255.0f, 1});
}

// The turn is (hour - 3) x 15 degrees, so hour 6 gives +45 degrees, hour 3 gives 0, and hour 0
// gives -45 degrees.
TEST(SkyBox, TurnWithTheTimeOfDay) {
  const float degree = 0.017453292f;
  EXPECT_FLOAT_EQ(SkyTurnRadians(6), 45 * degree);
  EXPECT_FLOAT_EQ(SkyTurnRadians(3), 0);
  EXPECT_FLOAT_EQ(SkyTurnRadians(0), -45 * degree);
}

}  // namespace
