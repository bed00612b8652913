// Lit mode, hour and layer mode given at start through the environment
// variable TARVEX_VIEW_STATE (for instance "lit=1 hour=12 layers=1"), read
// once, as the hook log is: end-to-end tests reach the lit and layered
// set-ups with it.
#pragma once

#include <cstdint>

struct ViewStateOverride {
  bool hasLit = false, hasHour = false, hasLayers = false;
  uint8_t lit = 0;
  float hour = 0.0f;  // 0 .. 24
  uint8_t layers = 0;
};

// Words other than lit=, hour= and layers= with a number in range are ignored.
ViewStateOverride ParseViewStateOverride(const char* text);
