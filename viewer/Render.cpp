// The frame: camera advance, culling, the sky, the opaque and blended mesh
// passes and the overlay.
#include <cstdio>

#include "Culling.h"
#include "FixedHooks.h"
#include "Lighting.h"
#include "MaterialFlags.h"
#include "Model.h"
#include "SkyBox.h"
#include "Tangents.h"
#include "Startup.h"
#include "TextureLookup.h"
#include "ViewSettings.h"
#include "ViewerApp.h"

// Set only by BeginMaterialStates when it turns alpha testing on, so EndMaterialStates turns off
// only what the same mesh turned on; blendActive below pairs up the same way for blending.
bool alphaTestActive = false;
bool blendActive = false;

namespace {

constexpr DWORD OverlayColour = 0xFF00FFFF;
// The torch light sits this far above the eye on y, while it still points along the camera's
// viewing direction.
constexpr float TorchHeight = 0.15f;

// A factor outside the three listed cases falls back to D3DBLEND_ONE.
DWORD ToBlend(BlendFactor factor) {
  switch (factor) {
    case BlendFactor::One: return D3DBLEND_ONE;
    case BlendFactor::SrcAlpha: return D3DBLEND_SRCALPHA;
    case BlendFactor::InvSrcAlpha: return D3DBLEND_INVSRCALPHA;
  }
  return D3DBLEND_ONE;
}

}  // namespace

// Called only around a mesh draw and always followed by EndMaterialStates for the same mesh, which
// undoes the blend and alpha-test states this call switches on.
void BeginMaterialStates(uint8_t flags, gfx::Device* device) {
  const MaterialStates states = DescribeMaterialStates(flags);
  if (states.alphaTest) {
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    alphaTestActive = true;
  }
  // The alpha reference is written for every mesh, even when alpha testing stays off.
  device->SetRenderState(D3DRS_ALPHAREF, states.alphaReference);
  if (states.lightingOff) device->SetRenderState(D3DRS_LIGHTING, FALSE);
  if (states.blend) {
    device->SetRenderState(D3DRS_SRCBLEND, ToBlend(states.source));
    device->SetRenderState(D3DRS_DESTBLEND, ToBlend(states.destination));
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    blendActive = true;
  }
}

// Lighting comes back on only when lit is nonzero and the fixed-function path is drawing; under
// the effect path fixed lighting is left off.
void EndMaterialStates(uint8_t lit, gfx::Device* device) {
  if (lit && !(options::EffectShading && viewSettings.effectPathOn)) device->SetRenderState(D3DRS_LIGHTING, TRUE);
  if (blendActive) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    blendActive = false;
  }
  if (alphaTestActive) {
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    alphaTestActive = false;
  }
}

// The view transform is set after Advance so the device draws with the camera as moved this frame.
HRESULT ViewerApp::OnAdvance() {
  camera.Advance(elapsedTime);
  device->SetTransform(D3DTS_VIEW, &camera.viewMatrix);
  return 0;
}

