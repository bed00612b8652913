/*
 * Maps virtual keys to viewer actions through a table filtered by the form's features. It also
 * provides the small step functions that each action applies to one setting: presets that wrap
 * around, filter and mipmap rules, gamma ramps, time of day, browse index and technique names.
 * None of them keeps state; callers pass the current value in and store the result.
 */
#include "KeyActions.h"

#include <cmath>

#include "StageSetups.h"

namespace {

// Virtual-key codes without a letter or digit of their own.
enum : uint32_t {
  // Letters and digits appear in the table as their character codes, so only these other keys need
  // names.
  VkTab = 0x09,
  VkMultiply = 0x6A,
  VkAdd = 0x6B,
  VkSubtract = 0x6D,
  VkDivide = 0x6F,
  VkF1 = 0x70,
  VkF3 = 0x72,
  VkF4 = 0x73,
  VkF5 = 0x74,
  VkF6 = 0x75,
  VkF7 = 0x76,
  VkF8 = 0x77,
  VkF9 = 0x78,
  VkF11 = 0x7A,
  VkF12 = 0x7B,
  VkOemPlus = 0xBB,
  VkOemMinus = 0xBD,
  VkOem2 = 0xBF,  // '/' on US keyboards
};

// Layers holds for any layer set other than None. A need value outside the switch gives false.
bool Has(KeyNeed need, const KeyForm& form) {
  switch (need) {
    case KeyNeed::Always: return true;
    case KeyNeed::Validation: return form.validation;
    case KeyNeed::Effect: return form.effect;
    case KeyNeed::Browsing: return form.browsing;
    case KeyNeed::Culling: return form.culling;
    case KeyNeed::SkyBox: return form.skyBox;
    case KeyNeed::NoSkyBox: return !form.skyBox;
    case KeyNeed::Layers: return form.layerSet != LayerSetKind::None;
  }
  return false;
}

}  // namespace

using A = KeyAction;
using N = KeyNeed;

// Each row has up to two keys, with 0 meaning none. ActionForKey takes the first row in this order
// whose key matches and whose need holds. So 'R' gives ToggleEffectPath ahead of NextLayerMode
// when both needs hold. 'B' or * picks NextSky or NextLightColour by whether the form has a sky
// box.
const KeyRow KeyTable[] = {
    {{'O', 0}, A::FlatShading, N::Always},
    {{'P', 0}, A::GouraudShading, N::Always},
    {{'N', 0}, A::ToggleCulling, N::Always},
    {{'I', 0}, A::ToggleOverlay, N::Always},
    {{'G', 0}, A::ToggleGreyAmbient, N::Always},
    {{VkF5, 0}, A::WidenFieldOfView, N::Always},
    {{VkF11, 0}, A::ViewFromOrigin, N::Culling},
    {{VkF12, 0}, A::ViewModelCentre, N::Culling},
    {{VkF6, 0}, A::HalveTextureSize, N::Always},
    {{'1', 0}, A::FullDetail, N::Always},
    {{'2', 0}, A::MoreDetail, N::Always},
    {{'3', 0}, A::LessDetail, N::Always},
    {{'4', 0}, A::ValidateDevice, N::Validation},
    {{VkF1, 0}, A::ToggleTextureFormat, N::Always},
    {{VkF3, 0}, A::ToggleMipmaps, N::Always},
    {{VkF9, 0}, A::NextFilter, N::Always},
    {{VkOem2, VkDivide}, A::RaiseGamma, N::Always},
    {{'T', 0}, A::ToggleTorch, N::Culling},
    {{VkF7, 0}, A::SpeedUp, N::Always},
    {{VkF8, 0}, A::SlowDown, N::Always},
    {{'5', 0}, A::AspectDown, N::Always},
    {{'6', 0}, A::AspectUp, N::Always},
    {{'Y', 0}, A::NextLightPreset, N::Always},
    {{'9', 0}, A::MorningEvening, N::Always},
    {{'0', 0}, A::NoonMidnight, N::Always},
    {{VkAdd, VkOemPlus}, A::TimeForward, N::Always},
    {{VkSubtract, VkOemMinus}, A::TimeBack, N::Always},
    {{'L', VkF4}, A::NextLitMode, N::Always},
    {{'R', 0}, A::ToggleEffectPath, N::Effect},
    {{'R', 0}, A::NextLayerMode, N::Layers},
    {{VkTab, 0}, A::NextTechnique, N::Effect},
    {{'Z', 0}, A::BrowseFirst, N::Browsing},
    {{'X', 0}, A::BrowsePrevious, N::Browsing},
    {{'C', 0}, A::BrowseNext, N::Browsing},
    {{'V', 0}, A::BrowseLast, N::Browsing},
    {{'B', VkMultiply}, A::NextSky, N::SkyBox},
    {{'B', VkMultiply}, A::NextLightColour, N::NoSkyBox},
};
const uint32_t KeyTableRows = sizeof KeyTable / sizeof KeyTable[0];

bool RowApplies(const KeyRow& row, const KeyForm& form) { return Has(row.need, form); }

