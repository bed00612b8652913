// OnDeviceCreatedFixed and the release forms of the fixed-function
// configurations: layer textures, mesh buffers in the layer set's vertex
// form, the axes and the ground grid, the triangle frames.
#include <cstdlib>
#include <cstring>

#include "FixedHooks.h"
#include "LayerTextures.h"
#include "MaterialFlags.h"
#include "Model.h"
#include "Startup.h"
#include "TextureLookup.h"
#include "ViewSettings.h"
#include "ViewerApp.h"

namespace {

const char* NameOf(const MaterialSlot& material) { return material.textureName ? material.textureName : ""; }

// A line buffer of the given vertices, or null.
gfx::VertexBuffer* CreateLineBuffer(gfx::Device* device, const LineVertex* vertices, uint32_t count) {
  gfx::VertexBuffer* buffer = nullptr;
  const UINT bytes = count * sizeof(LineVertex);
  if (FAILED(gfx::CreateVertexBuffer(device, bytes, D3DUSAGE_WRITEONLY, LineVertexFormat, D3DPOOL_MANAGED, &buffer))) {
    return nullptr;
  }
  void* data = nullptr;
  if (SUCCEEDED(gfx::LockBuffer(buffer, 0, bytes, &data, 0))) {
    std::memcpy(data, vertices, bytes);
    buffer->Unlock();
  }
  return buffer;
}

template <typename T>
void ReleaseSlot(T*& slot) {
  if (slot) slot->Release();
  slot = nullptr;
}

}  // namespace

HRESULT ViewerApp::OnDeviceCreatedFixed() {
  font = new TextFont("Verdana", 12, TextFont::Bold);
  font->CreateResources(device);
  gfx::Caps caps;
  if (SUCCEEDED(device->GetDeviceCaps(&caps)) && caps.MaxTextureWidth < maxTextureSize) {
    maxTextureSize = caps.MaxTextureWidth;
  }
  if constexpr (options::GroundGrid) CreateGridAndAxes();
  if (!currentModel) return 0;
  CreateMaterialTextures();  // the diffuse pass: textureLoaded and the MaterialFlags bytes
  CreateLayerTextures();
  CreateGeometryBuffers();
  if constexpr (CurrentLayerSet == LayerSetKind::Full || CurrentLayerSet == LayerSetKind::Bump) {
    // The frames follow the model: a rebuild of the device objects keeps them.
    if (!triangleFramesBuilt) triangleFramesBuilt = BuildTriangleFrames(*currentModel, &triangleFrames);
  }
  return 0;
}

// Normal maps (full, bump) or gloss maps (gloss): the file's, re-packed or
// greyed, else a 1x1 default; materials of one texture name share them.
void ViewerApp::CreateLayerTextures() {
  if constexpr (CurrentLayerSet == LayerSetKind::None) return;
  const MaterialSlot* materials = currentModel->materials;
  const uint32_t count = currentModel->materialCount;
  layerMaps = static_cast<gfx::Texture**>(std::calloc(count ? count : 1, sizeof(gfx::Texture*)));
  if (!layerMaps) return;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t owner = TextureOwner(materials, i);
    if (owner != i) {
      layerMaps[i] = layerMaps[owner];
      continue;
    }
    const char* name = NameOf(materials[i]);
    LayerName candidate;
    gfx::Texture* map = nullptr;
    if constexpr (CurrentLayerSet == LayerSetKind::Gloss) {
      if (GlossMapCandidate(name, candidate) && FindTextureFile(textureRoots, candidate)) {
        map = CreateTextureFromFoundFile(D3DFMT_A8R8G8B8);
        if (map) RepackTexture(map, GreyGlossTexel);
      }
      layerMaps[i] = map ? map : CreateSolidTexture(device, DefaultGlossTexel);
    } else {
      // The second name only when the first is not found; a found file that
      // will not load leaves the default.
      const bool found = (FirstNormalMapCandidate(name, candidate) && FindTextureFile(textureRoots, candidate)) ||
                         (SecondNormalMapCandidate(name, candidate) && FindTextureFile(textureRoots, candidate));
      if (found) {
        map = CreateTextureFromFoundFile(D3DFMT_A8R8G8B8);
        if (map && RepacksNormalMap(CurrentLayerSet, name, candidate)) RepackTexture(map, RepackNormalTexel);
      }
      layerMaps[i] = map ? map : CreateSolidTexture(device, DefaultNormalTexel);
    }
  }
}

void ViewerApp::CreateGridAndAxes() {
  LineVertex grid[GridVertexCount];
  BuildGridVertices(grid);
  axesBuffer = CreateLineBuffer(device, AxesVertices, AxesVertexCount);
  gridBuffer = CreateLineBuffer(device, grid, GridVertexCount);
}

HRESULT ViewerApp::OnDeviceDestroyedFixed() {
  ReleaseDeviceObjects();
  ReleaseSlot(gridBuffer);
  ReleaseSlot(axesBuffer);
  return 0;
}

HRESULT ViewerApp::OnShutdownFixed() {
  FreeTriangleFrames(&triangleFrames);
  triangleFramesBuilt = false;
  FreeCurrentModel();
  return 0;
}
