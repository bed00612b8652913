// OnDeviceCreated of the sky configurations: material textures and maps,
// geometry buffers with tangents, and the effect.
#include <cstdlib>
#include <cstring>

#include "EffectFile.h"
#include "FixedHooks.h"
#include "MaterialFlags.h"
#include "Model.h"
#include "Startup.h"
#include "Tangents.h"
#include "TexelRows.h"
#include "TextureLookup.h"
#include "ViewSettings.h"
#include "ViewerApp.h"

// One MaterialFlags byte per material of the current model, the byte IsBlendPass and DrawnInPass
// take. CreateMaterialTextures allocates and fills it, and ReleaseDeviceObjects frees it and sets
// it back to null.
uint8_t* materialFlags = nullptr;

namespace {

// CreateEffect hands this name to EffectFileOnDiskIsSound before D3DXCreateEffectFromFileA. It is
// only referenced under TARVEX_EFFECT_SHADING, hence maybe_unused.
[[maybe_unused]] constexpr char EffectFileName[] = "tarvex_dx.fx";  // in the current folder

// A zeroed array of count pointers, so every slot starts null and the release loops can skip slots
// that were never filled.
template <typename T>
T** AllocateSlots(uint32_t count) {
  // A count of 0 still asks for one slot, so a null result can be read as an allocation failure.
  return static_cast<T**>(std::calloc(count ? count : 1, sizeof(T*)));
}

// Gives the map lookups a string even for a material without a texture name.
[[maybe_unused]] const char* NameOf(const MaterialSlot& material) { return material.textureName ? material.textureName : ""; }

#if TARVEX_EFFECT_SHADING
// A 1x1 A8R8G8B8 texture holding texel, else a 1x1 of textureFormat left unset.
gfx::Texture* CreateDefaultMap(gfx::Device* device, uint32_t texel) {
  // The fallback below is reached only when the A8R8G8B8 texture could not be made; its result is
  // null if that creation fails too.
  if (gfx::Texture* texture = CreateSolidTexture(device, texel)) return texture;
  gfx::Texture* texture = nullptr;
  D3DXCreateTexture(device, 1, 1, 1, 0, static_cast<D3DFORMAT>(viewSettings.textureFormat), D3DPOOL_MANAGED,
                    &texture);
  return texture;
}

// Every byte of one level set to value; false when the level does not lock.
bool FillTextureLevel(gfx::Texture* texture, DWORD level, uint8_t value) {
  // Assumes 4 bytes per texel (the caller makes X8R8G8B8). Each row is clipped to the pitch so the
  // memset never runs past a row; a 2-texel-wide level writes 8 bytes per row.
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT locked;
  if (FAILED(texture->GetLevelDesc(level, &desc)) || FAILED(texture->LockRect(level, &locked, nullptr, 0))) {
    return false;
  }
  auto* row = static_cast<uint8_t*>(locked.pBits);
  const size_t rowBytes = static_cast<size_t>(desc.Width) * 4;
  for (UINT y = 0; y < desc.Height; ++y, row += locked.Pitch) {
    std::memset(row, value, rowBytes <= static_cast<size_t>(locked.Pitch) ? rowBytes : static_cast<size_t>(locked.Pitch));
  }
  texture->UnlockRect(level);
  return true;
}
#endif

}  // namespace

#if TARVEX_EFFECT_SHADING
// A level count of 0 asks for a full mip chain: 2x2 gives two levels (2x2, 1x1). On any fill
// failure the texture is released and *slot is left as it was.
bool CreateFlatNormalTexture(gfx::Device* device, UINT width, UINT height, gfx::Texture** slot) {
  gfx::Texture* texture = nullptr;
  if (FAILED(D3DXCreateTexture(device, width, height, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture))) return false;
  // Every level: the filter modes with a mip filter sample the smaller ones.
  for (DWORD level = 0, levels = texture->GetLevelCount(); level < levels; ++level) {
    if (!FillTextureLevel(texture, level, 127)) {
      texture->Release();
      return false;
    }
  }
  *slot = texture;
  return true;
}
#endif

