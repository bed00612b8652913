// The key table's presence by build, and the arithmetic of the settings the keys step.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KeyActions.h"

namespace {

constexpr KeyForm EffectForm{true, true, true, true, true};   // dx9-effect
constexpr KeyForm SkyForm{false, false, false, true, true};   // dx9-ffp-sky, dx8-ffp-sky

TEST(KeyTable, KeysByBuild) {
  using A = KeyAction;
  struct Case {
    uint32_t key;
    A effect, sky;
  };
  const Case cases[] = {
      {'O', A::FlatShading, A::FlatShading},
      {'I', A::ToggleOverlay, A::ToggleOverlay},
      {0x74, A::WidenFieldOfView, A::WidenFieldOfView},  // F5
      {0x7B, A::ViewModelCentre, A::ViewModelCentre},    // F12
      {'4', A::ValidateDevice, A::None},
      {0xBF, A::RaiseGamma, A::RaiseGamma},  // '/'
      {0x6F, A::RaiseGamma, A::RaiseGamma},  // numeric '/'
      {0x6B, A::TimeForward, A::TimeForward},
      {0xBB, A::TimeForward, A::TimeForward},
      {0x6D, A::TimeBack, A::TimeBack},
      {0xBD, A::TimeBack, A::TimeBack},
      {'L', A::NextLitMode, A::NextLitMode},
      {0x73, A::NextLitMode, A::NextLitMode},  // F4
      {'R', A::ToggleEffectPath, A::None},
      {0x09, A::NextTechnique, A::None},
      {'Z', A::BrowseFirst, A::None},
      {'X', A::BrowsePrevious, A::None},
      {'C', A::BrowseNext, A::None},
      {'V', A::BrowseLast, A::None},
      {'B', A::NextSky, A::NextSky},
      {0x6A, A::NextSky, A::NextSky},  // numeric '*'
      // Keys of nobody's table, and the shell's own keys.
      {'Q', A::None, A::None},
      {0x71, A::None, A::None},  // F2: the shell's settings dialog
      {0x0D, A::None, A::None},
      {0, A::None, A::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ActionForKey(c.key, EffectForm), c.effect) << "key 0x" << std::hex << c.key;
    EXPECT_EQ(ActionForKey(c.key, SkyForm), c.sky) << "key 0x" << std::hex << c.key;
  }
  // Without culling there is no torch and no view keys; without a sky box B is free.
  const KeyForm bare{false, false, false, false, false};
  EXPECT_EQ(ActionForKey('T', bare), A::None);
  EXPECT_EQ(ActionForKey(0x7A, bare), A::None);
  EXPECT_EQ(ActionForKey('B', bare), A::None);
}

TEST(KeyTable, EveryKeyHasOneRow) {
  std::vector<uint32_t> seen;
  for (uint32_t r = 0; r < KeyTableRows; ++r) {
    for (uint32_t key : KeyTable[r].keys) {
      if (!key) continue;
      for (uint32_t other : seen) EXPECT_NE(other, key) << "key 0x" << std::hex << key << " in two rows";
      seen.push_back(key);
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

}  // namespace
