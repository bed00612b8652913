// Letting go of the device objects and the model; every release leaves its
// slot empty, so running a hook twice does nothing.
#include <cstdlib>

#include "MaterialFlags.h"
#include "Model.h"
#include "FixedHooks.h"
#include "Startup.h"
#include "ViewerApp.h"

namespace {

// Nulling after Release makes a second call on the same slot a no-op.
template <typename T>
void ReleaseSlot(T*& slot) {
  if (slot) slot->Release();
  slot = nullptr;
}

template <typename T>
void FreeArray(T*& array) {
  // free on null does nothing, so a never-allocated array is fine.
  std::free(array);
  array = nullptr;
}

}  // namespace

// Only volatile font resources and the effect are let go: managed-pool textures and buffers
// survive a lost device.
HRESULT ViewerApp::OnDeviceLost() {
  if (font) font->ReleaseVolatile();
#if TARVEX_EFFECT_SHADING
  if (effect) effect->OnLostDevice();
#endif
  return 0;
}

HRESULT ViewerApp::OnDeviceDestroyed() {
  if constexpr (hook_slots::Current.deviceDestroyed == HookForm::Fixed) return OnDeviceDestroyedFixed();
  ReleaseDeviceObjects();
  return 0;
}

void ViewerApp::ReleaseDeviceObjects() {
  if (font) font->DestroyResources();

  if (currentModel && diffuseTextures) {
    const MaterialSlot* materials = currentModel->materials;
    const uint32_t count = currentModel->materialCount;
    const uint32_t skyFirst = options::SkyBox && count >= 6 ? count - 6 : count;
    for (uint32_t i = 0; i < count; ++i) {
      // A shared texture belongs to the first material of its name.
      if (i < skyFirst && TextureOwner(materials, i) != i) {
        diffuseTextures[i] = nullptr;
        if (layerMaps) layerMaps[i] = nullptr;
#if TARVEX_EFFECT_SHADING
        if (normalMaps) normalMaps[i] = nullptr;
        if (heightMaps) heightMaps[i] = nullptr;
#endif
      }
      // Sky materials at or past skyFirst always own their textures and are released here
      // directly.
      ReleaseSlot(diffuseTextures[i]);
      if (layerMaps) ReleaseSlot(layerMaps[i]);
#if TARVEX_EFFECT_SHADING
      if (normalMaps) ReleaseSlot(normalMaps[i]);
      if (heightMaps) ReleaseSlot(heightMaps[i]);
#endif
    }
  }

  ReleaseSlot(vertexBuffer);
  ReleaseSlot(indexBuffer);
  // The per-mesh arrays are sized by meshCount, so this must run before FreeCurrentModel drops the
  // model.
  if (currentModel) {
    for (uint32_t k = 0; k < currentModel->meshCount; ++k) {
      if (meshVertexBuffers) ReleaseSlot(meshVertexBuffers[k]);
      if (meshIndexBuffers) ReleaseSlot(meshIndexBuffers[k]);
    }
  }
  ReleaseSlot(skyVertexBuffer);

  // Arrays are freed only after their elements have been released above.
  FreeArray(meshVertexBuffers);
  FreeArray(meshIndexBuffers);
  FreeArray(diffuseTextures);
  FreeArray(layerMaps);
#if TARVEX_EFFECT_SHADING
  FreeArray(normalMaps);
  FreeArray(heightMaps);
#endif
  FreeArray(materialFlags);

  delete font;
  font = nullptr;
#if TARVEX_EFFECT_SHADING
  ReleaseSlot(vertexDeclaration);
  ReleaseSlot(effect);
  ReleaseSlot(flatTexture);
  technique = nullptr;
#endif
}

HRESULT ViewerApp::OnShutdown() {
  if constexpr (hook_slots::Current.shutdown == HookForm::Fixed) return OnShutdownFixed();
  FreeCurrentModel();
  return 0;
}

void ViewerApp::FreeCurrentModel() {
  if (currentModel) {
    FreeModel(currentModel);
    // FreeModel lets go of the model's contents; the object itself is deleted after.
    delete currentModel;
    currentModel = nullptr;
  }
}
