// OnDeviceReset, the time-of-day lighting and the texture filters.
#include <cstring>

#include "FixedHooks.h"
#include "Lighting.h"
#include "Startup.h"
#include "ViewSettings.h"
#include "ViewerApp.h"

namespace {

D3DCOLORVALUE ToColourValue(const ColourF& c) { return D3DCOLORVALUE{c.r, c.g, c.b, c.a}; }
ColourF ToColourF(const D3DCOLORVALUE& c) { return ColourF{c.r, c.g, c.b, c.a}; }

#if TARVEX_EFFECT_SHADING
// bytes counts the floats × 4: 16 for four floats, 12 for a direction.
void SetEffectVector(ID3DXEffect* effect, const char* name, const float* values, UINT bytes) {
  effect->SetValue(name, values, bytes);
}
#endif

}  // namespace

// An unknown mode leaves every sampler as it was.
void ApplyTextureFilter(gfx::Device* device, uint32_t stageCount, uint32_t mode) {
  FilterSet filters;
  if (!TextureFilterForMode(mode, &filters)) return;
  for (uint32_t stage = 0; stage < stageCount; ++stage) {
    gfx::SetSamplerState(device, stage, gfx::SamplerState::MinFilter, static_cast<DWORD>(filters.min));
    gfx::SetSamplerState(device, stage, gfx::SamplerState::MagFilter, static_cast<DWORD>(filters.mag));
    gfx::SetSamplerState(device, stage, gfx::SamplerState::MipFilter, static_cast<DWORD>(filters.mip));
  }
}

