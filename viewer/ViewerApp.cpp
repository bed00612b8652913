/*
 * Builds the ViewerApp's starting state: cleared device slots, a white material, a directional sun
 * and a spot torch. An optional environment override for the lit mode, hour and layer mode is
 * applied last.
 */
#include "ViewerApp.h"

#include <cstdio>
#include <cstring>

#include "FixedHooks.h"
#include "Lighting.h"
#include "Model.h"
#include "Startup.h"
#include "Texts.h"
#include "TextureLookup.h"
#include "ViewSettings.h"
#include "ViewStateOverride.h"

namespace {

gfx::Light ClearedLight() {
  gfx::Light light;
  // Zeroing first leaves every light field not set below at zero, such as the position, direction
  // and the other attenuation terms.
  std::memset(&light, 0, sizeof light);
  return light;
}

D3DCOLORVALUE Colour(float r, float g, float b, float a) { return D3DCOLORVALUE{r, g, b, a}; }

}  // namespace

uint32_t PackSkyColour(const float rgba[4]) {
  return PackColourArgb(ColourF{rgba[0], rgba[1], rgba[2], rgba[3]});
}

ViewerApp::ViewerApp() {
  windowTitle = texts::Caption;
  usesDepthBuffer = true;

  vertexBuffer = nullptr;
  indexBuffer = nullptr;
  diffuseTextures = nullptr;
#if TARVEX_EFFECT_SHADING
  normalMaps = nullptr;
  heightMaps = nullptr;
  flatTexture = nullptr;
#endif
  moveSpeed = options::StartMoveSpeed;
  torchOn = 0;
  fieldOfViewDegrees = 67.5f;
  showOverlay = 0;
#if TARVEX_SKY_BOX
  skyIndex = 0;
#endif
#if TARVEX_EFFECT_SHADING
  techniqueSelector = 0;
#endif
  // The grid constructor leaves the effect flag alone; the layered sets clear their layer mode instead.
  if constexpr (!options::GroundGrid && options::LayerSet == options::Layers::None) viewSettings.effectPathOn = 0;
  skyColour[0] = skyColour[1] = skyColour[2] = 0.49803925f;
  skyColour[3] = 1.0f;
  litMode = 0;
  timeOfDay = 0.0f;
  lightPreset = 0;

  std::memset(&material, 0, sizeof material);
  material.Diffuse = Colour(1, 1, 1, 1);
  material.Ambient = Colour(1, 1, 1, 1);
  material.Specular = Colour(1, 1, 1, 1);
  material.Emissive = Colour(0, 0, 0, 0);
  material.Power = 8.0f;

  sunLight = ClearedLight();
  sunLight.Type = D3DLIGHT_DIRECTIONAL;
  sunLight.Diffuse = Colour(1, 1, 1, 1);
  sunLight.Ambient = Colour(0.7f, 0.7f, 0.7f, 1.0f);

  torchLight = ClearedLight();
  torchLight.Type = D3DLIGHT_SPOT;
  torchLight.Diffuse = Colour(1, 1, 1, 1);
  torchLight.Specular = Colour(1, 1, 1, 1);
  torchLight.Ambient = Colour(0.7f, 0.7f, 0.7f, 1.0f);
  torchLight.Range = 13.0f;
  torchLight.Falloff = 1.0f;
  torchLight.Attenuation0 = 1.0f;
  // In radians, the inner cone is pi/6 (30 degrees) and the outer is pi/4 (45 degrees).
  torchLight.Theta = 0.5235988f;
  torchLight.Phi = 0.7853982f;

  greyAmbient = 0;
  maxTextureSize = 4096;
  layerMode = 0;
  // It runs last so the override wins over the defaults above.
  ApplyViewStateOverride();
}

void ViewerApp::ApplyViewStateOverride() {
  char text[128];
  const DWORD length = GetEnvironmentVariableA("TARVEX_VIEW_STATE", text, sizeof text);
  // Zero means the variable is unset or empty. A length of 128 or more means the text did not fit
  // the buffer, so nothing is applied.
  if (length == 0 || length >= sizeof text) return;
  const ViewStateOverride state = ParseViewStateOverride(text);
  // A lit mode above 1 is lowered to 1 unless the sun follows the camera.
  if (state.hasLit) litMode = state.lit > 1 && !options::SunFollowsCamera ? 1 : state.lit;
  if (state.hasHour) timeOfDay = state.hour;
  if (state.hasLayers && options::LayerSet != options::Layers::None) {
    // The gloss set allows at most layer mode 1, and builds without layers ignore the value.
    layerMode = options::LayerSet == options::Layers::Gloss && state.layers > 1 ? 1 : state.layers;
  }
}
