// The sky configurations' sky: cube map faces into the six sky slots, the sky
// colour from face 3, and the box around the eye.
#include <cstring>

#include "Model.h"
#include "SkyBox.h"
#include "Startup.h"
#include "TextureLookup.h"
#include "ViewSettings.h"
#include "ViewerApp.h"

// Copies the face down to a 1x1 A8R8G8B8 texture with point filtering, so the colour read is one
// sampled texel of the face rather than an average; on any failure, including a format other than
// A8R8G8B8, it returns false and leaves colour untouched.
bool ReadSkyColour(gfx::Device* device, gfx::Surface* face, float (&colour)[4]) {
  gfx::Texture* texel = nullptr;
  if (FAILED(D3DXCreateTexture(device, 1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texel))) return false;
  bool read = false;
  gfx::Surface* target = nullptr;
  D3DSURFACE_DESC desc;
  if (SUCCEEDED(texel->GetSurfaceLevel(0, &target))) {
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, face, nullptr, nullptr, D3DX_FILTER_POINT, 0)) &&
        SUCCEEDED(texel->GetLevelDesc(0, &desc)) && desc.Format == D3DFMT_A8R8G8B8 &&
        SUCCEEDED(texel->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
      const ColourF c = SkyColourFromTexel(*static_cast<const uint32_t*>(locked.pBits));
      colour[0] = c.r;
      colour[1] = c.g;
      colour[2] = c.b;
      colour[3] = c.a;
      texel->UnlockRect(0);
      read = true;
    }
    // Both the surface and the 1x1 texture are released whether or not the read worked.
    target->Release();
  }
  texel->Release();
  return read;
}

void ViewerApp::LoadSky(uint8_t number) {
#if !TARVEX_SKY_BOX
  (void)number;
#else
  // The sky uses the last six materials, so a model with fewer than six has no sky slots and
  // nothing is loaded.
  if (!currentModel || !diffuseTextures || currentModel->materialCount < 6) return;
  MaterialSlot* sky = currentModel->materials + (currentModel->materialCount - 6);
  gfx::Texture** slots = diffuseTextures + (currentModel->materialCount - 6);
  for (int k = 0; k < 6; ++k) {
    // The old sky textures are released first; from here each slot is null until a new texture is
    // stored.
    if (slots[k]) slots[k]->Release();
    slots[k] = nullptr;
  }

  // Each number is tried once, round the cycle from the requested one.
  const SkySearch search = FindSkyFile(textureRoots, number);
  // Without a find, skyIndex keeps the requested number.
  skyIndex = search.found ? search.number : number;
  D3DXIMAGE_INFO info;
  if (search.found && SUCCEEDED(D3DXGetImageInfoFromFileA(texturePath, &info))) {
    uint32_t width = info.Width, height = info.Height;
    // FitTextureSize limits both sides to maxTextureSize; the cube texture takes only the fitted
    // width as its edge.
    FitTextureSize(maxTextureSize, &width, &height);
    if (SUCCEEDED(D3DXCreateCubeTextureFromFileExA(device, texturePath, width, 1, 0,
                                                   static_cast<D3DFORMAT>(viewSettings.textureFormat),
                                                   D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_NONE, 0, nullptr,
                                                   nullptr, &skyCubeTexture))) {
      for (int k = 0; k < 6; ++k) {
        gfx::Surface* face = nullptr;
        // Cleared first, so a face whose surface or texture cannot be made stays marked as not
        // loaded.
        sky[k].textureLoaded = 0;
        if (FAILED(skyCubeTexture->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(k), 0, &face))) continue;
        // Face 3 sets the sky colour; if the read fails, skyColour keeps its previous value.
        if (k == 3) ReadSkyColour(device, face, skyColour);
        gfx::Texture* texture = nullptr;
        if (SUCCEEDED(D3DXCreateTexture(device, width, height, 1, 0, static_cast<D3DFORMAT>(viewSettings.textureFormat),
                                        D3DPOOL_MANAGED, &texture))) {
          gfx::Surface* level = nullptr;
          if (SUCCEEDED(texture->GetSurfaceLevel(0, &level))) {
            D3DXLoadSurfaceFromSurface(level, nullptr, nullptr, face, nullptr, nullptr, D3DX_FILTER_POINT, 0);
            level->Release();
          }
          // The slot keeps the new texture even when the copy from the face failed.
          slots[k] = texture;
          sky[k].textureLoaded = 1;
        }
        face->Release();
      }
      // The cube texture only feeds the six copies and is released once they are made.
      skyCubeTexture->Release();
      skyCubeTexture = nullptr;
      return;
    }
    // A failed cube load falls through to the fallback colour and files below.
    skyCubeTexture = nullptr;
  }

  // No readable cube map: the fixed colour and the sky materials' own files.
  skyColour[0] = FallbackSkyColour.r;
  skyColour[1] = FallbackSkyColour.g;
  skyColour[2] = FallbackSkyColour.b;
  skyColour[3] = FallbackSkyColour.a;
  for (uint32_t k = 0; k < 6; ++k) {
    char name[16];
    SkyMaterialName(k, name);
    gfx::Texture* texture = nullptr;
    // texture stays null when no file is found and is reset to null when loading the found file
    // fails, so textureLoaded tracks the slot exactly.
    if (FindTextureFile(textureRoots, name) &&
        FAILED(D3DXCreateTextureFromFileExA(device, texturePath, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                            static_cast<D3DFORMAT>(viewSettings.textureFormat), D3DPOOL_MANAGED,
                                            D3DX_FILTER_POINT, D3DX_FILTER_NONE, 0, nullptr, nullptr, &texture))) {
      texture = nullptr;
    }
    slots[k] = texture;
    sky[k].textureLoaded = texture ? 1 : 0;
  }
