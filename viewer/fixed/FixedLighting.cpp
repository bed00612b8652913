// ApplyLightingFixed and OnDeviceResetFixed: the sun, the per-vertex light
// vectors of the full and bump sets, and the stage set-ups of the layer sets.
#include "FixedHooks.h"
#include "Lighting.h"
#include "Model.h"
#include "Startup.h"
#include "StageSetups.h"
#include "ViewSettings.h"
#include "ViewerApp.h"

// Starts at 0, so the layers are off until the layer key steps the mode.
uint8_t layerMode = 0;

namespace {

// The stage tables carry the platform's numbers as plain constants, so these checks fail the build
// if any of them drifts from the device header.
static_assert(stage_values::ColorOp == D3DTSS_COLOROP && stage_values::ColorArg0 == D3DTSS_COLORARG0 &&
              stage_values::ResultArg == D3DTSS_RESULTARG && stage_values::TexCoordIndex == D3DTSS_TEXCOORDINDEX &&
              stage_values::AlphaArg2 == D3DTSS_ALPHAARG2);
static_assert(stage_values::DotProduct3 == D3DTOP_DOTPRODUCT3 && stage_values::MultiplyAdd == D3DTOP_MULTIPLYADD &&
              stage_values::AddSigned2x == D3DTOP_ADDSIGNED2X && stage_values::AddSigned == D3DTOP_ADDSIGNED);
static_assert(stage_values::Temp == D3DTA_TEMP && stage_values::TFactor == D3DTA_TFACTOR &&
              stage_values::Specular == D3DTA_SPECULAR && stage_values::AlphaReplicate == D3DTA_ALPHAREPLICATE);
static_assert(stage_values::Lighting == D3DRS_LIGHTING && stage_values::AlphaBlendEnable == D3DRS_ALPHABLENDENABLE &&
              stage_values::SrcBlend == D3DRS_SRCBLEND && stage_values::DestBlend == D3DRS_DESTBLEND &&
              stage_values::BlendZero == D3DBLEND_ZERO && stage_values::BlendSrcAlpha == D3DBLEND_SRCALPHA);

// Only the full and bump sets carry a per-vertex light vector; the gloss and plain sets leave
// lighting to the device.
constexpr bool LightVectors = CurrentLayerSet == LayerSetKind::Full || CurrentLayerSet == LayerSetKind::Bump;

// Applies the entries in table order, because later entries may rely on earlier ones. Stage
// RenderState marks a render state, and any other stage number is a texture stage.
void Install(gfx::Device* device, const StageSetup& setup) {
  for (size_t i = 0; i < setup.count; ++i) {
    const StageState& s = setup.states[i];
    if (s.stage == RenderState) {
      device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.state), s.value);
    } else {
      device->SetTextureStageState(s.stage, static_cast<D3DTEXTURESTAGESTATETYPE>(s.state), s.value);
    }
  }
}

D3DCOLORVALUE ToColourValue(const ColourF& c) { return D3DCOLORVALUE{c.r, c.g, c.b, c.a}; }
ColourF ToColourF(const D3DCOLORVALUE& c) { return ColourF{c.r, c.g, c.b, c.a}; }

}  // namespace

// The light vector of every triangle into its vertices' colours, mesh by
// mesh. A mesh without a buffer, or whose buffer does not lock, is skipped,
// but its triangles still count, so later meshes keep their own frames.
void ViewerApp::WriteAllLightVectors(const Float3& towardsLight) {
  if (!currentModel) return;
  // Full writes the gloss vector at offset 28 as well, while bump has no specular field (-1).
  constexpr ColourFields Fields = CurrentLayerSet == LayerSetKind::Full ? LitColourFields : BumpColourFields;
  uint32_t triangle = 0;
  for (uint32_t k = 0; k < currentModel->meshCount; ++k) {
    const MeshPart& mesh = currentModel->meshes[k];
    gfx::VertexBuffer* buffer = meshVertexBuffers ? meshVertexBuffers[k] : nullptr;
    void* data = nullptr;
    // The buffer is locked only when frames exist. Otherwise null goes through, so nothing is
    // written but the mesh's triangles still count.
    const bool locked = buffer && triangleFramesBuilt && SUCCEEDED(gfx::LockBuffer(buffer, 0, 0, &data, 0));
    // For example, mesh 0 with 36 indices returns 12, so mesh 1 reads frames from 12 on.
    triangle += WriteLightVectors(mesh, triangleFrames, triangle, towardsLight,
                                  locked ? static_cast<uint8_t*>(data) : nullptr, Fields);
    if (locked) buffer->Unlock();
  }
}

