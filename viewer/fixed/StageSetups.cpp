/*
 * Picks which stage tables a lighting call installs, and how many stages the texture filter
 * covers, from the layer set, lit mode and layer mode.
 */
#include "StageSetups.h"

namespace ss = stage_setups;

ChosenSetups ChooseStageSetups(LayerSetKind set, uint8_t litMode, uint8_t layerMode) {
  const bool full = set == LayerSetKind::Full;
  // The checks run in order: unlit, then layers off, then the gloss set, so any layer mode other
  // than 2 falls to mode 1.
  if (litMode == 0) return {full ? Setup(ss::UnlitFull) : Setup(ss::UnlitBumpGloss), {}};
  if (layerMode == 0) return {full ? Setup(ss::PlainLitFull) : Setup(ss::PlainLitBumpGloss), {}};
  if (set == LayerSetKind::Gloss) return {Setup(ss::GlossLayer), {}};
  const StageSetup layers = layerMode == 2 ? Setup(ss::LayersMode2) : Setup(ss::LayersMode1);
  // Only the full set gets a second table, the gloss stages installed after the texture factor.
  return {layers, full ? Setup(ss::GlossStagesFull) : StageSetup{}};
}

uint32_t FilteredStageCount(LayerSetKind set, uint8_t layerMode) {
  if (layerMode == 0) return 1;
  switch (set) {
    case LayerSetKind::Full: return 5;
    case LayerSetKind::Bump: return 3;
    case LayerSetKind::Gloss: return 2;
    case LayerSetKind::None: break;
  }
  return 1;
}
