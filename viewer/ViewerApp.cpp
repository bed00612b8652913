#include "ViewerApp.h"

#include <cstdio>
#include <cstring>

#include "Model.h"
#include "Startup.h"
#include "Texts.h"
#include "TextureLookup.h"
#include "ViewSettings.h"

namespace {

constexpr DWORD OverlayColour = 0xFF00FFFF;
constexpr UINT KeyOverlay = 'I';

gfx::Light ClearedLight() {
  gfx::Light light;
  std::memset(&light, 0, sizeof light);
  return light;
}

D3DCOLORVALUE Colour(float r, float g, float b, float a) { return D3DCOLORVALUE{r, g, b, a}; }

uint32_t ColourByte(float c) {
  if (c >= 1.0f) return 255;
  if (c <= 0.0f) return 0;
  return static_cast<uint32_t>(c * 255.0f + 0.5f);
}

}  // namespace

uint32_t PackSkyColour(const float rgba[4]) {
  return ColourByte(rgba[3]) << 24 | ColourByte(rgba[0]) << 16 | ColourByte(rgba[1]) << 8 | ColourByte(rgba[2]);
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
  torchLight.Theta = 0.5235988f;
  torchLight.Phi = 0.7853982f;

  greyAmbient = 0;
  maxTextureSize = 4096;
}

HRESULT ViewerApp::OnDeviceCreated() {
  font = new TextFont("Verdana", 12, TextFont::Bold);
  font->CreateResources(device);
  return 0;
}

HRESULT ViewerApp::OnDeviceReset() {
  if (font) font->RestoreResources();
  D3DXMatrixIdentity(&worldMatrix);
  device->SetTransform(D3DTS_WORLD, &worldMatrix);

  int screenWidth = 0, screenHeight = 0;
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
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);

  if (viewSettings.cameraInitialised == 0) {
    viewSettings.cameraInitialised = 1;
    const D3DXVECTOR3 eye(view_start::Eye[0], view_start::Eye[1], view_start::Eye[2]);
    const D3DXVECTOR3 lookAt(view_start::LookAt[0], view_start::LookAt[1], view_start::LookAt[2]);
    camera.SetView(&eye, &lookAt);
    camera.recentreCursor = windowed ? 0 : 1;
    camera.turnPerPixel = 0.01f;
    camera.moveRate = moveSpeed;
  }
  camera.SetProjection(fieldOfViewDegrees * view_start::DegreesToRadians, aspect, view_start::NearPlane,
                       options::FarPlane);
  projectionCopy = camera.projMatrix;
  device->SetTransform(D3DTS_PROJECTION, &projectionCopy);
  // A reset clears the device's transforms; a paused window draws before the next Advance.
  device->SetTransform(D3DTS_VIEW, &camera.viewMatrix);
  return 0;
}

HRESULT ViewerApp::OnAdvance() {
  camera.Advance(elapsedTime);
  device->SetTransform(D3DTS_VIEW, &camera.viewMatrix);
  return 0;
}

HRESULT ViewerApp::OnRender() {
  if (!currentModel) return 0;
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, PackSkyColour(skyColour), 1.0f, 0);
  if (FAILED(device->BeginScene())) return 0;
  if (showOverlay && font) {
    font->DrawString(2, 0, OverlayColour, frameStats, 0);
    font->DrawString(2, 20, OverlayColour, deviceStats, 0);
    std::snprintf(texturePath, sizeof texturePath, "time:%02.0f:00 gamma:%2.1f mip:%u texf:%u fov:%2.1f",
                  static_cast<double>(timeOfDay), static_cast<double>(viewSettings.gamma), viewSettings.mipmapsOn,
                  viewSettings.filterMode, static_cast<double>(fieldOfViewDegrees));
    font->DrawString(2, 40, OverlayColour, texturePath, 0);
  }
  device->EndScene();
  return 0;
}

HRESULT ViewerApp::OnDeviceLost() {
  if (font) font->ReleaseVolatile();
  return 0;
}

HRESULT ViewerApp::OnDeviceDestroyed() {
  if (font) {
    font->DestroyResources();
    delete font;
    font = nullptr;
  }
  return 0;
}

HRESULT ViewerApp::OnShutdown() {
  if (currentModel) {
    FreeModel(currentModel);
    delete currentModel;
    currentModel = nullptr;
  }
  return 0;
}

LRESULT ViewerApp::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  camera.HandleCameraMessage(hwnd, message, wParam, lParam);
  if (message == WM_CONTEXTMENU) return 0;
  if (message == WM_KEYDOWN && wParam == KeyOverlay) showOverlay ^= 1;
  return AppShell::HandleMessage(hwnd, message, wParam, lParam);
}