#endif
}

void ViewerApp::CreateSkyBox(float x, float y, float z, float width, float halfHeight, float depth) {
  // On failure the buffer pointer is nulled, which makes DrawSkyBox draw nothing; a failed lock
  // leaves the buffer unfilled.
  if (FAILED(gfx::CreateVertexBuffer(device, SkyVertexCount * sizeof(SkyVertex), D3DUSAGE_WRITEONLY, SkyVertexFormat,
                                     D3DPOOL_MANAGED, &skyVertexBuffer))) {
    skyVertexBuffer = nullptr;
    return;
  }
  SkyVertex vertices[SkyVertexCount];
  BuildSkyBoxVertices(x, y, z, width, halfHeight, depth, vertices);
  void* data = nullptr;
  if (SUCCEEDED(gfx::LockBuffer(skyVertexBuffer, 0, 0, &data, 0))) {
    std::memcpy(data, vertices, sizeof vertices);
    skyVertexBuffer->Unlock();
  }
}

void ViewerApp::DrawSkyBox() {
  if (!skyVertexBuffer) return;
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  gfx::SetSamplerState(device, 0, gfx::SamplerState::AddressU, D3DTADDRESS_CLAMP);
  gfx::SetSamplerState(device, 0, gfx::SamplerState::AddressV, D3DTADDRESS_CLAMP);
  gfx::SetVertexFormat(device, SkyVertexFormat);
  gfx::SetStreamSource(device, 0, skyVertexBuffer, sizeof(SkyVertex));
  // Slots are used only when the model has at least six materials; otherwise every quad is drawn
  // untextured.
  gfx::Texture* const* slots =
      diffuseTextures && currentModel && currentModel->materialCount >= 6
          ? diffuseTextures + (currentModel->materialCount - 6)
          : nullptr;
  // Quad q is a two-triangle strip of vertices 4q to 4q+3.
  for (uint32_t q = 0; q < SkyQuadCount; ++q) {
    device->SetTexture(0, slots ? slots[SkyQuadSlot(q)] : nullptr);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4 * q, 2);
  }
  device->SetTexture(0, nullptr);
}