// Rewrites every level of an A8R8G8B8 texture (level 0 alone without mip-maps).
// A texture of another format, or a level that does not lock, is left as made.
void RepackTexture(gfx::Texture* texture, TexelRule rule) {
  // Without mip-maps CreateTextureFromFoundFile makes a single level, so only level 0 exists to
  // rewrite.
  const DWORD levels = viewSettings.mipmapsOn ? texture->GetLevelCount() : 1;
  for (DWORD level = 0; level < levels; ++level) {
    D3DSURFACE_DESC desc;
    // Every level shares one format, so the first mismatch ends the walk. A lock failure below
    // skips just that level.
    if (FAILED(texture->GetLevelDesc(level, &desc)) || desc.Format != D3DFMT_A8R8G8B8) return;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(level, &locked, nullptr, 0))) continue;
    RepackTexelRows(locked.pBits, locked.Pitch, desc.Width, desc.Height, rule);
    texture->UnlockRect(level);
  }
}

// The texture is returned even when the level cannot be read or locked, so a non-null result alone
// does not mean texel was stored.
gfx::Texture* CreateSolidTexture(gfx::Device* device, uint32_t texel) {
  gfx::Texture* texture = nullptr;
  if (FAILED(D3DXCreateTexture(device, 1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture))) return nullptr;
  // Written only through a lock that succeeded, on a level of the asked format.
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT locked;
  if (SUCCEEDED(texture->GetLevelDesc(0, &desc)) && desc.Format == D3DFMT_A8R8G8B8 &&
      SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
    // The single texel, copied in the host's byte order.
    std::memcpy(locked.pBits, &texel, 4);
    texture->UnlockRect(0);
  }
  return texture;
}

// Every caller calls this straight after a successful find call, so texturePath names the file
// just found.
gfx::Texture* ViewerApp::CreateTextureFromFoundFile(D3DFORMAT format) {
  D3DXIMAGE_INFO info;
  if (FAILED(D3DXGetImageInfoFromFileA(texturePath, &info))) return nullptr;
  uint32_t width = info.Width, height = info.Height;
  // maxTextureSize has already been lowered by OnDeviceCreated to the device's MaxTextureWidth
  // when that is smaller.
  FitTextureSize(maxTextureSize, &width, &height);
  // With mip-maps on, the file's own level count is used and levels are built with point
  // filtering; otherwise one level and no mip filter.
  const UINT levels = viewSettings.mipmapsOn ? info.MipLevels : 1;
  gfx::Texture* texture = nullptr;
  if (FAILED(D3DXCreateTextureFromFileExA(device, texturePath, width, height, levels, 0, format, D3DPOOL_MANAGED,
                                          D3DX_FILTER_POINT, viewSettings.mipmapsOn ? D3DX_FILTER_POINT : D3DX_FILTER_NONE,
                                          0, nullptr, nullptr, &texture))) {
    // Callers treat null as not loaded: textureLoaded 0, or a default map.
    return nullptr;
  }
  return texture;
}

