// The texture-stage set-ups of the layer sets as data: one entry per state,
// in the order they are set, with the platform's own numbers (both Direct3D
// generations share them). Each table reads like its description: stage,
// state, value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "LayerTextures.h"

namespace stage_values {
// Texture-stage states.
inline constexpr uint16_t ColorOp = 1, ColorArg1 = 2, ColorArg2 = 3, AlphaOp = 4, AlphaArg1 = 5, AlphaArg2 = 6,
                          TexCoordIndex = 11, ColorArg0 = 26, ResultArg = 28;
// Operations.
inline constexpr uint32_t Disable = 1, SelectArg1 = 2, SelectArg2 = 3, Modulate = 4, AddSigned = 8,
                          AddSigned2x = 9, DotProduct3 = 24, MultiplyAdd = 25;
// Arguments.
inline constexpr uint32_t Diffuse = 0, Current = 1, Texture = 2, TFactor = 3, Specular = 4, Temp = 5,
                          AlphaReplicate = 0x20;
// Render states and their values.
inline constexpr uint16_t Lighting = 137, AlphaBlendEnable = 27, SrcBlend = 19, DestBlend = 20;
inline constexpr uint32_t False = 0, True = 1, BlendZero = 1, BlendSrcAlpha = 5;
}  // namespace stage_values

// One state: a texture-stage state of `stage`, or a render state.
struct StageState {
  uint8_t stage;
  uint16_t state;
  uint32_t value;
};
inline constexpr uint8_t RenderState = 0xFF;

struct StageSetup {
  const StageState* states;
  size_t count;
};

template <size_t N>
constexpr StageSetup Setup(const StageState (&states)[N]) {
  return {states, N};
}

namespace stage_setups {
using namespace stage_values;
constexpr uint8_t R = RenderState;

// Unlit: the diffuse texel alone, lighting off; the stages above 0 off.
inline constexpr StageState UnlitFull[] = {
    {R, Lighting, False},
    {0, ColorOp, SelectArg1}, {0, ColorArg1, Texture}, {0, AlphaOp, SelectArg1}, {0, AlphaArg1, Texture},
    {1, ColorOp, Disable}, {1, AlphaOp, Disable},
    {2, ColorOp, Disable}, {2, AlphaOp, Disable},
    {3, ColorOp, Disable}, {3, AlphaOp, Disable},
    {4, ColorOp, Disable}, {4, AlphaOp, Disable},
};
inline constexpr StageState UnlitBumpGloss[] = {
    {R, Lighting, False},
    {0, ColorOp, SelectArg1}, {0, ColorArg1, Texture}, {0, AlphaOp, SelectArg1}, {0, AlphaArg1, Texture},
    {1, ColorOp, Disable}, {1, AlphaOp, Disable},
    {2, ColorOp, Disable}, {2, AlphaOp, Disable},
};

// Plain lit: the diffuse texel times the lit vertex colour.
inline constexpr StageState PlainLitFull[] = {
    {0, ColorOp, Modulate}, {0, ColorArg1, Texture}, {0, ColorArg2, Diffuse}, {0, AlphaOp, SelectArg1},
    {0, AlphaArg1, Texture},
    {1, ColorOp, Disable}, {2, ColorOp, Disable}, {3, ColorOp, Disable},
};
inline constexpr StageState PlainLitBumpGloss[] = {
    {0, ColorOp, Modulate}, {0, ColorArg1, Texture}, {0, ColorArg2, Diffuse}, {0, AlphaOp, SelectArg1},
    {0, AlphaArg1, Texture},
    {1, ColorOp, Disable}, {2, ColorOp, Disable},
};

// Layers of the full and bump sets, stages 0 to 2: the normal-map texel dotted
// with the light vector, tinted by the sun, combined with the diffuse texel
// (layer mode 1: product, 2: signed sum).
#define TARVEX_LAYER_STAGES(stage2Op)                                                                     \
  {0, TexCoordIndex, 0}, {0, ColorOp, DotProduct3}, {0, ColorArg1, Texture}, {0, ColorArg2, Diffuse},     \
  {1, TexCoordIndex, 1}, {1, ColorOp, Modulate}, {1, ColorArg1, TFactor}, {1, ColorArg2, Current},        \
  {2, TexCoordIndex, 1}, {2, ColorOp, stage2Op}, {2, ColorArg1, Texture}, {2, ColorArg2, Current},        \
  {2, AlphaOp, SelectArg1}, {2, AlphaArg1, Texture}
inline constexpr StageState LayersMode1[] = {TARVEX_LAYER_STAGES(Modulate)};
inline constexpr StageState LayersMode2[] = {TARVEX_LAYER_STAGES(AddSigned)};
#undef TARVEX_LAYER_STAGES

// Full set, stages 3 and 4 (after the texture factor): a gloss factor from the
// normal map's alpha into the temporary register, then current + current x gloss.
inline constexpr StageState GlossStagesFull[] = {
    {3, TexCoordIndex, 0}, {3, ColorOp, DotProduct3}, {3, ColorArg1, Texture | AlphaReplicate},
    {3, ColorArg2, Specular}, {3, ResultArg, Temp},
    {4, TexCoordIndex, 1}, {4, ColorOp, MultiplyAdd}, {4, ColorArg1, Current}, {4, ColorArg2, Current},
    {4, ColorArg0, Temp},
};

// Gloss set: the lit diffuse texel, its alpha raised by the gloss texel's,
// blended over nothing (the destination's share is zero).
inline constexpr StageState GlossLayer[] = {
    {0, TexCoordIndex, 0}, {0, ColorOp, Modulate}, {0, ColorArg1, Texture}, {0, ColorArg2, Diffuse},
    {0, AlphaOp, SelectArg1}, {0, AlphaArg1, Texture},
    {1, TexCoordIndex, 1}, {1, ColorOp, SelectArg2}, {1, ColorArg1, Texture}, {1, ColorArg2, Current},
    {1, AlphaOp, AddSigned2x}, {1, AlphaArg1, Texture}, {1, AlphaArg2, Current},
    {2, ColorOp, Disable},
    {R, AlphaBlendEnable, True}, {R, SrcBlend, BlendSrcAlpha}, {R, DestBlend, BlendZero},
};
}  // namespace stage_setups

// Which set-up a call of the fixed-function lighting installs.
struct ChosenSetups {
  StageSetup first;   // installed before the sun is computed
  StageSetup second;  // after the texture factor (full set, layers on); else empty
};
ChosenSetups ChooseStageSetups(LayerSetKind set, uint8_t litMode, uint8_t layerMode);

// Stages the texture filter covers: 5, 3 or 2 by layer set while the layers
// are on, else 1.
uint32_t FilteredStageCount(LayerSetKind set, uint8_t layerMode);
