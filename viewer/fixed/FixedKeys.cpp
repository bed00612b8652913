// HandleMessageFixed: the message hook of the layered and grid
// configurations. It runs the viewer's key table with the build's form
// (BuildKeyForm); only the light colour presets are its own.
#include "FixedHooks.h"
#include "KeyActions.h"
#include "ViewerApp.h"

// The preset chosen last; no rebuild, model change or other key resets it.
uint32_t lightColourPresetIndex = 0;

LRESULT ViewerApp::HandleMessageFixed(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return RouteMessage(hwnd, message, wParam, lParam);
}

void ViewerApp::NextLightColour() {
  lightColourPresetIndex = keys::NextLightColourPreset(lightColourPresetIndex);
  const ColourF c = keys::LightColourPreset(lightColourPresetIndex);
  skyColour[0] = c.r;
  skyColour[1] = c.g;
  skyColour[2] = c.b;
  skyColour[3] = c.a;
  RefreshLighting();
  // The grid configurations have no fog; every reset sets it again from skyColour.
  if constexpr (options::Fog) device->SetRenderState(D3DRS_FOGCOLOR, PackSkyColour(skyColour));
}
