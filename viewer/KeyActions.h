// The viewer's keys without a device: which action a key runs in a build, and
// the arithmetic of every setting the keys step.
#pragma once

#include <cstdint>

#include "LayerTextures.h"
#include "Lighting.h"

enum class KeyAction : uint8_t {
  None,
  FlatShading,         // O
  GouraudShading,      // P
  ToggleCulling,       // N
  ToggleOverlay,       // I
  ToggleGreyAmbient,   // G
  WidenFieldOfView,    // F5
  ViewFromOrigin,      // F11
  ViewModelCentre,     // F12
  HalveTextureSize,    // F6
  FullDetail,          // 1
  MoreDetail,          // 2
  LessDetail,          // 3
  ValidateDevice,      // 4
  ToggleTextureFormat, // F1
  ToggleMipmaps,       // F3
  NextFilter,          // F9
  RaiseGamma,          // / and numeric /
  ToggleTorch,         // T
  SpeedUp,             // F7
  SlowDown,            // F8
  AspectDown,          // 5
  AspectUp,            // 6
  NextLightPreset,     // Y
  MorningEvening,      // 9
  NoonMidnight,        // 0
  TimeForward,         // + and numeric +
  TimeBack,            // - and numeric -
  NextLitMode,         // L, F4
  ToggleEffectPath,    // R
  NextTechnique,       // Tab
  BrowseFirst,         // Z
  BrowsePrevious,      // X
  BrowseNext,          // C
  BrowseLast,          // V
  NextSky,             // B, numeric *
  NextLightColour,     // B, numeric * without a sky box
  NextLayerMode,       // R with texture layers
};

// What a build has, as far as its keys care. Each optional row of the table
// names the feature it needs; the other fields choose constants and lists.
struct KeyForm {
  bool validation;        // key 4
  bool effect;            // R, Tab
  bool browsing;          // Z, X, C, V
  bool culling;           // T, F11, F12
  bool skyBox;            // B and numeric * change the sky, else the light colour
  LayerSetKind layerSet;  // R steps the layer mode where there are layers
  bool groundGrid;
  bool speedToCamera;     // F7 and F8 hand the speed to the camera at once
};

enum class KeyNeed : uint8_t { Always, Validation, Effect, Browsing, Culling, SkyBox, NoSkyBox, Layers };

struct KeyRow {
  uint32_t keys[2];  // virtual-key codes; 0 where a row has one key
  KeyAction action;
  KeyNeed need;
};

// The whole table, in the order it is searched.
extern const KeyRow KeyTable[];
extern const uint32_t KeyTableRows;

// Whether a row of the table exists in a build.
bool RowApplies(const KeyRow& row, const KeyForm& form);
// The action of a key-down in a build; None for keys the build lacks.
KeyAction ActionForKey(uint32_t virtualKey, const KeyForm& form);

// Far plane of the projection keys (and of every device reset).
constexpr float FarPlane(const KeyForm& form) {
  if (form.groundGrid) return 138.6f;
  return form.layerSet != LayerSetKind::None ? 200.0f : 350.0f;
}
// Texture stages F9 filters: 3 on the effect path, the layer set's stages while
// its layers are on, else 1.
uint32_t FilterStageCount(const KeyForm& form, uint8_t layerMode, bool effectPathOn);

// The per-material texture lists that the level-of-detail keys set besides
// the diffuse textures (and the effect path's normal and height maps).
struct LevelLists {
  bool layerMaps;  // the bump set's normal maps; the full and gloss sets keep theirs at full detail
};
constexpr LevelLists LevelTextureLists(const KeyForm& form) { return {form.layerSet == LayerSetKind::Bump}; }

// F7 and F8: the stored speed after the key, and whether the camera takes it
// now. A step that would leave the normal floats keeps the speed.
struct SpeedStep {
  float moveSpeed;
  bool toCamera;
};
SpeedStep NextMoveSpeed(KeyAction action, float moveSpeed, const KeyForm& form);

namespace keys {

inline constexpr float StartFieldOfView = 67.5f;
inline constexpr uint32_t LargestTextureSize = 4096;
inline constexpr uint32_t TextureFormatA1R5G5B5 = 25;
inline constexpr uint8_t LightPresets = 7;
inline constexpr uint8_t LastSky = 50;
inline constexpr uint8_t TechniqueCount = 12;

// F5: five degrees wider; 100 or more starts again at 47.5.
float NextFieldOfView(float degrees);
// F6: halved above 64, else back to 4096.
uint32_t NextMaxTextureSize(uint32_t size);
// F1: the file's own format or A1R5G5B5.
uint32_t NextTextureFormat(uint32_t format);

struct FilterSettings {
  uint32_t mipmapsOn;
  uint32_t filterMode;
};
// F3: mip-mapping toggled; a mode needing mip-maps falls back to 0 without them.
FilterSettings ToggleMipmaps(FilterSettings settings);
// F9: the next of the eight modes; without mip-maps only 0 and 1 remain.
FilterSettings NextFilterMode(FilterSettings settings);

// 2 and 3: the level of detail, never below 0.
uint32_t MoreDetail(uint32_t level);
uint32_t LessDetail(uint32_t level);

// /: a tenth more; above 3 back to 1.
float NextGamma(float gamma);
// The display ramp of a gamma: entry i of each colour is
// trunc(255 x (i / 255)^(1 / gamma)) x 256.
void GammaRamp(float gamma, uint16_t (&ramp)[3][256]);

// 5 and 6: the monitor aspect preset one down or up, wrapping over 0..5.
int8_t PreviousAspectPreset(int8_t preset);
int8_t NextAspectPreset(int8_t preset);

uint8_t NextLightPreset(uint8_t preset);
uint8_t NextSky(uint8_t sky);

// B and numeric * without a sky box: the next of the 22 clear colours; entry 0
// (black) follows entry 21, so the first press after start gives entry 1.
inline constexpr uint32_t LightColourPresetCount = 22;
uint32_t NextLightColourPreset(uint32_t index);
// The sky colour of a preset: its red, green and blue, alpha 0. An index past
// the table gives black.
ColourF LightColourPreset(uint32_t index);

// R: 0, 1, 2, 0 in the full and bump sets, 0, 1, 0 in the gloss set; without
// layers the mode stays.
uint8_t NextLayerMode(uint8_t mode, LayerSetKind set);

// The hour after a time-of-day key: 9 makes 6 into 18 and anything else 6; 0
// makes 12 into 0 and anything else 12; + and - step a quarter hour, past 24
// wrapping to 0 and below 0 to 24. Other actions keep the hour.
float NextTimeOfDay(KeyAction action, float hour);

// L: on and off, or with a sun that can follow the camera 0, 1, 2, 0.
uint8_t NextLitMode(uint8_t mode, bool sunFollowsCamera);

// Z, X, C, V: the candidate number the browse key asks for, written to
// browseIndex (-1 for the last); false when the key does nothing (X at 0).
bool StepBrowseIndex(KeyAction action, int32_t* browseIndex);

// Tab: the next of the twelve selectors, and the technique a selector names.
uint8_t NextTechniqueSelector(uint8_t selector);
const char* TechniqueName(uint8_t selector);

}  // namespace keys