KeyAction ActionForKey(uint32_t virtualKey, const KeyForm& form) {
  // Unused second keys are 0, so a zero key would otherwise match the first such row
  // (FlatShading).
  if (virtualKey == 0) return A::None;
  for (const KeyRow& row : KeyTable) {
    if ((row.keys[0] == virtualKey || row.keys[1] == virtualKey) && RowApplies(row, form)) return row.action;
  }
  return A::None;
}

uint32_t FilterStageCount(const KeyForm& form, uint8_t layerMode, bool effectPathOn) {
  // With an effect, layer mode is ignored: three stages are filtered when the effect path is on,
  // one otherwise.
  if (form.effect) return effectPathOn ? 3 : 1;
  return FilteredStageCount(form.layerSet, layerMode);
}

SpeedStep NextMoveSpeed(KeyAction action, float moveSpeed, const KeyForm& form) {
  // Any action other than SpeedUp quarters the speed; for example 2 becomes 8, then 2 again. The
  // form's speedToCamera is passed through unchanged.
  const float stepped = moveSpeed * (action == A::SpeedUp ? 4.0f : 0.25f);
  // An infinite speed turns a still camera's eye into NaN, a zero or subnormal
  // one can never be raised again: such a step is refused. Within the normal
  // range the steps are exact, so F8 undoes F7.
  return {std::isnormal(stepped) ? stepped : moveSpeed, form.speedToCamera};
}