// One pass over the meshes, for every form of the frame hook; the running
// sums place each mesh in the shared buffers.
void ViewerApp::DrawMeshPass(bool blendedPass) {
  // Returns early, drawing nothing, when the material flags or the buffers of the active buffer
  // mode are missing.
  const Model* model = currentModel;
  if (!materialFlags) return;
  if constexpr (options::PerMeshBuffers) {
    if (!meshVertexBuffers || !meshIndexBuffers) return;
  } else {
    if (!vertexBuffer || !indexBuffer) return;
  }
  const bool throughEffect = options::EffectShading && viewSettings.effectPathOn;
  // With the gloss layer on, its own blend states hold for every mesh.
  const bool materialStates = blendedPass && !(CurrentLayerSet == LayerSetKind::Gloss && layerMode != 0);
  const MeshPass pass = blendedPass ? MeshPass::Blended : MeshPass::Opaque;
  // Running sums of vertices and indices; in shared-buffer mode they are each mesh's start in the
  // concatenated buffers.
  uint32_t firstVertex = 0, firstIndex = 0;
  for (uint32_t k = 0; k < model->meshCount; ++k) {
    const MeshPart& mesh = model->meshes[k];
    const uint32_t m = mesh.materialIndex;
    const uint8_t flags = materialFlags[m];
    // A mesh is skipped when MeshShown rejects it, when DrawnInPass excludes its flags, lighting
    // mode and texture state from this pass, or, with per-mesh buffers, when either of its buffers
    // is missing.
    const bool drawn = MeshShown(mesh) && DrawnInPass(pass, flags, litMode, model->materials[m].textureLoaded) &&
                       (!options::PerMeshBuffers || (meshVertexBuffers[k] && meshIndexBuffers[k]));
    if (drawn) {
      if (materialStates) BeginMaterialStates(flags, device);
#if TARVEX_EFFECT_SHADING
      if (throughEffect) {
        // With bit 2 of techniqueSelector set, every mesh gets flatTexture instead of its
        // material's diffuse texture.
        effect->SetTexture("colorMapTexture", (techniqueSelector & 2) ? flatTexture : diffuseTextures[m]);
        effect->SetTexture("normalMapTexture", normalMaps ? normalMaps[m] : nullptr);
        effect->SetTexture("heightMapTexture", heightMaps ? heightMaps[m] : nullptr);
        // CommitChanges pushes the changed textures into the pass already begun by BeginPass.
        effect->CommitChanges();
      }
#endif
      if (!throughEffect) {
        BindLayerTextures(device, diffuseTextures ? diffuseTextures[m] : nullptr, layerMaps ? layerMaps[m] : nullptr);
      }
      if constexpr (options::PerMeshBuffers) {
        gfx::SetStreamSource(device, 0, meshVertexBuffers[k], MeshVertexStride);
        gfx::SetIndices(device, meshIndexBuffers[k], 0);
        // The triangle count is indexCount / 3 with the remainder dropped, so 8 indices draw 2
        // triangles.
        gfx::DrawIndexedPrimitive(device, D3DPT_TRIANGLELIST, 0, 0, mesh.vertexCount, 0, mesh.indexCount / 3);
      } else {
        // firstVertex is the base vertex added to the mesh's 16-bit indices, firstIndex its first
        // index; after meshes with 4 vertices and 6 indices, the next one draws from vertex 4 and
        // index 6.
        gfx::DrawIndexedPrimitive(device, D3DPT_TRIANGLELIST, static_cast<INT>(firstVertex), 0, mesh.vertexCount,
                                  firstIndex, mesh.indexCount / 3);
      }
      if (materialStates) EndMaterialStates(LightingAfterBlend(litMode, layerMode), device);
    }
    // The sums advance for every mesh, drawn or not, because the shared buffers hold all meshes;
    // advancing only for drawn meshes would shift every later mesh onto wrong data.
    firstVertex += mesh.vertexCount;
    firstIndex += mesh.indexCount;
  }
}