void ViewerApp::ApplyLighting() {
  // The sun's diffuse from the previous call is fed in before it is overwritten below.
  SunInput input{timeOfDay, lightPreset, greyAmbient, {skyColour[0], skyColour[1], skyColour[2], skyColour[3]},
                 ToColourF(sunLight.Diffuse)};
  const SunState sun = ComputeSun(input);
  const D3DXVECTOR3 sunDirection(sun.direction.x, sun.direction.y, sun.direction.z);
  // The third row of the camera's world matrix, used as the viewing direction.
  const D3DXVECTOR3 forward(camera.cameraWorld._31, camera.cameraWorld._32, camera.cameraWorld._33);

  if constexpr (options::EffectShading) {
#if TARVEX_EFFECT_SHADING
    // Without an effect the path is forced off, so the stage setup below takes the fixed-function
    // branch.
    if (!effect) viewSettings.effectPathOn = 0;
#endif
    // With the effect path and the torch on, the light points along the view instead of from the
    // sun.
    const bool towardsView = viewSettings.effectPathOn && torchOn;
    sunLight.Direction = towardsView ? forward : sunDirection;
    device->SetMaterial(&material);
    sunLight.Ambient = ToColourValue(sun.ambient);
    sunLight.Diffuse = ToColourValue(sun.diffuse);
    // Unlit: the texture alone sets colour and alpha, and stages 1 and 2 are turned off.
    if (litMode == 0) {
      device->SetRenderState(D3DRS_LIGHTING, FALSE);
      device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      for (DWORD stage = 1; stage <= 2; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
      }
    } else if (!viewSettings.effectPathOn) {
      device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
      device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
      device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
      device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
      device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
      device->SetLight(0, &sunLight);
      device->SetLight(1, &torchLight);
      device->SetRenderState(D3DRS_LIGHTING, TRUE);
    } else {
      // The effect path gets the sun's diffuse packed into the texture factor.
      device->SetRenderState(D3DRS_TEXTUREFACTOR, PackColourArgb(sun.diffuse));
    }
    // Three filtered stages with the effect path, one otherwise.
    ApplyTextureFilter(device, viewSettings.effectPathOn ? 3 : 1, viewSettings.filterMode);
#if TARVEX_EFFECT_SHADING
    if (viewSettings.effectPathOn && effect) {
      static const float GlobalAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
      static const float ScaleBias[2] = {0.02f, -0.01f};
      static const float White[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      static const float Emissive[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      static const float Specular[4] = {0.75f, 0.75f, 0.75f, 1.0f};
      SetEffectVector(effect, "globalAmbient", GlobalAmbient, 16);
      SetEffectVector(effect, "scaleBias", ScaleBias, 8);
      SetEffectVector(effect, "material.ambient", White, 16);
      SetEffectVector(effect, "material.diffuse", White, 16);
      SetEffectVector(effect, "material.emissive", Emissive, 16);
      SetEffectVector(effect, "material.specular", Specular, 16);
      effect->SetFloat("material.shininess", 90.0f);
      // The light values set just above are passed through their float fields: four from r, three
      // from x.
      SetEffectVector(effect, "light.ambient", &sunLight.Ambient.r, 16);
      SetEffectVector(effect, "light.diffuse", &sunLight.Diffuse.r, 16);
      SetEffectVector(effect, "light.specular", Specular, 16);
      effect->SetFloat("light.spotInnerCone", 0.17453294f);
      effect->SetFloat("light.spotOuterCone", 0.5235988f);
      effect->SetFloat("light.radius", 20.0f);
      SetEffectVector(effect, "light.dir", &sunLight.Direction.x, 12);
    }
#endif
    return;
  }

  // Configurations without effect shading start here.
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  if (litMode == 0) {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    return;
  }
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // Lit mode 2 keeps the direction the frame hook gave the sun.
  if (!options::SunFollowsCamera || litMode == 1) sunLight.Direction = sunDirection;
  device->SetMaterial(&material);
  sunLight.Ambient = ToColourValue(sun.ambient);
  sunLight.Diffuse = ToColourValue(sun.diffuse);
  device->SetLight(0, &sunLight);
  device->SetLight(1, &torchLight);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

HRESULT ViewerApp::OnDeviceReset() {
  if constexpr (hook_slots::Current.deviceReset == HookForm::Fixed) return OnDeviceResetFixed();
  // States come first because ApplyLighting sets filters and lights on top of them.
  RestoreDeviceStates(viewSettings.effectPathOn ? 3 : 1);
  device->SetMaterial(&material);
  device->LightEnable(0, TRUE);
  ApplyLighting();
#if TARVEX_EFFECT_SHADING
  if (effect) {
    // Pairs with the OnLostDevice call in OnDeviceLost.
    effect->OnResetDevice();
    // A fixed view for the effect, eye at (0, 3, -10) looking at (0, 2, 0), not the camera's.
    const D3DXVECTOR3 eye(0.0f, 3.0f, -10.0f), at(0.0f, 2.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&effectViewMatrix, &eye, &at, &up);
    D3DXMATRIX inverse, inverseTranspose, worldView, worldViewProjection;
    // worldMatrix is the identity RestoreDeviceStates just set, so its inverse transpose is the
    // identity too.
    D3DXMatrixInverse(&inverse, nullptr, &worldMatrix);
    D3DXMatrixTranspose(&inverseTranspose, &inverse);
    D3DXMatrixMultiply(&worldView, &worldMatrix, &effectViewMatrix);
    // projectionCopy was refreshed by RestoreDeviceStates moments before, so it matches the
    // current aspect.
    D3DXMatrixMultiply(&worldViewProjection, &worldView, &projectionCopy);
    effect->SetMatrix("worldMatrix", &worldMatrix);
    effect->SetMatrix("worldInverseTransposeMatrix", &inverseTranspose);
    effect->SetMatrix("worldViewProjectionMatrix", &worldViewProjection);
  }
#endif
  return 0;
}

// Steps every form of the reset shares: font, world, render states, filters
// over the given stage count, the camera's start view and the projection.
void ViewerApp::RestoreDeviceStates(uint32_t filteredStages) {
  if (font) font->RestoreResources();
  D3DXMatrixIdentity(&worldMatrix);
  device->SetTransform(D3DTS_WORLD, &worldMatrix);
#if TARVEX_GROUND_GRID
  // Every reset returns the orbit distance to 20; the look-at point and the turn stay.
  camera.orbitRadius = camera.homeRadius = 20.0f;
  camera.minOrbitRadius = 1.0f;
  camera.maxOrbitRadius = LargestFloat;
#endif

  int screenWidth = 0, screenHeight = 0;
  // Screen size stays 0 when no DC is available; ViewAspect receives those zeros.
  if (HDC dc = GetDC(window)) {
    screenWidth = GetDeviceCaps(dc, HORZRES);
    screenHeight = GetDeviceCaps(dc, VERTRES);
    ReleaseDC(window, dc);
  }
  const float aspect = ViewAspect(backBufferWidth, backBufferHeight, screenWidth, screenHeight,
                                  viewSettings.aspectPreset);

  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  device->SetRenderState(D3DRS_AMBIENT, 0);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  device->SetRenderState(D3DRS_ALPHAREF, 0);
  // With the alpha test enabled, only texels of alpha above 0 are drawn.
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);

  gfx::Caps caps;
  if (SUCCEEDED(device->GetDeviceCaps(&caps))) {
    // Only stage 0 gets the device's anisotropy limit.
    gfx::SetSamplerState(device, 0, gfx::SamplerState::MaxAnisotropy, caps.MaxAnisotropy);
  }
  if constexpr (options::GroundGrid) {
    // The full layer set's specular colour carries the gloss vector for the
    // stages, not a highlight: added to every pixel it would whiten the meshes.
    device->SetRenderState(D3DRS_SPECULARENABLE, options::LayerSet == options::Layers::Full ? FALSE : TRUE);
    device->SetRenderState(D3DRS_LOCALVIEWER, TRUE);
  }
  ApplyTextureFilter(device, filteredStages, viewSettings.filterMode);
  if constexpr (options::Fog) {
    // Linear range fog towards the clear colour, so far meshes fade before the far plane.
    const float fogStart = fixed_reset::FogStart, fogEnd = fixed_reset::FogEnd;
    // Render states take the float's bits as a DWORD, so the bits are copied rather than
    // converted: 1.0f becomes 0x3F800000.
    DWORD startBits, endBits;
    std::memcpy(&startBits, &fogStart, 4);
    std::memcpy(&endBits, &fogEnd, 4);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_FOGCOLOR, PackSkyColour(skyColour));
    device->SetRenderState(D3DRS_FOGSTART, startBits);
    device->SetRenderState(D3DRS_FOGEND, endBits);
  }

  // Only the first reset places the camera; later resets keep where the person moved it.
  if (viewSettings.cameraInitialised == 0) {
    viewSettings.cameraInitialised = 1;
    const D3DXVECTOR3 eye(view_start::Eye[0], view_start::Eye[1], view_start::Eye[2]);
    const D3DXVECTOR3 lookAt(view_start::LookAt[0], view_start::LookAt[1], view_start::LookAt[2]);
    camera.SetView(&eye, &lookAt);
    // Full screen recentres the cursor; windowed mode leaves it.
    camera.recentreCursor = windowed ? 0 : 1;
    camera.turnPerPixel = 0.01f;
    camera.moveRate = moveSpeed;
    if constexpr (options::GroundGrid) camera.keyMovement = 1;
  }
  // The projection is rebuilt on every reset because the back buffer's size, and so the aspect,
  // may have changed.
  camera.SetProjection(fieldOfViewDegrees * view_start::DegreesToRadians, aspect, view_start::NearPlane,
                       options::FarPlane);
  projectionCopy = camera.projMatrix;
  device->SetTransform(D3DTS_PROJECTION, &projectionCopy);
  // A reset clears the device's transforms; a paused window draws before the next Advance.
  device->SetTransform(D3DTS_VIEW, &camera.viewMatrix);
}
