// Program-wide values the hooks read and the keys change; they outlive device
// rebuilds and model changes but not the program.
#pragma once

#include <cstdint>

struct ViewSettings {
  uint32_t mipmapsOn = 1;
  float gamma = 1.0f;
  uint32_t filterMode = 0;     // 0..7
  uint32_t textureFormat = 0;  // 0: the file's own format
  uint8_t effectPathOn = 0;
  uint32_t cullingOff = 0;
  uint32_t textureLod = 0;
  int32_t browseIndex = 0;
  int8_t aspectPreset = 1;  // 4:3
  uint32_t cameraInitialised = 0;
};

extern ViewSettings viewSettings;

inline constexpr int AspectPresetCount = 6;

// The monitor's physical width over height for a preset; 1 (no factor) outside 0..5.
float AspectPresetFactor(int preset);

// Back-buffer width over height, corrected from the screen's pixel shape to the
// monitor's physical shape. A zero height gives a non-finite value, which the
// camera's SetProjection refuses.
float ViewAspect(uint32_t backBufferWidth, uint32_t backBufferHeight, int screenWidth, int screenHeight, int preset);