// Diffuse textures, textureLoaded and the MaterialFlags bytes.
void ViewerApp::CreateMaterialTextures() {
  MaterialSlot* materials = currentModel->materials;
  const uint32_t count = currentModel->materialCount;
  // With the sky box on, the last six materials are the sky's. For example, 10 materials give
  // skyFirst 4, so materials 4 to 9 get no texture here. Fewer than six materials are all treated
  // as model materials.
  const uint32_t skyFirst = options::SkyBox && count >= 6 ? count - 6 : count;
  diffuseTextures = AllocateSlots<gfx::Texture>(count);
  materialFlags = static_cast<uint8_t*>(std::calloc(count ? count : 1, 1));
  // On failure nothing is loaded; whichever array did allocate is still freed later by
  // ReleaseDeviceObjects.
  if (!diffuseTextures || !materialFlags) return;
  for (uint32_t i = 0; i < count; ++i) {
    if (i < skyFirst) {
      const uint32_t owner = TextureOwner(materials, i);
      if (owner != i) {
        // The owner's slot is already filled because the loop runs upward. The pointer is copied,
        // not created, and ReleaseDeviceObjects nulls such copies so the object is released once.
        diffuseTextures[i] = diffuseTextures[owner];
        materials[i].textureLoaded = materials[owner].textureLoaded;
      } else {
        gfx::Texture* texture = nullptr;
        if (materials[i].textureName && FindTextureFile(textureRoots, materials[i].textureName)) {
          texture = CreateTextureFromFoundFile(static_cast<D3DFORMAT>(viewSettings.textureFormat));
        }
        diffuseTextures[i] = texture;
        materials[i].textureLoaded = texture ? 1 : 0;
      }
    }
    // Flags are computed for every material, sky ones included, from whatever textureLoaded they
    // hold at this point.
    materialFlags[i] = ComputeMaterialFlags(materials[i].textureLoaded, materials[i].shaderName, materials[i].textureName);
  }
}

// Normal and height maps of the effect path, each a found map or a 1x1 default.
void ViewerApp::CreateMaterialMaps() {
#if TARVEX_EFFECT_SHADING
  MaterialSlot* materials = currentModel->materials;
  const uint32_t count = currentModel->materialCount;
  const uint32_t skyFirst = count >= 6 ? count - 6 : count;
  normalMaps = AllocateSlots<gfx::Texture>(count);
  heightMaps = AllocateSlots<gfx::Texture>(count);
  if (!normalMaps || !heightMaps) return;
  // Each find and its CreateTextureFromFoundFile must stay adjacent: the load reads the path the
  // find just set.
  for (uint32_t i = 0; i < skyFirst; ++i) {
    const uint32_t owner = TextureOwner(materials, i);
    if (owner != i) {
      normalMaps[i] = normalMaps[owner];
      continue;
    }
    const NormalMapLookup lookup = FindNormalMapFile(textureRoots, NameOf(materials[i]));
    gfx::Texture* map = lookup.found ? CreateTextureFromFoundFile(D3DFMT_A8R8G8B8) : nullptr;
    // A map found under the other name is rewritten texel by texel with RepackNormalTexel; one
    // found under the nmap name is used as loaded.
    if (map && !lookup.underNmapName) RepackTexture(map, RepackNormalTexel);
    // A missing or unloadable map becomes a 1x1 default, so every owner slot below skyFirst ends
    // up non-null unless that creation fails too.
    normalMaps[i] = map ? map : CreateDefaultMap(device, DefaultNormalTexel);
  }
  for (uint32_t i = 0; i < skyFirst; ++i) {
    const uint32_t owner = TextureOwner(materials, i);
    if (owner != i) {
      heightMaps[i] = heightMaps[owner];
      continue;
    }
    gfx::Texture* map =
        FindHeightMapFile(textureRoots, NameOf(materials[i])) ? CreateTextureFromFoundFile(D3DFMT_A8R8G8B8) : nullptr;
    if (map) RepackTexture(map, RepackHeightTexel);
    heightMaps[i] = map ? map : CreateDefaultMap(device, DefaultHeightTexel);
  }
#endif
}

