// Layer texture names, the re-pack decision of each layer set and the texel rules.
#include <gtest/gtest.h>

#include <string>

#include "LayerTextures.h"
#include "MaterialFlags.h"

namespace {

// RepackNormalTexel swaps the bytes inside each pair, so 0x11223344 gives 0x22114433: alpha trades
// places with red, and green with blue. GreyGlossTexel copies the blue byte into red, green and
// blue and clears alpha, so 0x80FF2040 keeps only 0x40, giving 0x00404040.
TEST(LayerTextures, TexelRules) {
  EXPECT_EQ(RepackNormalTexel(0x11223344u), 0x22114433u);
  EXPECT_EQ(GreyGlossTexel(0x11223344u), 0x00444444u);
  EXPECT_EQ(GreyGlossTexel(0x80FF2040u), 0x00404040u);
  EXPECT_EQ(DefaultNormalTexel, 0x008080FFu);
  EXPECT_EQ(DefaultGlossTexel, 0x00808080u);
}

// The first candidate is the texture name plus "_bump", and the gloss candidate is that name plus
// "#". The second candidate replaces the last three characters with "nmap": "stone01" keeps
// "ston", and "abc" keeps nothing. Any name shorter than three characters gets no second
// candidate.
TEST(LayerTextures, CandidateNames) {
  struct Case {
    const char* texture;
    const char* first;   // nullptr: none
    const char* second;  // nullptr: none
    const char* gloss;
  };
  const Case cases[] = {
      {"rock", "rock_bump", "rnmap", "rock_bump#"},
      {"wall_tex", "wall_tex_bump", "wall_nmap", "wall_tex_bump#"},
      {"stone01", "stone01_bump", "stonnmap", "stone01_bump#"},
      {"abc", "abc_bump", "nmap", "abc_bump#"},
      {"ab", "ab_bump", nullptr, "ab_bump#"},  // too short for the four characters
      {"", "_bump", nullptr, "_bump#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture);
    LayerName name;
    // Each candidate function returns true only when it wrote a name, so the buffer is compared
    // only in that case.
    EXPECT_EQ(FirstNormalMapCandidate(c.texture, name), c.first != nullptr);
    if (c.first) {
      EXPECT_STREQ(name, c.first);
    }
    EXPECT_EQ(SecondNormalMapCandidate(c.texture, name), c.second != nullptr);
    if (c.second) {
      EXPECT_STREQ(name, c.second);
    }
    EXPECT_TRUE(GlossMapCandidate(c.texture, name));
    EXPECT_STREQ(name, c.gloss);
  }
}

// The limits sit exactly at the terminator: 250 + 5 = 255 characters is accepted, while 251 + 5 =
// 256 is refused and leaves the name empty. For the second candidate, 254 - 3 + 4 = 255 fits, but
// 255 - 3 + 4 = 256 does not.
TEST(LayerTextures, CandidatesThatDoNotFitAreNotTried) {
  // 255 characters is the most the 256-byte buffer holds.
  LayerName name;
  const std::string fits(250, 'x');       // + "_bump" = 255
  const std::string tooLong(251, 'x');    // + "_bump" = 256
  EXPECT_TRUE(FirstNormalMapCandidate(fits.c_str(), name));
  EXPECT_EQ(std::string(name).size(), 255u);
  EXPECT_FALSE(FirstNormalMapCandidate(tooLong.c_str(), name));
  EXPECT_STREQ(name, "");
  EXPECT_FALSE(GlossMapCandidate(fits.c_str(), name));  // "_bump#" makes 256
  const std::string second(254, 'y');     // "%s_" = 255 characters
  EXPECT_TRUE(SecondNormalMapCandidate(second.c_str(), name));
  EXPECT_EQ(std::string(name), std::string(251, 'y') + "nmap");
  EXPECT_FALSE(SecondNormalMapCandidate(std::string(255, 'y').c_str(), name));
}

// In these cases Bump repacks only a candidate without "nmap" in it. Full gives the same answer
// for both candidates of one texture, and Gloss never repacks.
TEST(LayerTextures, RepackDecisionOfEachLayerSet) {
  struct Case {
    const char* texture;
    const char* candidate;
    bool full, bump;
  };
  const Case cases[] = {
      {"rock", "rock_bump", true, true},
      {"rock", "rnmap", true, false},
      {"wall_tex", "wall_tex_bump", false, true},
      {"wall_tex", "wall_nmap", false, false},
      {"nmap_stone", "nmap_stone_bump", true, false},  // the first name holds "nmap" too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.candidate);
    EXPECT_EQ(RepacksNormalMap(LayerSetKind::Full, c.texture, c.candidate), c.full);
    EXPECT_EQ(RepacksNormalMap(LayerSetKind::Bump, c.texture, c.candidate), c.bump);
    EXPECT_FALSE(RepacksNormalMap(LayerSetKind::Gloss, c.texture, c.candidate));
  }
}

}  // namespace
