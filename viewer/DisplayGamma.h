// The display's gamma ramp, put back as it was found when the viewer ends.
#pragma once

#include <windows.h>

class DisplayGamma {
 public:
  DisplayGamma() = default;
  DisplayGamma(const DisplayGamma&) = delete;
  DisplayGamma& operator=(const DisplayGamma&) = delete;
  ~DisplayGamma() { Restore(); }

  // Sets the ramp of dc's display, first keeping the ramp found there. A ramp
  // that cannot be read is not written either; false then or when setting fails.
  bool Write(HDC dc, WORD (&ramp)[3][256]);
  // Puts the kept ramp back, once.
  void Restore();

 private:
  bool kept = false;
  WORD original[3][256] = {};
};
