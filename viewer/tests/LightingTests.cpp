/*
 * Checks the sun's direction and its per-preset light against values worked out independently. It
 * also checks the packing of unit vectors and float colours into 32-bit ARGB, and the table that
 * turns a filter mode number into min, mag and mip filters. Colour comparisons allow 1e-6 on each
 * of the four channels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Lighting.h"

namespace {

void ExpectColour(const ColourF& actual, const ColourF& expected) {
  EXPECT_NEAR(actual.r, expected.r, 1e-6f);
  EXPECT_NEAR(actual.g, expected.g, 1e-6f);
  EXPECT_NEAR(actual.b, expected.b, 1e-6f);
  EXPECT_NEAR(actual.a, expected.a, 1e-6f);
}

TEST(Sun, DirectionFollowsTheHour) {
  // Hour 12 gives a = pi, so sin is about 0 and k = -1, with length sqrt(2); the direction is then
  // about (0, -0.707, -0.707). Hour 0 gives k = 0 and length 0.
  for (float hour : {0.0f, 3.0f, 6.0f, 9.0f, 12.0f, 15.5f, 18.0f, 21.0f}) {
    SCOPED_TRACE(hour);
    // Independently in double: 15 degrees per hour, y and z only below the horizon.
    const double a = hour * 15.0 * 3.14159265358979 / 180.0;
    const double k = std::min(std::cos(a), 0.0);
    const double length = std::sqrt(std::sin(a) * std::sin(a) + 2 * k * k);
    const Float3 d = SunDirection(hour);
    // At zero length only x and y are compared in the loop, and the exact zero vector is checked
    // separately at midnight.
    if (length < 1e-6) {
      EXPECT_NEAR(d.x, 0, 1e-6f);
      EXPECT_NEAR(d.y, 0, 1e-6f);
    } else {
      EXPECT_NEAR(d.x, std::sin(a) / length, 1e-5);
      EXPECT_NEAR(d.y, k / length, 1e-5);
      EXPECT_NEAR(d.z, k / length, 1e-5);
    }
  }
  const Float3 midnight = SunDirection(0.0f);
  EXPECT_EQ(midnight.x, 0.0f);
  EXPECT_EQ(midnight.y, 0.0f);
  EXPECT_EQ(midnight.z, 0.0f);
}

// The expected intensity rises 0.05 per hour from 0.1 at hour 0, so 11.75 gives 0.6875. It then
// falls from 0.7 at noon, giving 0.4 at 18, 0.3 at 20 and 0.1 at 24. Preset 6 halves it to 0.35.
// When grey is set, the ambient becomes that intensity in every channel; otherwise it stays the
// sky colour.
TEST(Sun, IntensityAndColoursByPreset) {
  const ColourF sky{0.2f, 0.3f, 0.4f, 0.5f};
  const ColourF previous{0.11f, 0.22f, 0.33f, 0.44f};
  struct Case {
    float hour;
    uint8_t preset, grey;
    float intensity;
    ColourF diffuse, ambient;
  };
  const Case cases[] = {
      {12, 1, 0, 0.7f, {1, 1, 1, 1}, sky},
      {0, 2, 0, 0.1f, {0.25f, 0.1f, 0.05f, 1}, sky},
      {12, 0, 0, 0.7f, {1, 1, 0.7f, 1}, sky},              // noon is afternoon
      {11.75f, 0, 0, 0.6875f, {1, 0.6875f, 0.34375f, 1}, sky},
      {12, 6, 0, 0.35f, {0.35f, 0.4375f, 0.875f, 1}, sky},
      {12, 6, 1, 0.35f, {0.35f, 0.4375f, 0.875f, 1}, {0.35f, 0.35f, 0.35f, 1}},
      {18, 3, 0, 0.4f, {1, 0.4f, 0.4f, 1}, sky},
      {18, 4, 1, 0.4f, {1, 1, 0.4f, 1}, {0.4f, 0.4f, 0.4f, 1}},
      {20, 5, 0, 0.3f, {0.75f, 0.75f, 0, 1}, sky},
      {24, 1, 0, 0.1f, {0.25f, 0.25f, 0.25f, 1}, sky},
      {12, 7, 0, 0.7f, previous, sky},  // unknown preset keeps the diffuse colour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hour " << c.hour << " preset " << int{c.preset} << " grey " << int{c.grey});
    // The previous diffuse colour is passed in so that a preset with no rule can hand it back
    // unchanged.
    const SunState sun = ComputeSun({c.hour, c.preset, c.grey, sky, previous});
    EXPECT_NEAR(sun.intensity, c.intensity, 1e-6f);
    ExpectColour(sun.diffuse, c.diffuse);
    ExpectColour(sun.ambient, c.ambient);
  }
}

// Each channel is 128 + 127 x component, truncated and clamped to 0..255, with x in red, y in
// green, z in blue and alpha 0xFF. For example, 1 gives 255, -1 gives 1, 0.5 gives 191, and 2
// clamps to 255.
TEST(ColourPacking, VectorToColour) {
  struct Case {
    Float3 v;
    uint32_t expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {{0, 0, 1}, 0xFF8080FFu},
      {{1, 0, 0}, 0xFFFF8080u},
      {{0, 0, -1}, 0xFF808001u},
      {{-1, -1, -1}, 0xFF010101u},
      {{0.5f, -0.5f, 0}, 0xFF000000u + 191 * 65536 + 64 * 256 + 128},  // trunc(191.5), trunc(64.5)
      // Outside -1..1 a channel stays within its byte; NaN counts as 0.
      {{2, -3, 0}, 0xFFFF0080u},
      {{nan, 0, 0}, 0xFF808080u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackVectorToColor(c.v), c.expected) << c.v.x << " " << c.v.y << " " << c.v.z;
  }
}

// Each channel is the value times 255, rounded to the nearest whole number and clamped, with alpha
// in the top byte. So 0.5 gives 0x80, 0.25 gives 0x40, and 0.49803925 gives 0x7F. NaN packs as 0
// even in alpha, which leaves 0x00008000.
TEST(ColourPacking, FloatColourToArgb) {
  struct Case {
    ColourF colour;
    uint32_t expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {{1.0f, 0.5f, 0.25f, 1.0f}, 0xFFFF8040u},
      {{2.0f, -1.0f, 0.0f, 1.5f}, 0xFFFF0000u},
      {{0.49803925f, 0.49803925f, 0.49803925f, 1.0f}, 0xFF7F7F7Fu},
      {{nan, 0.5f, nan, nan}, 0x00008000u},
  };
  for (const Case& c : cases) EXPECT_EQ(PackColourArgb(c.colour), c.expected) << std::hex << c.expected;
}

// Modes 0 to 7 are the only valid ones. A rejected mode returns false and leaves the output as it
// was, which is why the Linear value is still there afterwards.
TEST(TextureFilter, ModeTable) {
  using F = TextureFilter;
  const FilterSet expected[] = {
      {F::Point, F::Point, F::None},   {F::Linear, F::Linear, F::None},   {F::Point, F::Point, F::Point},
      {F::Point, F::Point, F::Linear}, {F::Linear, F::Linear, F::Point},  {F::Linear, F::Linear, F::Linear},
      {F::Anisotropic, F::Anisotropic, F::Point}, {F::Anisotropic, F::Anisotropic, F::Linear},
  };
  for (uint32_t mode = 0; mode < 8; ++mode) {
    SCOPED_TRACE(mode);
    FilterSet filters{};
    ASSERT_TRUE(TextureFilterForMode(mode, &filters));
    EXPECT_EQ(filters.min, expected[mode].min);
    EXPECT_EQ(filters.mag, expected[mode].mag);
    EXPECT_EQ(filters.mip, expected[mode].mip);
  }
  FilterSet untouched{F::Linear, F::Linear, F::Linear};
  EXPECT_FALSE(TextureFilterForMode(8, &untouched));
  EXPECT_FALSE(TextureFilterForMode(0xFFFFFFFFu, &untouched));
  EXPECT_EQ(untouched.min, F::Linear);
  // The platform's values: none 0, point 1, linear 2, anisotropic 3.
  EXPECT_EQ(static_cast<uint32_t>(F::Anisotropic), 3u);
}

}  // namespace
