// OnRenderFixed: the frame of every fixed-function configuration but the sky
// ones: the grid and axes or the culling, the opaque and blended mesh passes
// with the layer set's textures, and the overlay.
#include "Culling.h"
#include "FixedHooks.h"
#include "MaterialFlags.h"
#include "Model.h"
#include "Startup.h"
#include "ViewSettings.h"
#include "ViewerApp.h"

namespace {

constexpr float TorchHeight = 0.15f;
constexpr bool Full = CurrentLayerSet == LayerSetKind::Full;
constexpr bool Gloss = CurrentLayerSet == LayerSetKind::Gloss;
constexpr bool LightVectors = Full || CurrentLayerSet == LayerSetKind::Bump;
// Stages whose textures are emptied at the end of the frame.
constexpr DWORD BoundStages = Full ? 5 : CurrentLayerSet == LayerSetKind::None ? 1 : 3;

// Whether the device's lighting lights the meshes: with light vectors the
// layers carry the light themselves, unless the torch may light them.
bool MeshesLit(uint8_t litMode, uint8_t layers, uint32_t torchOn) {
  if (litMode == 0) return false;
  if constexpr (!LightVectors) return true;
  if constexpr (options::TorchLitLayers) return layers == 0 || torchOn != 0;
  return layers == 0;
}

}  // namespace

// What EndMaterialStates turns back on after a blended mesh.
uint8_t LightingAfterBlend(uint8_t litMode, uint8_t layers) {
  if constexpr (LightVectors && !options::TorchLitLayers) return litMode && layers == 0;
  return litMode;
}

// The textures of one material for the current layer mode; an empty entry binds nothing.
void BindLayerTextures(gfx::Device* device, gfx::Texture* diffuse, gfx::Texture* layer) {
  if (layerMode == 0 || CurrentLayerSet == LayerSetKind::None) {
    device->SetTexture(0, diffuse);
  } else if constexpr (Gloss) {
    device->SetTexture(1, layer);
    device->SetTexture(0, diffuse);
  } else {
    device->SetTexture(0, layer);
    if constexpr (Full) device->SetTexture(3, layer);
    device->SetTexture(2, diffuse);
  }
}

void ViewerApp::DrawGridAndAxes() {
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  gfx::SetVertexFormat(device, LineVertexFormat);
  if (axesBuffer) {
    gfx::SetStreamSource(device, 0, axesBuffer, sizeof(LineVertex));
    device->DrawPrimitive(D3DPT_LINELIST, 0, AxesLineCount);
  }
  if (gridBuffer) {
    gfx::SetStreamSource(device, 0, gridBuffer, sizeof(LineVertex));
    device->DrawPrimitive(D3DPT_LINELIST, 0, GridLineCount);
  }
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

HRESULT ViewerApp::OnRenderFixed() {
  // Without a model (a folder step that loaded nothing) the frame still
  // clears and shows the overlay.
  const bool drawModel = currentModel != nullptr;
  if (drawModel) {
    // The full set follows the sun (or the torch) in every frame.
    if constexpr (Full) ApplyLightingFixed();
#if TARVEX_MESH_CULLING
    const D3DXVECTOR3 forward(camera.cameraWorld._31, camera.cameraWorld._32, camera.cameraWorld._33);
    const D3DXVECTOR3 eye(camera.cameraWorld._41, camera.cameraWorld._42, camera.cameraWorld._43);
    torchLight.Position = D3DVECTOR{eye.x, eye.y + TorchHeight, eye.z};
    torchLight.Direction = forward;
    device->SetLight(1, &torchLight);
    UpdateVisibility(currentModel->meshes, currentModel->meshCount, Float3{eye.x, eye.y, eye.z},
                     Float3{forward.x, forward.y, forward.z}, viewSettings.cullingOff != 0);
#endif
  }

  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, PackSkyColour(skyColour), 1.0f, 0);
  if (FAILED(device->BeginScene())) return 0;

  if (drawModel) {
    if (litMode) device->SetRenderState(D3DRS_LIGHTING, FALSE);
    if constexpr (options::GroundGrid) {
      if (greyAmbient == 0) DrawGridAndAxes();
    }
    if (MeshesLit(litMode, layerMode, torchOn)) device->SetRenderState(D3DRS_LIGHTING, TRUE);
    gfx::SetVertexFormat(device, MeshVertexFormat);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    if constexpr (!options::PerMeshBuffers) {
      gfx::SetStreamSource(device, 0, vertexBuffer, MeshVertexStride);
      gfx::SetIndices(device, indexBuffer, 0);
    }
    DrawMeshPass(false);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    DrawMeshPass(true);
    for (DWORD stage = 0; stage < BoundStages; ++stage) device->SetTexture(stage, nullptr);
  }

  DrawOverlay();
  device->EndScene();
  return 0;
}
