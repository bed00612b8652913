// The time-of-day sun, colour packing and the texture-filter table.
#pragma once

#include <cstdint>

#include "Model.h"

struct ColourF {
  float r, g, b, a;
};

// The sun for one hour: direction, intensity and colours.
struct SunInput {
  float hour;
  uint8_t lightPreset;      // 0..6; others leave the diffuse colour as it was
  uint8_t greyAmbient;      // 0: ambient is the sky colour
  ColourF skyColour;
  ColourF previousDiffuse;  // kept by presets above 6
};

struct SunState {
  Float3 direction;  // zero between hours 18 and 6 at their ends (hour 0)
  float intensity;   // after preset 6 halves it
  ColourF ambient;
  ColourF diffuse;
};

inline constexpr float RadiansPerHour = 0.26179937f;  // 15 degrees
inline constexpr uint8_t LightPresetCount = 7;

// (sin a, k, k) with a = hour x 15 degrees and k = min(cos a, 0): zero at hour 0.
Float3 RawSunDirection(float hour);
// The same, normalised.
Float3 SunDirection(float hour);
// 0.7 at noon, 0.1 at hours 0 and 24.
float SunIntensity(float hour);
SunState ComputeSun(const SunInput& input);

// A unit vector as colour channels: 0xFF000000 + R x 65536 + G x 256 + B with
// each channel trunc(c x 127 + 128).
uint32_t PackVectorToColor(const Float3& v);

// ARGB from four floats: 255 at 1 and above, 0 at 0 and below, else
// trunc(c x 255 + 0.5). Clear colour and texture factor.
uint32_t PackColourArgb(const ColourF& colour);

// Values as the platform's texture-filter constants.
enum class TextureFilter : uint32_t { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };

struct FilterSet {
  TextureFilter min, mag, mip;
};

inline constexpr uint32_t TextureFilterModeCount = 8;

// The filters of filterMode 0..7; false for other modes, which set nothing.
bool TextureFilterForMode(uint32_t mode, FilterSet* filters);