namespace keys {

namespace {

// Red, green and blue of each clear colour, whole 255ths.
constexpr float LightColours[LightColourPresetCount][3] = {
    {0.0f, 0.0f, 0.0f},
    {0.24705884f, 0.24705884f, 0.24705884f},
    {0.49803925f, 0.49803925f, 0.49803925f},
    {0.7490196f, 0.7490196f, 0.7490196f},
    {0.49803925f, 0.49803925f, 1.0f},
    {0.7490196f, 0.7490196f, 1.0f},
    {1.0f, 0.49803925f, 0.49803925f},
    {1.0f, 0.7490196f, 0.7490196f},
    {0.007843138f, 0.058823533f, 0.30980393f},
    {0.027450982f, 0.12941177f, 0.26666668f},
    {0.04705883f, 0.2784314f, 0.32941177f},
    {0.12941177f, 0.2392157f, 0.34901962f},
    {0.12941177f, 0.3372549f, 0.36862746f},
    {0.04705883f, 0.43921572f, 0.6666667f},
    {0.20784315f, 0.427451f, 0.5882353f},
    {0.227451f, 0.41960788f, 0.60784316f},
    {0.32941177f, 0.4666667f, 0.6784314f},
    {0.38823533f, 0.48627454f, 0.64705884f},
    {0.5686275f, 0.5686275f, 0.5764706f},
    {0.30980393f, 0.6666667f, 1.0f},
    {0.6f, 0.64705884f, 0.7294118f},
    {0.6f, 0.8980393f, 1.0f},
};

}  // namespace

// Wraps to 0 after the last preset.
uint32_t NextLightColourPreset(uint32_t index) { return index + 1 >= LightColourPresetCount ? 0 : index + 1; }

ColourF LightColourPreset(uint32_t index) {
  // An index past the table gives black rather than reading outside it. Alpha is 0 for every
  // preset as well.
  if (index >= LightColourPresetCount) return {0.0f, 0.0f, 0.0f, 0.0f};
  const float* c = LightColours[index];
  return {c[0], c[1], c[2], 0.0f};
}

uint8_t NextLayerMode(uint8_t mode, LayerSetKind set) {
  switch (set) {
    case LayerSetKind::Full:
    // Full and Bump cycle through 0, 1, 2. Gloss sends any nonzero mode to 0 and 0 to 1. None
    // leaves the mode unchanged.
    case LayerSetKind::Bump: return mode + 1 >= 3 ? 0 : static_cast<uint8_t>(mode + 1);
    case LayerSetKind::Gloss: return mode ? 0 : 1;
    case LayerSetKind::None: break;
  }
  return mode;
}

float NextFieldOfView(float degrees) {
  // Starting from 47.5, the values run 52.5 up to 97.5; the next step, 102.5, wraps back to 47.5.
  const float wider = degrees + 5.0f;
  return wider >= 100.0f ? 47.5f : wider;
}

// Halves down to 64; for example 128 gives 64, and 64 gives LargestTextureSize again.
uint32_t NextMaxTextureSize(uint32_t size) { return size > 64 ? size / 2 : LargestTextureSize; }

// Any nonzero format returns to 0.
uint32_t NextTextureFormat(uint32_t format) { return format == 0 ? TextureFormatA1R5G5B5 : 0; }

FilterSettings ToggleMipmaps(FilterSettings s) {
  s.mipmapsOn ^= 1;
  // Filter modes above 1 need mipmaps, so turning mipmaps off drops such a mode to 0.
  if (s.filterMode > 1 && !s.mipmapsOn) s.filterMode = 0;
  return s;
}

FilterSettings NextFilterMode(FilterSettings s) {
  s.filterMode += 1;
  // With mipmaps, modes cycle 0 to 7. Without them only 0 and 1 are reached: mode 1 steps to 2,
  // which is reset to 0.
  if (s.filterMode >= 8 || (s.filterMode > 1 && !s.mipmapsOn)) s.filterMode = 0;
  return s;
}

// Level 0 is full detail and stays there. LessDetail has no upper bound here.
uint32_t MoreDetail(uint32_t level) { return level > 0 ? level - 1 : 0; }
uint32_t LessDetail(uint32_t level) { return level + 1; }

float NextGamma(float gamma) {
  const float raised = gamma + 0.1f;
  // Rises in steps of 0.1; a value past 3.0 wraps to 1.0.
  return raised > 3.0f ? 1.0f : raised;
}

void GammaRamp(float gamma, uint16_t (&ramp)[3][256]) {
  // Each entry is floor(255 * (i/255)^(1/gamma)) moved into the high byte. For example, i = 255
  // gives 255 for any positive gamma, so the top entry is 65280.
  const float exponent = 1.0f / gamma;
  for (int i = 0; i < 256; ++i) {
    double v = 255.0 * std::pow(static_cast<double>(i) / 255.0, static_cast<double>(exponent));
    if (!(v >= 0.0)) v = 0.0;  // also NaN
    // Clamping before the conversion keeps it defined when pow returns infinity, as for i = 0 with
    // a negative gamma.
    const uint32_t level = v > 65535.0 ? 65535u : static_cast<uint32_t>(v);
    const auto entry = static_cast<uint16_t>(level << 8);
    ramp[0][i] = ramp[1][i] = ramp[2][i] = entry;
  }
}

// The presets 0 to 5 wrap in both directions.
int8_t PreviousAspectPreset(int8_t preset) { return preset - 1 < 0 ? 5 : static_cast<int8_t>(preset - 1); }
int8_t NextAspectPreset(int8_t preset) { return preset + 1 > 5 ? 0 : static_cast<int8_t>(preset + 1); }

uint8_t NextLightPreset(uint8_t preset) { return preset + 1 >= LightPresets ? 0 : static_cast<uint8_t>(preset + 1); }
// LastSky is itself a valid sky; the step after it wraps to 0.
uint8_t NextSky(uint8_t sky) { return sky + 1 > LastSky ? 0 : static_cast<uint8_t>(sky + 1); }

float NextTimeOfDay(KeyAction action, float hour) {
  switch (action) {
    // MorningEvening sends 6 to 18 and any other hour to 6. NoonMidnight likewise sends 12 to 0
    // and anything else to 12.
    case A::MorningEvening: return hour == 6.0f ? 18.0f : 6.0f;
    case A::NoonMidnight: return hour == 12.0f ? 0.0f : 12.0f;
    case A::TimeForward: {
      const float later = hour + 0.25f;
      // 24 itself is kept: forward from 23.75 gives 24, then 0. Back from 0 gives 24.
      return later > 24.0f ? 0.0f : later;
    }
    case A::TimeBack: {
      const float earlier = hour - 0.25f;
      return earlier < 0.0f ? 24.0f : earlier;
    }
    default: return hour;
  }
}

uint8_t NextLitMode(uint8_t mode, bool sunFollowsCamera) {
  // Without the sun following the camera, only bit 0 flips (0 and 1 alternate, 2 becomes 3).
  // Otherwise modes cycle 0, 1, 2.
  if (!sunFollowsCamera) return mode ^ 1;
  return mode + 1 >= 3 ? 0 : static_cast<uint8_t>(mode + 1);
}

bool StepBrowseIndex(KeyAction action, int32_t* browseIndex) {
  switch (action) {
    // A true result means the index changed and the folder should be reopened. BrowseLast stores
    // -1, which OpenFolderCandidate reads as the last candidate. BrowseNext may run past the end,
    // which that call also treats as the last.
    case A::BrowseFirst: *browseIndex = 0; return true;
    case A::BrowsePrevious:
      // At the first candidate, Previous changes nothing and returns false.
      if (*browseIndex <= 0) return false;
      *browseIndex -= 1;
      return true;
    case A::BrowseNext: *browseIndex += 1; return true;
    case A::BrowseLast: *browseIndex = -1; return true;
    default: return false;
  }
}

uint8_t NextTechniqueSelector(uint8_t selector) {
  // Wraps to 0 at TechniqueCount.
  return selector + 1 >= TechniqueCount ? 0 : static_cast<uint8_t>(selector + 1);
}

const char* TechniqueName(uint8_t selector) {
  // The mask clears the bit of value 2, so that bit never changes the name. For example, 5 and 7
  // both give ParallaxNormalMappingPointLighting, and 2 and 3 give the same names as 0 and 1.
  switch (selector & 13) {
    case 1: return "ParallaxNormalMappingDirectionalLighting";
    case 4: return "NormalMappingPointLighting";
    case 5: return "ParallaxNormalMappingPointLighting";
    case 8: return "NormalMappingSpotLighting";
    case 9: return "ParallaxNormalMappingSpotLighting";
    default: return "NormalMappingDirectionalLighting";
  }
}

}  // namespace keys
