/*
 * Holds the one program-wide ViewSettings. It also turns an aspect preset and the screen's pixel
 * shape into the projection's aspect ratio.
 */
#include "ViewSettings.h"

ViewSettings viewSettings;

float AspectPresetFactor(int preset) {
  static constexpr float Factors[AspectPresetCount] = {1.25f, 1.3333334f, 1.5f, 1.6f, 1.6666666f, 1.7777778f};
  return preset >= 0 && preset < AspectPresetCount ? Factors[preset] : 1.0f;
}

// Example: back buffer 800 x 600 on a 1280 x 1024 screen with preset 1. That gives 1.3333 x 0.8 x
// 1.3333, about 1.4222.
float ViewAspect(uint32_t backBufferWidth, uint32_t backBufferHeight, int screenWidth, int screenHeight, int preset) {
  const float aspect = static_cast<float>(backBufferWidth) / static_cast<float>(backBufferHeight) *
                       (static_cast<float>(screenHeight) / static_cast<float>(screenWidth));
  return aspect * AspectPresetFactor(preset);
}
