// The viewer's message hook and its keys, over the device-free table and
// arithmetic of KeyActions.
#include "ViewerApp.h"

#if TARVEX_GRAPHICS_API == 9
#include <dxerr9.h>
#else
#include <dxerr8.h>
#endif

#include "FixedHooks.h"
#include "KeyActions.h"
#include "Model.h"
#include "Startup.h"
#include "Texts.h"
#include "ViewSettings.h"

namespace {

// The keys rebuild the projection with this near plane, whatever the reset uses.
constexpr float KeyNearPlane = 1.0f;

// Skips a list that was never allocated and any material whose slot is empty, so a level key on a
// model with fewer loaded maps changes only the textures that exist.
template <typename T>
void SetLevel(T** textures, uint32_t i, DWORD level) {
  if (textures && textures[i]) textures[i]->SetLOD(level);
}

// The ramp of one device context.
class DeviceContextGamma final : public GammaDisplay {
 public:
  // Lets the gamma keeper read and write one device context through the GammaDisplay interface;
  // the wrapper neither gets nor releases the context, which stays with its caller.
  explicit DeviceContextGamma(HDC dc) : dc(dc) {}
  bool Read(GammaTable* ramp) override { return GetDeviceGammaRamp(dc, ramp->entries) != FALSE; }
  bool Write(const GammaTable& ramp) override {
    GammaTable copy = ramp;  // the call takes a writable pointer
    return SetDeviceGammaRamp(dc, copy.entries) != FALSE;
  }

 private:
  HDC dc;
};

}  // namespace

// The keeper sees the context only through a short-lived wrapper; the caller still owns dc and
// must release it afterwards, as RaiseGamma does.
bool DisplayGamma::Write(HDC dc, const GammaTable& ramp) {
  DeviceContextGamma display(dc);
  return keeper.Change(display, ramp);
}

// Does nothing unless the keeper holds a ramp to put back. It then writes through the whole
// screen's context (GetDC with no window) and releases that context; if no context can be had, the
// keeper keeps its ramp.
void DisplayGamma::Restore() {
  if (!keeper.Keeping()) return;
  if (HDC dc = GetDC(nullptr)) {
    DeviceContextGamma display(dc);
    keeper.Restore(display);
    ReleaseDC(nullptr, dc);
  }
}

LRESULT ViewerApp::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Without a sky box B picks light colours, and the fixed form holds the slot.
  if constexpr (!options::SkyBox) return HandleMessageFixed(hwnd, message, wParam, lParam);
  // With a sky box every message takes this path; the if constexpr above is settled when the build
  // is compiled.
  return RouteMessage(hwnd, message, wParam, lParam);
}

// The camera sees every message first, so mouse input moves it whatever follows. The context menu
// is swallowed before the shell sees it. A key-down is mapped through the build's table and run,
// and is then also passed on to the shell.
LRESULT ViewerApp::RouteMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  camera.HandleCameraMessage(hwnd, message, wParam, lParam);
  if (message == WM_CONTEXTMENU) return 0;
  if (message == WM_KEYDOWN) RunKeyAction(ActionForKey(static_cast<uint32_t>(wParam), BuildKeyForm), hwnd);
  return AppShell::HandleMessage(hwnd, message, wParam, lParam);
}

// Every key that changes a lighting input calls this straight after, so the change shows at once;
// builds with a layer set take the fixed lighting path.
void ViewerApp::RefreshLighting() {
  if constexpr (CurrentLayerSet != LayerSetKind::None) {
    ApplyLightingFixed();
  } else {
    ApplyLighting();
  }
}

