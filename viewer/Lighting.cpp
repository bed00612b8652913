/*
 * Computes the time-of-day sun, packs vectors and colours into 32-bit ARGB words, and maps filter
 * modes to their min, mag and mip filters. ComputeSun builds on SunDirection and SunIntensity: the
 * hour sets the angle and the brightness, the light preset turns that brightness into the diffuse
 * colour, and the ambient is either grey at that brightness or the sky colour passed in. Both
 * packers limit each channel to 0..255 so no value carries into the next byte.
 */
#include "Lighting.h"

#include <cmath>

#include "Tangents.h"

Float3 RawSunDirection(float hour) {
  const float a = hour * RadiansPerHour;
  float k = std::cos(a);
  // The vertical and depth parts share k, capped at 0, so the sun never points upward: hour 6
  // gives about (1, 0, 0) and hour 12 gives (0, -1, -1).
  if (k > 0.0f) k = 0.0f;
  return {std::sin(a), k, k};
}

Float3 SunDirection(float hour) { return Normalize3(RawSunDirection(hour)); }

// Falls linearly with distance from noon: hour 6 gives 0.7 - 0.3 = 0.4.
float SunIntensity(float hour) { return 0.7f - std::fabs(hour - 12.0f) * 0.05f; }

SunState ComputeSun(const SunInput& input) {
  SunState sun{};
  sun.direction = SunDirection(input.hour);
  float i = SunIntensity(input.hour);
  if (input.lightPreset == 6) i *= 0.5f;
  sun.intensity = i;
  sun.ambient = input.greyAmbient ? ColourF{i, i, i, 1.0f} : input.skyColour;
  // f is 2.5 times the intensity, capped at 1: noon (0.7) and hour 6 (0.4) both give 1, while hour
  // 2 (0.2) gives 0.5.
  const float f = std::fmin(2.5f * i, 1.0f);
  switch (input.lightPreset) {
    case 0:
      // Preset 0 switches colour at noon: before it, red f, green i and blue i/2; from noon on,
      // red and green f and blue i.
      sun.diffuse = input.hour < 12.0f ? ColourF{f, i, i / 2, 1.0f} : ColourF{f, f, i, 1.0f};
      break;
    case 1: sun.diffuse = {f, f, f, 1.0f}; break;
    case 2: sun.diffuse = {f, i, i / 2, 1.0f}; break;
    case 3: sun.diffuse = {f, i, i, 1.0f}; break;
    case 4: sun.diffuse = {f, f, i, 1.0f}; break;
    case 5: sun.diffuse = {f, f, 0.0f, 1.0f}; break;
    case 6: sun.diffuse = {i, f / 2, f, 1.0f}; break;
    default: sun.diffuse = input.previousDiffuse; break;
  }
  return sun;
}

namespace {

// trunc(c x 127 + 128) for c within -1..1; outside it the channel is held to
// 0..255 so it cannot spill into its neighbours, and NaN counts as 0.
uint32_t VectorChannel(float c) {
  if (c != c) c = 0.0f;
  // For example, -1 gives 1, 0 gives 128, and 1 reaches 255.
  const float value = c * 127.0f + 128.0f;
  if (value <= 0.0f) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<uint32_t>(value);
}

uint32_t ColourChannel(float c) {
  if (c >= 1.0f) return 255;
  if (!(c > 0.0f)) return 0;  // also NaN
  // Adding 0.5 rounds to the nearest step: 0.5 gives 128.
  return static_cast<uint32_t>(c * 255.0f + 0.5f);
}

}  // namespace

uint32_t PackVectorToColor(const Float3& v) {
  // Adding instead of or-ing is only correct because each channel is held to 0..255; the vector
  // (0, 0, 1) packs to 0xFF8080FF.
  return 0xFF000000u + VectorChannel(v.x) * 65536u + VectorChannel(v.y) * 256u + VectorChannel(v.z);
}

uint32_t PackColourArgb(const ColourF& colour) {
  return ColourChannel(colour.a) << 24 | ColourChannel(colour.r) << 16 | ColourChannel(colour.g) << 8 |
         ColourChannel(colour.b);
}

bool TextureFilterForMode(uint32_t mode, FilterSet* filters) {
  using F = TextureFilter;
  static constexpr FilterSet Table[TextureFilterModeCount] = {
      {F::Point, F::Point, F::None},             {F::Linear, F::Linear, F::None},
      {F::Point, F::Point, F::Point},            {F::Point, F::Point, F::Linear},
      {F::Linear, F::Linear, F::Point},          {F::Linear, F::Linear, F::Linear},
      {F::Anisotropic, F::Anisotropic, F::Point}, {F::Anisotropic, F::Anisotropic, F::Linear},
  };
  // An out-of-range mode leaves *filters untouched.
  if (mode >= TextureFilterModeCount) return false;
  *filters = Table[mode];
  return true;
}
