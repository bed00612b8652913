/*
 * Keeps the first ramp that was read, and writes it back once on Restore.
 */
#include "GammaKeeper.h"

bool GammaKeeper::Change(GammaDisplay& display, const GammaTable& ramp) {
  GammaTable found;
  if (!display.Read(&found)) return false;
  // Later changes never overwrite the kept ramp, even when the previous Write failed.
  if (!kept) {
    original = found;
    kept = true;
  }
  return display.Write(ramp);
}

void GammaKeeper::Restore(GammaDisplay& display) {
  if (!kept) return;
  display.Write(original);
  kept = false;
}