// Vertex and index buffers sized from the meshes themselves (in 64 bits); a
// size that does not fit makes no buffer.
void ViewerApp::CreateGeometryBuffers() {
  const MeshPart* meshes = currentModel->meshes;
  const uint32_t meshCount = currentModel->meshCount;
  // The vertex form of the configuration: tangents (effect), the layer sets' forms, or plain.
  constexpr bool Lit = CurrentLayerSet == LayerSetKind::Full;
  constexpr bool Bump = CurrentLayerSet == LayerSetKind::Bump || CurrentLayerSet == LayerSetKind::Gloss;
  constexpr uint32_t Stride = MeshVertexStride;
  constexpr DWORD Format = MeshVertexFormat;
  // One writer is picked at compile time. The shared path below advances by vertexCount × Stride
  // per mesh, which assumes each writer fills exactly that many bytes.
  const auto writeVertices = [](const MeshPart& mesh, uint8_t* out) {
    if constexpr (options::EffectShading) {
      WriteTangentVertices(mesh, reinterpret_cast<TangentVertex*>(out));
    } else if constexpr (Lit) {
      WriteLitVertices(mesh, reinterpret_cast<LitVertex*>(out));
    } else if constexpr (Bump) {
      WriteBumpVertices(mesh, reinterpret_cast<BumpVertex*>(out));
    } else {
      WritePlainVertices(mesh, reinterpret_cast<PlainVertex*>(out));
    }
  };
  void* data = nullptr;

  if constexpr (options::PerMeshBuffers) {
    meshVertexBuffers = AllocateSlots<gfx::VertexBuffer>(meshCount);
    meshIndexBuffers = AllocateSlots<gfx::IndexBuffer>(meshCount);
    if (!meshVertexBuffers || !meshIndexBuffers) return;
    // Each mesh gets its own pair of buffers. A mesh with no vertices or no indices, or whose size
    // does not fit, keeps a null slot.
    for (uint32_t k = 0; k < meshCount; ++k) {
      const MeshPart& mesh = meshes[k];
      uint32_t bytes = 0;
      gfx::VertexBuffer* vb = nullptr;
      if (mesh.vertexCount && BufferBytes(mesh.vertexCount, Stride, &bytes) &&
          SUCCEEDED(gfx::CreateVertexBuffer(device, bytes, D3DUSAGE_WRITEONLY, Format, D3DPOOL_MANAGED, &vb))) {
        // When the lock fails, the buffer is kept but left unwritten.
        if (SUCCEEDED(gfx::LockBuffer(vb, 0, 0, &data, 0))) {
          writeVertices(mesh, static_cast<uint8_t*>(data));
          vb->Unlock();
        }
      }
      meshVertexBuffers[k] = vb;
      gfx::IndexBuffer* ib = nullptr;
      // 2 bytes per index with 16-bit indices, so a mesh's indices cannot exceed 65535.
      if (mesh.indexCount && BufferBytes(mesh.indexCount, 2, &bytes) &&
          SUCCEEDED(gfx::CreateIndexBuffer(device, bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib))) {
        if (SUCCEEDED(gfx::LockBuffer(ib, 0, 0, &data, 0))) {
          WriteIndices(mesh, static_cast<uint16_t*>(data));
          ib->Unlock();
        }
      }
      meshIndexBuffers[k] = ib;
    }
    // Only the shared form below gets the tangent pass.
    return;
  }

  SharedBufferLayout layout;
  // The plan sums all meshes' sizes; when it fails, no shared buffer is made.
  if (!PlanSharedBuffers(meshes, meshCount, Stride, nullptr, &layout)) return;
  if (layout.vertexBytes &&
      SUCCEEDED(gfx::CreateVertexBuffer(device, layout.vertexBytes, D3DUSAGE_WRITEONLY, Format, D3DPOOL_MANAGED,
                                        &vertexBuffer))) {
    if (SUCCEEDED(gfx::LockBuffer(vertexBuffer, 0, 0, &data, 0))) {
      auto* out = static_cast<uint8_t*>(data);
      for (uint32_t k = 0; k < meshCount; ++k) {
        // Mesh k's vertices start right after those of meshes 0 to k-1, in the same order the draw
        // offsets walk.
        writeVertices(meshes[k], out);
        out += static_cast<size_t>(meshes[k].vertexCount) * Stride;
      }
      vertexBuffer->Unlock();
    }
  }
  if (layout.indexBytes &&
      SUCCEEDED(gfx::CreateIndexBuffer(device, layout.indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                       &indexBuffer))) {
    if (SUCCEEDED(gfx::LockBuffer(indexBuffer, 0, 0, &data, 0))) {
      auto* out = static_cast<uint16_t*>(data);
      for (uint32_t k = 0; k < meshCount; ++k) {
        WriteIndices(meshes[k], out);
        out += meshes[k].indexCount;
      }
      indexBuffer->Unlock();
    }
  }
  if constexpr (options::EffectShading) {
    // Per-triangle tangents; a triangle indexing outside its mesh is skipped.
    if (vertexBuffer && SUCCEEDED(gfx::LockBuffer(vertexBuffer, 0, 0, &data, 0))) {
      auto* out = static_cast<TangentVertex*>(data);
      for (uint32_t k = 0; k < meshCount; ++k) {
        // This walks the same per-mesh offsets as the writing loop, counted in TangentVertex units
        // instead of bytes.
        ComputeMeshTangents(meshes[k], out);
        out += meshes[k].vertexCount;
      }
      vertexBuffer->Unlock();
    }
  }
}