// Keys pressed before the device exists are dropped, not remembered. Each case updates the stored
// settings through the device-free helpers in keys, then makes the change visible by rebuilding
// the projection, rebuilding every device object, setting texture levels or refreshing the
// lighting.
void ViewerApp::RunKeyAction(KeyAction action, HWND hwnd) {
  if (!device) return;
  using A = KeyAction;
  switch (action) {
    case A::None: break;
    case A::FlatShading: device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT); break;
    case A::GouraudShading: device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD); break;
    case A::ToggleCulling: viewSettings.cullingOff ^= 1; break;
    case A::ToggleOverlay: showOverlay ^= 1; break;
    case A::ToggleGreyAmbient:
      greyAmbient ^= 1;
      RefreshLighting();
      break;
    case A::WidenFieldOfView:
      viewSettings.cameraInitialised = 0;
      fieldOfViewDegrees = keys::NextFieldOfView(fieldOfViewDegrees);
      RebuildProjection();
      break;
    case A::ViewFromOrigin: {
      const D3DXVECTOR3 eye(0.0f, 0.0f, 0.0f), lookAt(0.0f, 0.0f, 1.0f);
      camera.SetView(&eye, &lookAt);
      break;
    }
    case A::ViewModelCentre: {
      if (!currentModel) break;  // after a browse step that loaded nothing
      const Float3 c = currentModel->centre;
      // Eye at the model centre, looking 10 ahead and 1 up: a centre of (2, 0, 5) gives a look-at
      // point of (2, 1, 15).
      const D3DXVECTOR3 eye(c.x, c.y, c.z), lookAt(c.x, c.y + 1.0f, c.z + 10.0f);
      camera.SetView(&eye, &lookAt);
      break;
    }
    case A::HalveTextureSize:
      maxTextureSize = keys::NextMaxTextureSize(maxTextureSize);
      // Size and format only take effect when textures are created again, so this key, like F1 and
      // F3, rebuilds every device object.
      RebuildDeviceObjects();
      break;
    case A::FullDetail:
      viewSettings.textureLod = 0;
      UpdateTextureLevels();
      break;
    case A::MoreDetail:
      viewSettings.textureLod = keys::MoreDetail(viewSettings.textureLod);
      UpdateTextureLevels();
      break;
    case A::LessDetail:
      viewSettings.textureLod = keys::LessDetail(viewSettings.textureLod);
      UpdateTextureLevels();
      break;
    case A::ValidateDevice: ShowValidationBox(); break;
    case A::ToggleTextureFormat:
      viewSettings.textureFormat = keys::NextTextureFormat(viewSettings.textureFormat);
      RebuildDeviceObjects();
      break;
    case A::ToggleMipmaps: {
      // Turning mip-maps off can also force the filter mode back to 0, so both fields are stored
      // before the rebuild.
      const keys::FilterSettings s = keys::ToggleMipmaps({viewSettings.mipmapsOn, viewSettings.filterMode});
      viewSettings.mipmapsOn = s.mipmapsOn;
      viewSettings.filterMode = s.filterMode;
      RebuildDeviceObjects();
      break;
    }
    case A::NextFilter: {
      // F9 only changes sampler states, so it sets them directly instead of rebuilding. It uses
      // the stage count for the layer mode and effect path as they stand now; mipmapsOn is left as
      // it was.
      const keys::FilterSettings s = keys::NextFilterMode({viewSettings.mipmapsOn, viewSettings.filterMode});
      viewSettings.filterMode = s.filterMode;
      ApplyTextureFilter(device, FilterStageCount(BuildKeyForm, layerMode, viewSettings.effectPathOn != 0),
                         s.filterMode);
      break;
    }
    case A::RaiseGamma: RaiseGamma(hwnd); break;
    case A::ToggleTorch: ToggleTorch(); break;
    case A::SpeedUp:
    case A::SlowDown: {
      // Without the hand-over the camera takes the speed at its next start view.
      const SpeedStep step = NextMoveSpeed(action, moveSpeed, BuildKeyForm);
      moveSpeed = step.moveSpeed;
      // A hand-over also sets the turn rate to 0.01 each time.
      if (step.toCamera) {
        camera.turnPerPixel = 0.01f;
        camera.moveRate = moveSpeed;
      }
      break;
    }
    case A::AspectDown:
    case A::AspectUp:
      viewSettings.cameraInitialised = 0;
      viewSettings.aspectPreset = action == A::AspectUp ? keys::NextAspectPreset(viewSettings.aspectPreset)
                                                        : keys::PreviousAspectPreset(viewSettings.aspectPreset);
      RebuildProjection();
      break;
    case A::NextLightPreset:
      lightPreset = keys::NextLightPreset(lightPreset);
      RefreshLighting();
      break;
    case A::MorningEvening:
    case A::NoonMidnight:
    case A::TimeForward:
    case A::TimeBack:
      // For example, 9 at hour 6 gives 18, and at 18 gives 6; the lighting is then recomputed for
      // the new hour.
      timeOfDay = keys::NextTimeOfDay(action, timeOfDay);
      RefreshLighting();
      break;
    case A::NextLitMode:
      // The build option chooses between a two-state and a three-state cycle.
      litMode = keys::NextLitMode(litMode, options::SunFollowsCamera);
      RefreshLighting();
      break;
    case A::ToggleEffectPath:
      // ApplyLighting switches the path off again while there is no effect.
      viewSettings.effectPathOn ^= 1;
      RefreshLighting();
      break;
    case A::NextTechnique:
#if TARVEX_EFFECT_SHADING
      SelectTechnique();
#endif
      break;
    case A::BrowseFirst:
    case A::BrowsePrevious:
    case A::BrowseNext:
    case A::BrowseLast:
      // When StepBrowseIndex returns false the index is unchanged and nothing loads; V passes -1
      // through as the index to open.
      if (keys::StepBrowseIndex(action, &viewSettings.browseIndex)) {
        OpenModelByIndex(viewSettings.browseIndex, modelPath);
      }
      break;
    case A::NextSky:
