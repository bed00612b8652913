// The gamma ramp of the screen, put back as it was found when the viewer ends.
#pragma once

#include <windows.h>

#include "GammaKeeper.h"

class DisplayGamma {
 public:
  DisplayGamma() = default;
  DisplayGamma(const DisplayGamma&) = delete;
  DisplayGamma& operator=(const DisplayGamma&) = delete;
  ~DisplayGamma() { Restore(); }

  // Sets the ramp of dc's display; false when it cannot be read or set.
  bool Write(HDC dc, const GammaTable& ramp);
  void Restore();

 private:
  GammaKeeper keeper;
};