void ViewerApp::CreateEffect() {
#if TARVEX_EFFECT_SHADING
  // The framework trusts the file's offsets: a damaged file is refused before it reads it.
  if (!fx::EffectFileOnDiskIsSound(EffectFileName) ||
      FAILED(D3DXCreateEffectFromFileA(device, EffectFileName, nullptr, nullptr, 0, nullptr, &effect, nullptr))) {
    // With the effect path off, ApplyLighting and drawing fall back to the fixed-function stages.
    effect = nullptr;
    viewSettings.effectPathOn = 0;
    MessageBoxA(nullptr, "reset to FFP!", "!", MB_OK);
    return;
  }
  // The result is not checked: flatTexture stays null on failure.
  CreateFlatNormalTexture(device, 2, 2, &flatTexture);
  technique = effect->GetTechniqueByName("NormalMappingDirectionalLighting");
  // When the technique cannot be set, the effect stays loaded but its path is switched off.
  if (FAILED(effect->SetTechnique(technique))) {
    viewSettings.effectPathOn = 0;
    MessageBoxA(nullptr, "reset to FFP!!", "!!", MB_OK);
  }
#endif
}

HRESULT ViewerApp::OnDeviceCreated() {
  if constexpr (hook_slots::Current.deviceCreated == HookForm::Fixed) return OnDeviceCreatedFixed();
  font = new TextFont("Verdana", 12, TextFont::Bold);
  font->CreateResources(device);
  gfx::Caps caps;
  // The cap is read before any texture loads so that CreateTextureFromFoundFile sizes to it. It
  // only ever lowers maxTextureSize.
  if (SUCCEEDED(device->GetDeviceCaps(&caps)) && caps.MaxTextureWidth < maxTextureSize) {
    maxTextureSize = caps.MaxTextureWidth;
  }
  // The effect does not depend on the model: a browse step that loaded
  // nothing keeps it, so the effect path stays as the person set it.
  if (!currentModel) {
    CreateEffect();
    return 0;
  }
  CreateMaterialTextures();
  CreateMaterialMaps();
#if TARVEX_SKY_BOX
  // The sky is loaded only when the diffuse slot array was allocated.
  if (diffuseTextures) {
    LoadSky(skyIndex);
    CreateSkyBox(0.0f, 0.0f, 0.0f, 400.0f, 200.0f, 400.0f);
  }
#endif
#if TARVEX_EFFECT_SHADING
  // Offsets 0, 12, 20 and 32: position 12 bytes, texcoord 8, normal 12 and tangent 16, 48 bytes in
  // all.
  static const D3DVERTEXELEMENT9 TangentVertexElements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      {0, 20, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
      {0, 32, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
      D3DDECL_END()};
  // Null marks the declaration as missing.
  if (FAILED(device->CreateVertexDeclaration(TangentVertexElements, &vertexDeclaration))) vertexDeclaration = nullptr;
#endif
  // Geometry comes after the declaration and before the effect.
  CreateGeometryBuffers();
  CreateEffect();
  return 0;
}
