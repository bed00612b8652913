// The display's gamma ramp as found before the viewer first changed it, so
// that the viewer can put it back when it ends.
#pragma once

#include <cstdint>

struct GammaTable {
  uint16_t entries[3][256];  // red, green, blue
};

// Reads and sets the ramp of one display.
class GammaDisplay {
 public:
  virtual bool Read(GammaTable* ramp) = 0;
  virtual bool Write(const GammaTable& ramp) = 0;

 protected:
  ~GammaDisplay() = default;
};

class GammaKeeper {
 public:
  // Sets ramp on the display, first keeping the ramp in force there when none
  // is kept yet. A display whose ramp cannot be read is not written either.
  bool Change(GammaDisplay& display, const GammaTable& ramp);
  // Puts the kept ramp back, once; nothing when the ramp was never changed.
  void Restore(GammaDisplay& display);
  bool Keeping() const { return kept; }

 private:
  bool kept = false;
  GammaTable original{};
};
