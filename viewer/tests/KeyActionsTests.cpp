// The key table's presence by build, and the arithmetic of the settings the keys step.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KeyActions.h"
#include "Lighting.h"

namespace {

using L = LayerSetKind;
//                       4     effect browse culling sky   layers    grid   speed
constexpr KeyForm EffectForm{true, true, true, true, true, L::None, false, true};     // dx9-effect
constexpr KeyForm SkyForm{false, false, false, true, true, L::None, false, true};     // dx9-ffp-sky
constexpr KeyForm FullForm{true, false, false, true, false, L::Full, false, true};    // dx9-ffp-full
constexpr KeyForm GlossForm{true, false, false, true, false, L::Gloss, false, true};   // dx8-ffp-gloss
constexpr KeyForm BumpGridForm{true, false, true, false, false, L::Bump, true, false};  // dx9-ffp-bump-grid
constexpr KeyForm GlossGridForm{true, false, true, false, false, L::Gloss, true, false};  // dx8-ffp-gloss-grid
constexpr KeyForm PlainGridForm{false, false, true, false, false, L::None, true, false};  // dx9-ffp-plain-grid
constexpr KeyForm SplitGridForm{false, false, true, false, false, L::None, true, true};   // dx9-ffp-plain-grid-split

constexpr KeyForm AllForms[] = {EffectForm, SkyForm,       FullForm,      GlossForm,
                                BumpGridForm, GlossGridForm, PlainGridForm, SplitGridForm};

TEST(KeyTable, KeysByBuild) {
  using A = KeyAction;
  // One column per form: effect, sky, layered culling, layered grid, plain grid.
  struct Case {
    uint32_t key;
    A effect, sky, culling, grid, plain;
  };
  const Case cases[] = {
      {'O', A::FlatShading, A::FlatShading, A::FlatShading, A::FlatShading, A::FlatShading},
      {'I', A::ToggleOverlay, A::ToggleOverlay, A::ToggleOverlay, A::ToggleOverlay, A::ToggleOverlay},
      {'G', A::ToggleGreyAmbient, A::ToggleGreyAmbient, A::ToggleGreyAmbient, A::ToggleGreyAmbient,
       A::ToggleGreyAmbient},
      {0x74, A::WidenFieldOfView, A::WidenFieldOfView, A::WidenFieldOfView, A::WidenFieldOfView,
       A::WidenFieldOfView},  // F5
      {0x7A, A::ViewFromOrigin, A::ViewFromOrigin, A::ViewFromOrigin, A::None, A::None},  // F11
      {0x7B, A::ViewModelCentre, A::ViewModelCentre, A::ViewModelCentre, A::None, A::None},  // F12
      {'T', A::ToggleTorch, A::ToggleTorch, A::ToggleTorch, A::None, A::None},
      {'4', A::ValidateDevice, A::None, A::ValidateDevice, A::ValidateDevice, A::None},
      {0x78, A::NextFilter, A::NextFilter, A::NextFilter, A::NextFilter, A::NextFilter},  // F9
      {0xBF, A::RaiseGamma, A::RaiseGamma, A::RaiseGamma, A::RaiseGamma, A::RaiseGamma},  // '/'
      {0x6F, A::RaiseGamma, A::RaiseGamma, A::RaiseGamma, A::RaiseGamma, A::RaiseGamma},  // numeric '/'
      {0x76, A::SpeedUp, A::SpeedUp, A::SpeedUp, A::SpeedUp, A::SpeedUp},                 // F7
      {0x6B, A::TimeForward, A::TimeForward, A::TimeForward, A::TimeForward, A::TimeForward},
      {0xBB, A::TimeForward, A::TimeForward, A::TimeForward, A::TimeForward, A::TimeForward},
      {0x6D, A::TimeBack, A::TimeBack, A::TimeBack, A::TimeBack, A::TimeBack},
      {0xBD, A::TimeBack, A::TimeBack, A::TimeBack, A::TimeBack, A::TimeBack},
      {'L', A::NextLitMode, A::NextLitMode, A::NextLitMode, A::NextLitMode, A::NextLitMode},
      {0x73, A::NextLitMode, A::NextLitMode, A::NextLitMode, A::NextLitMode, A::NextLitMode},  // F4
      {'R', A::ToggleEffectPath, A::None, A::NextLayerMode, A::NextLayerMode, A::None},
      {0x09, A::NextTechnique, A::None, A::None, A::None, A::None},  // Tab
      {'Z', A::BrowseFirst, A::None, A::None, A::BrowseFirst, A::BrowseFirst},
      {'X', A::BrowsePrevious, A::None, A::None, A::BrowsePrevious, A::BrowsePrevious},
      {'C', A::BrowseNext, A::None, A::None, A::BrowseNext, A::BrowseNext},
      {'V', A::BrowseLast, A::None, A::None, A::BrowseLast, A::BrowseLast},
      {'B', A::NextSky, A::NextSky, A::NextLightColour, A::NextLightColour, A::NextLightColour},
      {0x6A, A::NextSky, A::NextSky, A::NextLightColour, A::NextLightColour, A::NextLightColour},  // numeric '*'
      // Keys of nobody's table, and the shell's own keys.
      {'Q', A::None, A::None, A::None, A::None, A::None},
      {0x71, A::None, A::None, A::None, A::None, A::None},  // F2: the shell's settings dialog
      {0x0D, A::None, A::None, A::None, A::None, A::None},
      {0, A::None, A::None, A::None, A::None, A::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ActionForKey(c.key, EffectForm), c.effect) << "key 0x" << std::hex << c.key;
    EXPECT_EQ(ActionForKey(c.key, SkyForm), c.sky) << "key 0x" << std::hex << c.key;
    EXPECT_EQ(ActionForKey(c.key, FullForm), c.culling) << "key 0x" << std::hex << c.key;
    EXPECT_EQ(ActionForKey(c.key, BumpGridForm), c.grid) << "key 0x" << std::hex << c.key;
    EXPECT_EQ(ActionForKey(c.key, PlainGridForm), c.plain) << "key 0x" << std::hex << c.key;
  }
  // The gloss set steps its layers too, in a culling and in a grid configuration.
  EXPECT_EQ(ActionForKey('R', GlossForm), A::NextLayerMode);
  EXPECT_EQ(ActionForKey('R', GlossGridForm), A::NextLayerMode);
}

// A key may have several rows, but in any build at most one of them applies.
TEST(KeyTable, EveryKeyHasOneRowInEachBuild) {
  for (const KeyForm& form : AllForms) {
    std::vector<uint32_t> seen;
    for (uint32_t r = 0; r < KeyTableRows; ++r) {
      if (!RowApplies(KeyTable[r], form)) continue;
      for (uint32_t key : KeyTable[r].keys) {
        if (!key) continue;
        for (uint32_t other : seen) EXPECT_NE(other, key) << "key 0x" << std::hex << key << " in two rows";
        seen.push_back(key);
      }
    }
  }
}

// Presses of one key from a start value, each result as it must read.
template <typename T, typename Step>
void ExpectSequence(const char* what, T value, Step step, const std::vector<T>& expected) {
  for (size_t i = 0; i < expected.size(); ++i) {
    value = step(value);
    EXPECT_EQ(value, expected[i]) << what << ", press " << i + 1;
  }
}

TEST(KeyArithmetic, StepsAndWraps) {
  ExpectSequence<float>("F5 from 67.5", 67.5f, keys::NextFieldOfView,
                        {72.5f, 77.5f, 82.5f, 87.5f, 92.5f, 97.5f, 47.5f, 52.5f});
  ExpectSequence<uint32_t>("F6 from 4096", 4096, keys::NextMaxTextureSize,
                           {2048, 1024, 512, 256, 128, 64, 4096});
  ExpectSequence<uint32_t>("F6 from a device limit that is no power of two", 100, keys::NextMaxTextureSize,
                           {50, 4096});
  ExpectSequence<uint32_t>("F1", 0, keys::NextTextureFormat, {25, 0, 25});
  ExpectSequence<uint32_t>("2 stops at level 0", 2, keys::MoreDetail, {1, 0, 0});
  ExpectSequence<uint32_t>("3 has no upper bound", 0, keys::LessDetail, {1, 2, 3});
  ExpectSequence<int8_t>("5 wraps below 0", 1, keys::PreviousAspectPreset, {0, 5, 4});
  ExpectSequence<int8_t>("6 wraps above 5", 4, keys::NextAspectPreset, {5, 0, 1});
  ExpectSequence<uint8_t>("Y after preset 6", 5, keys::NextLightPreset, {6, 0});
  ExpectSequence<uint8_t>("B after sky 50", 49, keys::NextSky, {50, 0});
  auto key = [](KeyAction action) { return [action](float hour) { return keys::NextTimeOfDay(action, hour); }; };
  ExpectSequence<float>("- from 0", 0.25f, key(KeyAction::TimeBack), {0.0f, 24.0f, 23.75f});
  ExpectSequence<float>("+ up to and past 24", 23.5f, key(KeyAction::TimeForward), {23.75f, 24.0f, 0.0f, 0.25f});
  ExpectSequence<float>("9 from 6", 6.0f, key(KeyAction::MorningEvening), {18.0f, 6.0f, 18.0f});
  ExpectSequence<float>("9 from 6.25", 6.25f, key(KeyAction::MorningEvening), {6.0f});
  ExpectSequence<float>("0 from 12", 12.0f, key(KeyAction::NoonMidnight), {0.0f, 12.0f});
  ExpectSequence<float>("0 from 18", 18.0f, key(KeyAction::NoonMidnight), {12.0f});
  auto twoModes = [](uint8_t m) { return keys::NextLitMode(m, false); };
  auto threeModes = [](uint8_t m) { return keys::NextLitMode(m, true); };
  ExpectSequence<uint8_t>("L with two lit modes", 0, twoModes, {1, 0, 1});
  ExpectSequence<uint8_t>("L where the sun follows the camera", 0, threeModes, {1, 2, 0, 1});
}

TEST(KeyArithmetic, GammaReachesThreeAndWrapsOnTheTwentyFirstPress) {
  float gamma = 1.0f;
  for (int press = 1; press <= 20; ++press) gamma = keys::NextGamma(gamma);
  EXPECT_EQ(gamma, 2.9999993f);
  EXPECT_EQ(keys::NextGamma(gamma), 1.0f);
  EXPECT_NEAR(keys::NextGamma(1.0f), 1.1f, 1e-6);
}

TEST(KeyArithmetic, GammaRamp) {
  uint16_t ramp[3][256];
  keys::GammaRamp(1.0f, ramp);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(ramp[0][i], i << 8) << i;
    ASSERT_EQ(ramp[1][i], ramp[0][i]);
    ASSERT_EQ(ramp[2][i], ramp[0][i]);
  }
  keys::GammaRamp(2.0f, ramp);
  EXPECT_EQ(ramp[0][0], 0);
  EXPECT_EQ(ramp[0][64], 127 << 8);  // trunc(255 x sqrt(64 / 255)) = 127
  EXPECT_EQ(ramp[2][255], 255 << 8);
  for (int i = 1; i < 256; ++i) ASSERT_GE(ramp[0][i], ramp[0][i - 1]) << i;
}

