/*
 * Checks how material flag bits come from the shader and texture names, and how the first material
 * with a given texture name owns it. It also checks the alpha-test, blend and lighting states the
 * flag bits select, the normal and height texel repacking, and the mip level sizes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MaterialFlags.h"
#include "Model.h"

namespace {

// Expected bits: 1 by default, with exactly "models\model" and the "def_" shader giving 0. Window,
// weapons, wallmark and trans give 3; water gives 5; light gives 9; lightplanes gives 13;
// selflight gives 15. A texture name holding "terrain" clears bit 1, so 3 becomes 2. A loaded
// value of 0 gives 0 for any names.
TEST(MaterialFlags, FromShaderAndTextureNames) {
  struct Case {
    const char* shader;
    const char* texture;
    uint32_t loaded;
    unsigned expected;
  };
  const Case cases[] = {
      {"models\\model", "wood", 1, 0},
      {"model", "wood", 1, 0},
      {"models\\models", "wood", 1, 1},  // not exactly models\model
      {"models\\window", "glass", 1, 3},
      {"effects\\lightplanes", "beam", 1, 13},
      {"effects\\water", "lake", 1, 5},
      {"effects\\selflight", "lamp", 1, 15},
      {"effects\\selflightl", "lamp", 1, 1},  // exactly 1 whatever came before
      {"def_shaders\\def_vertex", "wood", 1, 0},
      {"default", "sky\\sky0", 1, 0},
      {"models\\pautina", "web", 1, 7},
      {"effects\\light", "bulb", 1, 9},
      {"models\\weapons", "ak", 1, 3},
      {"effects\\wallmark", "decal", 1, 3},
      {"models\\trans", "fence", 1, 3},
      {"models\\transparent", "terrain\\grass", 1, 2},  // "terrain" in the texture drops 1
      {"models\\Water", "lake", 1, 1},                  // case-sensitive
      {"terrain", "wood", 1, 1},                        // "terrain" counts only in the texture name
      {"effects\\selflight", "lamp", 0, 0},             // not loaded: no bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shader << " / " << c.texture << " loaded " << c.loaded);
    EXPECT_EQ(ComputeMaterialFlags(c.loaded, c.shader, c.texture), c.expected);
  }
}

// Matching is exact and case-sensitive, so "Stone" (index 3) and "stone " (index 5) own
// themselves. The duplicates at 2 and 4 point back to the first "stone" at 0 and "wood" at 1.
TEST(MaterialFlags, TextureOwnerIsTheFirstMaterialWithTheSameName) {
  char names[][8] = {"stone", "wood", "stone", "Stone", "wood", "stone "};
  std::vector<MaterialSlot> materials;
  for (auto& name : names) materials.push_back({0, name, nullptr});
  const uint32_t expected[] = {0, 1, 0, 3, 1, 5};
  for (uint32_t i = 0; i < materials.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TextureOwner(materials.data(), i), expected[i]);
  }
}

// In these cases alpha testing follows bit 1, blending follows bits 2 or 4, and lighting goes off
// with bit 4. Flags 12 and 6 share source One but differ in destination: InvSrcAlpha for 12 and
// SrcAlpha for 6.
TEST(MaterialFlags, BlendedPassStates) {
  using B = BlendFactor;
  struct Case {
    uint8_t flags;
    bool alphaTest;
    uint32_t reference;
    bool blend;
    B source, destination;
    bool lightingOff;
  };
  const Case cases[] = {
      {1, true, 128, false, B::One, B::One, false},
      {9, true, 0, false, B::One, B::One, false},  // reference 128 only for exactly 1
      {3, true, 0, true, B::SrcAlpha, B::InvSrcAlpha, false},
      {12, false, 0, true, B::One, B::InvSrcAlpha, true},
      {6, false, 0, true, B::One, B::SrcAlpha, true},
      {15, true, 0, true, B::One, B::SrcAlpha, true},
      {0, false, 0, false, B::One, B::One, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flags));
    const MaterialStates s = DescribeMaterialStates(c.flags);
    EXPECT_EQ(s.alphaTest, c.alphaTest);
    EXPECT_EQ(s.alphaReference, c.reference);
    EXPECT_EQ(AlphaReference(c.flags), c.reference);
    EXPECT_EQ(s.blend, c.blend);
    // With blending off, the factors are not checked.
    if (c.blend) {
      EXPECT_EQ(s.source, c.source);
      EXPECT_EQ(s.destination, c.destination);
    }
    EXPECT_EQ(s.lightingOff, c.lightingOff);
  }
}

TEST(MaterialFlags, MapTexelRules) {
  // (A, R, G, B) = (17, 34, 51, 68) becomes (34, 17, 68, 51).
  EXPECT_EQ(RepackNormalTexel(0x11223344u), 0x22114433u);
  EXPECT_EQ(RepackNormalTexel(0xFF000000u), 0x00FF0000u);
  EXPECT_EQ(RepackNormalTexel(0x000000FFu), 0x0000FF00u);
  // A height texel copies its alpha byte into all four bytes, so 0x80 anywhere in alpha gives
  // 0x80808080, and alpha 0 gives 0.
  EXPECT_EQ(RepackHeightTexel(0x80FF7F01u), 0x80808080u);
  EXPECT_EQ(RepackHeightTexel(0x00FFFFFFu), 0u);
  EXPECT_EQ(DefaultNormalTexel, 0x008080FFu);

  struct Level {
    uint32_t size, level, expected;
  };
  // The level size is the size shifted right by the level, never below 1. For example, 1024 at
  // level 3 is 128, 5 at level 3 is 0 and becomes 1, and level 40 still yields 1.
  for (const Level& l : {Level{1024, 0, 1024}, Level{1024, 3, 128}, Level{5, 2, 1}, Level{5, 3, 1},
                         Level{1024, 40, 1}}) {
    EXPECT_EQ(MipLevelSize(l.size, l.level), l.expected) << l.size << " level " << l.level;
  }
}

}  // namespace