#if TARVEX_SKY_BOX
      // The sky loads before the lighting refresh, so the refresh runs with the new sky in place.
      skyIndex = keys::NextSky(skyIndex);
      LoadSky(skyIndex);
#endif
      RefreshLighting();
      break;
    case A::NextLightColour: NextLightColour(); break;
    case A::NextLayerMode:
      layerMode = keys::NextLayerMode(layerMode, CurrentLayerSet);
      RefreshLighting();
      break;
  }
}

// Runs the four device stages in the order lost, destroyed, created, reset, so every texture and
// state is made again with the current size, format and filter settings; the simple beep signals
// the rebuild.
void ViewerApp::RebuildDeviceObjects() {
  OnDeviceLost();
  OnDeviceDestroyed();
  OnDeviceCreated();
  OnDeviceReset();
  MessageBeep(0xFFFFFFFF);
}

// F5, 5 and 6: the projection of the new field of view or monitor aspect. A
// minimised window or an unreadable screen size leaves the projection as it is.
void ViewerApp::RebuildProjection() {
  if (backBufferWidth == 0 || backBufferHeight == 0) return;
  HDC dc = GetDC(window);
  if (!dc) return;
  const int screenWidth = GetDeviceCaps(dc, HORZRES);
  const int screenHeight = GetDeviceCaps(dc, VERTRES);
  ReleaseDC(window, dc);
  if (screenWidth <= 0 || screenHeight <= 0) return;
  const float aspect =
      ViewAspect(backBufferWidth, backBufferHeight, screenWidth, screenHeight, viewSettings.aspectPreset);
  // The field of view is turned into radians here. The near plane is the key constant; the far
  // plane is the build's FarPlane (350 with neither a ground grid nor layers).
  camera.SetProjection(fieldOfViewDegrees * view_start::DegreesToRadians, aspect, KeyNearPlane, FarPlane(BuildKeyForm));
  projectionCopy = camera.projMatrix;
  device->SetTransform(D3DTS_PROJECTION, &projectionCopy);
}

// 1, 2 and 3: the stored level on the build's texture lists of the current
// model, the sky's included.
void ViewerApp::UpdateTextureLevels() {
  // Before a model loads there are no lists to set.
  if (!currentModel) return;
  // Because this is constexpr, builds without bump layer maps compile the layer-map call out.
  constexpr LevelLists Lists = LevelTextureLists(BuildKeyForm);
  const DWORD level = viewSettings.textureLod;
  for (uint32_t i = 0; i < currentModel->materialCount; ++i) {
    SetLevel(diffuseTextures, i, level);
    if constexpr (Lists.layerMaps) SetLevel(layerMaps, i, level);
#if TARVEX_EFFECT_SHADING
    SetLevel(normalMaps, i, level);
    SetLevel(heightMaps, i, level);
#endif
  }
}

void ViewerApp::RaiseGamma(HWND hwnd) {
  // Gamma steps, for example 1.0 to 1.1, before the context is fetched, so a failed GetDC leaves
  // the new value stored but not shown; at gamma 1, entry 255 of the ramp is 255 x 256 = 65280.
  viewSettings.gamma = keys::NextGamma(viewSettings.gamma);
  HDC dc = GetDC(hwnd);
  if (!dc) return;
  GammaTable ramp;
  keys::GammaRamp(viewSettings.gamma, ramp.entries);
  displayGamma.Write(dc, ramp);
  ReleaseDC(hwnd, dc);
}

// T: light 1 flipped from the state the device reports; a light never set
// reports a failure, which counts as off.
void ViewerApp::ToggleTorch() {
  BOOL enabled = FALSE;
  if (FAILED(device->GetLightEnable(1, &enabled))) enabled = FALSE;
  // torchOn records the new state, the opposite of what the device reported.
  torchOn = enabled ? 0 : 1;
  device->LightEnable(1, torchOn ? TRUE : FALSE);
}

void ViewerApp::ShowValidationBox() {
  DWORD passes = 0;
  const HRESULT result = device->ValidateDevice(&passes);
#if TARVEX_GRAPHICS_API == 9
  const char* text = DXGetErrorDescription9A(result);
#else
  const char* text = DXGetErrorDescription8A(result);
#endif
  // The box shows the description of whatever result came back, success included, always with the
  // error icon.
  MessageBoxA(window, text, texts::ValidationCaption, MB_SYSTEMMODAL | MB_ICONERROR);
}

#if TARVEX_EFFECT_SHADING
void ViewerApp::SelectTechnique() {
  // The selector steps even without an effect. With one, a technique the effect refuses turns the
  // effect path off. ApplyLighting runs either way.
  techniqueSelector = keys::NextTechniqueSelector(techniqueSelector);
  if (effect) {
    technique = effect->GetTechniqueByName(keys::TechniqueName(techniqueSelector));
    if (FAILED(effect->SetTechnique(technique))) viewSettings.effectPathOn = 0;
  }
  ApplyLighting();
}
#endif