void ViewerApp::ApplyLightingFixed() {
  // The choice and the stage count are made up front, so the unlit path below installs them
  // without computing the sun.
  const ChosenSetups setups = ChooseStageSetups(CurrentLayerSet, litMode, layerMode);
  const uint32_t filteredStages = FilteredStageCount(CurrentLayerSet, layerMode);
  if (litMode == 0) {
    Install(device, setups.first);
    ApplyTextureFilter(device, filteredStages, viewSettings.filterMode);
    return;
  }
  // This is the raw sun direction; it is normalised only on the layered paths below.
  Float3 d = RawSunDirection(timeOfDay);
  const bool layersOn = layerMode != 0;
  if (layersOn && LightVectors) {
    // In culling builds without torch-lit layers, a lit torch replaces the sun by the camera's
    // forward row, so the layers follow the view.
    if constexpr (options::MeshCulling && !options::TorchLitLayers) {
      if (torchOn) d = {camera.cameraWorld._31, camera.cameraWorld._32, camera.cameraWorld._33};
    }
    d = Normalize3(d);
    // Passes the negated direction, the vector towards the light that WriteLightVectors expects.
    WriteAllLightVectors({-d.x, -d.y, -d.z});
  } else if (layersOn || options::TorchLitLayers) {
    d = Normalize3(d);
  }
  Install(device, setups.first);

  const SunInput input{timeOfDay, lightPreset, greyAmbient, {skyColour[0], skyColour[1], skyColour[2], skyColour[3]},
                       ToColourF(sunLight.Diffuse)};
  const SunState sun = ComputeSun(input);
  sunLight.Direction = D3DVECTOR{d.x, d.y, d.z};
  device->SetMaterial(&material);
  sunLight.Ambient = ToColourValue(sun.ambient);
  sunLight.Diffuse = ToColourValue(sun.diffuse);

  // The device lights are set only when no light vectors are in use.
  if (!layersOn || !LightVectors) {
    device->SetLight(0, &sunLight);
    // The layered branch disables light 0, so these builds turn it back on here.
    if constexpr (options::TorchLitLayers) device->LightEnable(0, TRUE);
    device->SetLight(1, &torchLight);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
  } else if constexpr (options::TorchLitLayers) {
    // Only the torch lights the layered meshes beside their light vectors.
    device->LightEnable(0, FALSE);
    device->SetLight(1, &torchLight);
    // Stage 1 modulates by the texture factor, so the sun's diffuse tints the dotted normal-map
    // result.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, PackColourArgb(sun.diffuse));
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
  } else {
    device->SetRenderState(D3DRS_TEXTUREFACTOR, PackColourArgb(sun.diffuse));
    // This is the gloss stages for the full set; for bump the set-up is empty and installs
    // nothing.
    Install(device, setups.second);
  }
  ApplyTextureFilter(device, filteredStages, viewSettings.filterMode);
}

HRESULT ViewerApp::OnDeviceResetFixed() {
  // Restores the base states first, then the material and light 0, and only then runs the
  // lighting, which depends on them.
  RestoreDeviceStates(FilteredStageCount(CurrentLayerSet, layerMode));
  device->SetMaterial(&material);
  device->LightEnable(0, TRUE);
  ApplyLightingFixed();
  return 0;
}