HRESULT ViewerApp::OnRender() {
  // The fixed hook form hands the whole frame to OnRenderFixed.
  if constexpr (hook_slots::Current.render == HookForm::Fixed) return OnRenderFixed();
  // cameraWorld's rows give the up axis, the viewing direction and the eye position.
  const D3DXVECTOR3 up(camera.cameraWorld._21, camera.cameraWorld._22, camera.cameraWorld._23);
  const D3DXVECTOR3 forward(camera.cameraWorld._31, camera.cameraWorld._32, camera.cameraWorld._33);
  const D3DXVECTOR3 eye(camera.cameraWorld._41, camera.cameraWorld._42, camera.cameraWorld._43);
  // Without a model the frame still clears to the sky colour and shows the overlay.
  const bool drawModel = options::SkyBox && currentModel;

  if constexpr (options::SkyBox) {
#if TARVEX_EFFECT_SHADING
    if (viewSettings.effectPathOn && effect && drawModel) {
      // The effect view matrix is rebuilt from the eye looking one unit along the viewing
      // direction.
      projectionCopy = camera.projMatrix;
      const D3DXVECTOR3 at = eye + forward;
      D3DXMatrixLookAtLH(&effectViewMatrix, &eye, &at, &up);
      D3DXMATRIX worldView, worldViewProjection;
      D3DXMatrixMultiply(&worldView, &worldMatrix, &effectViewMatrix);
      D3DXMatrixMultiply(&worldViewProjection, &worldView, &projectionCopy);
      effect->SetMatrix("worldViewProjectionMatrix", &worldViewProjection);
      // 12 bytes are three floats; light.dir changes only while the torch is on, whereas light.pos
      // and cameraPos follow the eye every frame.
      if (torchOn) effect->SetValue("light.dir", &forward.x, 12);
      effect->SetValue("light.pos", &eye.x, 12);
      effect->SetValue("cameraPos", &eye.x, 12);
    }
#endif
    if (drawModel) {
      torchLight.Position = D3DVECTOR{eye.x, eye.y + TorchHeight, eye.z};
      torchLight.Direction = forward;
      if (!(options::EffectShading && viewSettings.effectPathOn)) device->SetLight(1, &torchLight);
      if constexpr (options::SunFollowsCamera) {
        // In lighting mode 2 the sun shines along the camera's viewing direction.
        if (litMode == 2) {
          sunLight.Direction = torchLight.Direction;
          device->SetLight(0, &sunLight);
        }
      }
#if TARVEX_MESH_CULLING
      // Passing true for cullingOff turns mesh culling off.
      UpdateVisibility(currentModel->meshes, currentModel->meshCount, Float3{eye.x, eye.y, eye.z},
                       Float3{forward.x, forward.y, forward.z}, viewSettings.cullingOff != 0);
#endif
    }
  }

  // The clear comes first so that a failed BeginScene still leaves a cleared target; that case
  // returns without drawing the overlay.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, PackSkyColour(skyColour), 1.0f, 0);
  if (FAILED(device->BeginScene())) return 0;

  if (drawModel) {
    if (litMode) device->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DXMatrixIdentity(&worldMatrix);
    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, eye.x, eye.y, eye.z);
    // The sky transform rotates about y by the time of day, then moves the box onto the eye, so
    // the box stays centred on the viewer; at hour 3 the turn is 0.
    D3DXMatrixMultiply(&skyTranslation, &worldMatrix, &translation);
    D3DXMatrixRotationY(&skyRotation, SkyTurnRadians(timeOfDay));
    D3DXMATRIX skyTransform;
    D3DXMatrixMultiply(&skyTransform, &skyRotation, &skyTranslation);
    skyTranslation = skyTransform;
    device->SetTransform(D3DTS_WORLD, &skyTranslation);
    DrawSkyBox();
    // The identity world matrix goes back in place for the meshes.
    device->SetTransform(D3DTS_WORLD, &worldMatrix);

    // DrawSkyBox switched addressing to clamp; the meshes need wrapping again.
    gfx::SetSamplerState(device, 0, gfx::SamplerState::AddressU, D3DTADDRESS_WRAP);
    gfx::SetSamplerState(device, 0, gfx::SamplerState::AddressV, D3DTADDRESS_WRAP);
    const bool throughEffect = options::EffectShading && viewSettings.effectPathOn;
    if (!throughEffect && litMode) device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // The opaque pass culls counter-clockwise faces; the blended pass turns culling off so both
    // sides of blended meshes are drawn.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
#if TARVEX_EFFECT_SHADING
    device->SetVertexDeclaration(vertexDeclaration);
#else
    gfx::SetVertexFormat(device, PlainVertexFormat);
#endif
    // In shared-buffer mode the buffers are bound once here for all meshes.
    if constexpr (!options::PerMeshBuffers) {
      gfx::SetStreamSource(device, 0, vertexBuffer, MeshVertexStride);
      gfx::SetIndices(device, indexBuffer, 0);
    }
#if TARVEX_EFFECT_SHADING
    if (throughEffect && effect) {
      device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
      UINT passes = 0;
      if (SUCCEEDED(effect->Begin(&passes, 0))) {
        for (UINT p = 0; p < passes; ++p) {
          if (FAILED(effect->BeginPass(p))) continue;
          DrawMeshPass(false);
          device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
          DrawMeshPass(true);
          effect->EndPass();
        }
        effect->End();
      }
    }
#endif
    if (!throughEffect) {
      DrawMeshPass(false);
      device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      DrawMeshPass(true);
      // The texture is unbound after the passes.
      device->SetTexture(0, nullptr);
    }
  }

  // Drawn with or without a model.
  DrawOverlay();
  device->EndScene();
  return 0;
}

// The three overlay lines, while the overlay is switched on.
void ViewerApp::DrawOverlay() {
  // Needs both the overlay switch and a font.
  if (!showOverlay || !font) return;
  font->DrawString(2, 0, OverlayColour, frameStats, 0);
  font->DrawString(2, 20, OverlayColour, deviceStats, 0);
  // texturePath serves as the text buffer for the third line, so after a frame it holds this line
  // rather than a file path.
  std::snprintf(texturePath, sizeof texturePath, "time:%02.0f:00 gamma:%2.1f mip:%u texf:%u fov:%2.1f",
                static_cast<double>(timeOfDay), static_cast<double>(viewSettings.gamma), viewSettings.mipmapsOn,
                viewSettings.filterMode, static_cast<double>(fieldOfViewDegrees));
  font->DrawString(2, 40, OverlayColour, texturePath, 0);
}