TEST(KeyArithmetic, FilterModesFollowMipmapping) {
  using F = keys::FilterSettings;
  // F9 with mip-mapping on runs all eight modes.
  F s{1, 0};
  for (uint32_t expected : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 0u}) {
    s = keys::NextFilterMode(s);
    EXPECT_EQ(s.filterMode, expected);
  }
  // Without mip-maps it alternates between 0 and 1.
  s = {0, 0};
  for (uint32_t expected : {1u, 0u, 1u, 0u}) {
    s = keys::NextFilterMode(s);
    EXPECT_EQ(s.filterMode, expected);
  }
  // F3 turning mip-maps off drops a mode that needs them, and keeps 0 and 1.
  struct Case {
    F before, after;
  };
  const Case cases[] = {
      {{1, 5}, {0, 0}}, {{1, 2}, {0, 0}}, {{1, 1}, {0, 1}}, {{0, 1}, {1, 1}}, {{1, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    const F after = keys::ToggleMipmaps(c.before);
    EXPECT_EQ(after.mipmapsOn, c.after.mipmapsOn);
    EXPECT_EQ(after.filterMode, c.after.filterMode) << "mode " << c.before.filterMode;
  }
}

TEST(KeyArithmetic, TechniqueCycle) {
  const char* expected[] = {
      "ParallaxNormalMappingDirectionalLighting", "NormalMappingDirectionalLighting",
      "ParallaxNormalMappingDirectionalLighting", "NormalMappingPointLighting",
      "ParallaxNormalMappingPointLighting",       "NormalMappingPointLighting",
      "ParallaxNormalMappingPointLighting",       "NormalMappingSpotLighting",
      "ParallaxNormalMappingSpotLighting",        "NormalMappingSpotLighting",
      "ParallaxNormalMappingSpotLighting",        "NormalMappingDirectionalLighting",
  };
  uint8_t selector = 0;
  for (int press = 0; press < 12; ++press) {
    selector = keys::NextTechniqueSelector(selector);
    EXPECT_STREQ(keys::TechniqueName(selector), expected[press]) << "press " << press + 1;
  }
  EXPECT_EQ(selector, 0);
}

// B and numeric * without a sky box: entry 1 first, black after entry 21, then
// entry 1 again; each entry packs to the bytes it stands for, alpha 0 (the fog
// colour of the layered culling configurations).
TEST(FixedKeys, LightColourPresetWalk) {
  const uint32_t bytes[keys::LightColourPresetCount] = {
      0x000000, 0x3F3F3F, 0x7F7F7F, 0xBFBFBF, 0x7F7FFF, 0xBFBFFF, 0xFF7F7F, 0xFFBFBF,
      0x020F4F, 0x072144, 0x0C4754, 0x213D59, 0x21565E, 0x0C70AA, 0x356D96, 0x3A6B9B,
      0x5477AD, 0x637CA5, 0x919193, 0x4FAAFF, 0x99A5BA, 0x99E5FF,
  };
  for (uint32_t i = 0; i < keys::LightColourPresetCount; ++i) {
    const ColourF c = keys::LightColourPreset(i);
    EXPECT_EQ(c.a, 0.0f) << "entry " << i;
    EXPECT_EQ(PackColourArgb(c), bytes[i]) << "entry " << i;
  }
  EXPECT_EQ(PackColourArgb(keys::LightColourPreset(19)), 0x004FAAFFu);

  uint32_t index = 0;  // at start
  std::vector<uint32_t> walk;
  for (int press = 1; press <= 23; ++press) {
    index = keys::NextLightColourPreset(index);
    walk.push_back(index);
  }
  EXPECT_EQ(walk[0], 1u);
  const ColourF first = keys::LightColourPreset(walk[0]);
  EXPECT_EQ(PackColourArgb(first), 0x003F3F3Fu);
  EXPECT_FLOAT_EQ(first.r, 63.0f / 255.0f);
  EXPECT_EQ(walk[20], 21u);
  EXPECT_EQ(walk[21], 0u);  // the 22nd press: black, alpha 0
  const ColourF black = keys::LightColourPreset(walk[21]);
  EXPECT_EQ(black.r + black.g + black.b + black.a, 0.0f);
  EXPECT_EQ(walk[22], 1u);
  // An index past the table (none is stored) gives black, not a read past it.
  EXPECT_EQ(PackColourArgb(keys::LightColourPreset(22)), 0u);
}

TEST(FixedKeys, LayerModeAndFilterStagesBySet) {
  struct Case {
    LayerSetKind set;
    std::vector<uint8_t> walk;  // R from 0
  };
  const Case cases[] = {
      {L::Full, {1, 2, 0, 1}},
      {L::Bump, {1, 2, 0, 1}},
      {L::Gloss, {1, 0, 1}},
      {L::None, {0, 0}},
  };
  for (const Case& c : cases) {
    ExpectSequence<uint8_t>("R", 0, [&](uint8_t m) { return keys::NextLayerMode(m, c.set); }, c.walk);
  }

  // F9's stage count: the layer set's stages while the layers are on.
  struct Stages {
    const char* what;
    KeyForm form;
    uint8_t layerMode;
    bool effectPathOn;
    uint32_t stages;
  };
  const Stages stages[] = {
      {"full, layers 1", FullForm, 1, false, 5},
      {"full, layers 2", FullForm, 2, false, 5},
      {"full, layers off", FullForm, 0, false, 1},
      {"bump grid, layers 2", BumpGridForm, 2, false, 3},
      {"bump grid, layers off", BumpGridForm, 0, false, 1},
      {"gloss, layers 1", GlossForm, 1, false, 2},
      {"gloss grid, layers 1", GlossGridForm, 1, false, 2},
      {"plain grid", PlainGridForm, 0, false, 1},
      {"effect path on", EffectForm, 0, true, 3},
      {"effect path off", EffectForm, 0, false, 1},
      {"sky", SkyForm, 0, false, 1},
  };
  for (const Stages& c : stages) EXPECT_EQ(FilterStageCount(c.form, c.layerMode, c.effectPathOn), c.stages) << c.what;
}

TEST(FixedKeys, ProjectionLevelListsAndSpeedByBuild) {
  struct Case {
    const char* what;
    KeyForm form;
    float farPlane;
    bool layerMapLevels;
    bool speedToCamera;
  };
  const Case cases[] = {
      {"dx9-effect", EffectForm, 350.0f, false, true},
      {"dx9-ffp-sky", SkyForm, 350.0f, false, true},
      {"dx9-ffp-full", FullForm, 200.0f, false, true},
      {"dx8-ffp-gloss", GlossForm, 200.0f, false, true},
      {"dx9-ffp-bump-grid", BumpGridForm, 138.6f, true, false},
      {"dx8-ffp-gloss-grid", GlossGridForm, 138.6f, false, false},
      {"dx9-ffp-plain-grid", PlainGridForm, 138.6f, false, false},
      {"dx9-ffp-plain-grid-split", SplitGridForm, 138.6f, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FarPlane(c.form), c.farPlane) << c.what;
    EXPECT_EQ(LevelTextureLists(c.form).layerMaps, c.layerMapLevels) << c.what;
    // F7 and F8 change the stored speed in every build; only some hand it over at once.
    const SpeedStep up = NextMoveSpeed(KeyAction::SpeedUp, 1.0f, c.form);
    const SpeedStep down = NextMoveSpeed(KeyAction::SlowDown, up.moveSpeed, c.form);
    EXPECT_EQ(up.moveSpeed, 4.0f) << c.what;
    EXPECT_EQ(down.moveSpeed, 1.0f) << c.what;
    EXPECT_EQ(up.toCamera, c.speedToCamera) << c.what;
  }
}

// F7 and F8 held far past any useful speed, from the start speeds of the
// culling (10) and grid (1) configurations: every speed stays a normal float,
// the first refused step and every one after it keep the speed, and the other
// key pressed as often as steps were taken brings back the start exactly.
TEST(FixedKeys, MoveSpeedStopsAtTheNormalFloats) {
  using A = KeyAction;
  struct Case {
    const char* what;
    float start;
    KeyAction key;
    int presses;
    int taken;    // steps before the limit
    float limit;  // the speed from then on
  };
  const Case cases[] = {
      {"F7 from 10", 10.0f, A::SpeedUp, 70, 62, std::ldexp(10.0f, 124)},
      {"F8 from 10", 10.0f, A::SlowDown, 100, 64, std::ldexp(10.0f, -128)},
      {"F7 from 1", 1.0f, A::SpeedUp, 80, 63, std::ldexp(1.0f, 126)},
      {"F8 from 1", 1.0f, A::SlowDown, 160, 63, std::ldexp(1.0f, -126)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float speed = c.start;
    int taken = 0;
    for (int press = 1; press <= c.presses; ++press) {
      const float before = speed;
      speed = NextMoveSpeed(c.key, speed, SplitGridForm).moveSpeed;
      ASSERT_TRUE(std::isnormal(speed)) << "press " << press;
      if (speed != before) ++taken;
      if (press > c.taken) {
        ASSERT_EQ(speed, before) << "press " << press;
      }
    }
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(speed, c.limit);
    const A back = c.key == A::SpeedUp ? A::SlowDown : A::SpeedUp;
    for (int press = 0; press < taken; ++press) speed = NextMoveSpeed(back, speed, SplitGridForm).moveSpeed;
    EXPECT_EQ(speed, c.start);
  }
}

}  // namespace
