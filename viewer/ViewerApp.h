// The viewer's application object: the shell's hooks filled with the viewer's
// device objects, camera, lights and the values the keys change.
#pragma once

#include "AppShell.h"
#include "BuildOptions.h"
#include "DisplayGamma.h"
#include "FixedGeometry.h"
#include "FlyCamera.h"
#include "KeyActions.h"
#include "MathApi.h"
#include "OrbitCamera.h"
#include "TextFont.h"

#include <type_traits>

#if TARVEX_GRAPHICS_API == 9
#include <d3dx9tex.h>
#else
#include "d3dx8/d3dx8.h"
#endif
#if TARVEX_EFFECT_SHADING
#include <d3dx9effect.h>
#endif

// The grid configurations orbit the look-at point; the others fly.
using ViewerCamera = std::conditional_t<options::GroundGrid, OrbitCamera, FlyCamera>;

class ViewerApp : public AppShell {
 public:
  ViewerApp();

  HRESULT OnDeviceCreated() override;
  HRESULT OnDeviceReset() override;
  HRESULT OnAdvance() override;
  HRESULT OnRender() override;
  HRESULT OnDeviceLost() override;
  HRESULT OnDeviceDestroyed() override;
  HRESULT OnShutdown() override;
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  // The message hook of the layered and grid configurations (viewer/fixed).
  LRESULT HandleMessageFixed(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // Pieces of the hooks above (sky configurations).
  void CreateMaterialTextures();
  void CreateMaterialMaps();
  void CreateGeometryBuffers();
  void CreateEffect();
  void LoadSky(uint8_t number);
  void CreateSkyBox(float x, float y, float z, float width, float halfHeight, float depth);
  void DrawSkyBox();
  void ApplyLighting();
  // The file named by texturePath as a texture, fitted to maxTextureSize; null on any failure.
  gfx::Texture* CreateTextureFromFoundFile(D3DFORMAT format);
  void DrawMeshPass(bool blendedPass);

  // The keys and folder browsing (Keys.cpp, Browsing.cpp).
  // Both message hooks: the camera first, the context menu answered, one key
  // action of the build's table, then the shell.
  LRESULT RouteMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void RunKeyAction(KeyAction action, HWND hwnd);
  // The configuration's lighting: the fixed-function form where there are layers.
  void RefreshLighting();
  // B and numeric * without a sky box: the next light colour preset as clear
  // (and fog) colour.
  void NextLightColour();
  // Device objects made anew through the hook slots, then the beep.
  void RebuildDeviceObjects();
  void RebuildProjection();
  void UpdateTextureLevels();
  void RaiseGamma(HWND hwnd);
  void ToggleTorch();
  void ShowValidationBox();
#if TARVEX_EFFECT_SHADING
  void SelectTechnique();
#endif
  // Replaces the model by candidate `index` of the folder of `path`; returns 0.
  int OpenModelByIndex(int32_t index, const char* path);
  DisplayGamma displayGamma;
  // The fixed-function forms of the hooks (viewer/fixed), in the slots that
  // the configuration's hook table names.
  HRESULT OnDeviceCreatedFixed();
  HRESULT OnDeviceResetFixed();
  HRESULT OnRenderFixed();
  HRESULT OnDeviceDestroyedFixed();
  HRESULT OnShutdownFixed();
  void ApplyLightingFixed();
  void CreateLayerTextures();
  void CreateGridAndAxes();
  void WriteAllLightVectors(const Float3& towardsLight);
  void DrawGridAndAxes();
  // Shared bodies of the release and reset hooks, whichever form fills the slot.
  void ReleaseDeviceObjects();
  void FreeCurrentModel();
  void RestoreDeviceStates(uint32_t filteredStages);
  void DrawOverlay();
  // Test runs set the lit mode, hour and layer mode at start (TARVEX_VIEW_STATE).
  void ApplyViewStateOverride();

  TextFont* font = nullptr;
  D3DXMATRIX worldMatrix;
#if TARVEX_EFFECT_SHADING
  D3DXMATRIX effectViewMatrix;
#endif
  D3DXMATRIX projectionCopy;
  D3DXMATRIX skyTranslation;
  D3DXMATRIX skyRotation;
  uint32_t torchOn;
  gfx::VertexBuffer* vertexBuffer;
  gfx::IndexBuffer* indexBuffer;
  gfx::Texture** diffuseTextures;  // one per material
  gfx::VertexBuffer** meshVertexBuffers = nullptr;  // PerMeshBuffers: one per mesh
  gfx::IndexBuffer** meshIndexBuffers = nullptr;
  gfx::VertexBuffer* skyVertexBuffer = nullptr;
  // Layer sets: the normal maps (full, bump) or the gloss maps (gloss), one per material.
  gfx::Texture** layerMaps = nullptr;
  gfx::VertexBuffer* axesBuffer = nullptr;  // GroundGrid
  gfx::VertexBuffer* gridBuffer = nullptr;
  // Full and bump sets: one tangent frame per triangle of the current model;
  // they follow the model, not the device.
  TriangleFrames triangleFrames;
  bool triangleFramesBuilt = false;
#if TARVEX_EFFECT_SHADING
  gfx::Texture** normalMaps;
  gfx::Texture** heightMaps;
  gfx::Texture* flatTexture;
#endif
#if TARVEX_SKY_BOX
  gfx::CubeTexture* skyCubeTexture = nullptr;
#endif
#if TARVEX_EFFECT_SHADING
  ID3DXEffect* effect = nullptr;
  IDirect3DVertexDeclaration9* vertexDeclaration = nullptr;
  D3DXHANDLE technique = nullptr;
#endif
  ViewerCamera camera;
  float moveSpeed;
  float fieldOfViewDegrees;
  uint8_t showOverlay;
  uint32_t maxTextureSize;
#if TARVEX_SKY_BOX
  uint8_t skyIndex;
#endif
  uint8_t litMode;
#if TARVEX_EFFECT_SHADING
  uint8_t techniqueSelector;
#endif
  uint8_t greyAmbient;
  float timeOfDay;  // hours
  gfx::Material material;
  gfx::Light sunLight;
  gfx::Light torchLight;
  uint8_t lightPreset;
  float skyColour[4];  // R, G, B, A
};

// The start view that the first device reset gives the camera, and the planes
// every device reset uses.
namespace view_start {
inline constexpr float Eye[3] = {0.0f, options::GroundGrid ? 5.0f : 3.0f, -10.0f};
inline constexpr float LookAt[3] = {0.0f, options::GroundGrid ? 0.0f : 2.0f, 0.0f};
// 1.0 in the sky configurations (plain diffuse path with culling), else 0.1.
inline constexpr float NearPlane =
    !options::EffectShading && options::LayerSet == options::Layers::None && !options::GroundGrid ? 1.0f : 0.1f;
inline constexpr float DegreesToRadians = 0.017453292f;
}  // namespace view_start

// The build as its keys see it.
inline constexpr KeyForm BuildKeyForm{options::ValidationKey,
                                      options::EffectShading,
                                      options::FolderBrowsing,
                                      options::MeshCulling,
                                      options::SkyBox,
                                      static_cast<LayerSetKind>(options::LayerSet),
                                      options::GroundGrid,
                                      options::SpeedKeysToCamera};
static_assert(FarPlane(BuildKeyForm) == options::FarPlane, "the keys' projection ends where the reset's does");

// One MaterialFlags byte per material of the current model, from OnDeviceCreated
// to OnDeviceDestroyed; null in between.
extern uint8_t* materialFlags;
// What BeginMaterialStates switched on, for EndMaterialStates to switch off.
extern bool alphaTestActive;
extern bool blendActive;

// The filters of `mode` on stages 0 .. stageCount-1; a mode above 7 sets nothing.
void ApplyTextureFilter(gfx::Device* device, uint32_t stageCount, uint32_t mode);
void BeginMaterialStates(uint8_t flags, gfx::Device* device);
void EndMaterialStates(uint8_t lit, gfx::Device* device);

// The clear colour of a sky colour: each component clamped to 0..1, scaled to
// 0..255 and rounded, packed as ARGB.
uint32_t PackSkyColour(const float rgba[4]);

// Rewrites every level of an A8R8G8B8 texture (level 0 alone without mip-maps)
// with the locked pitch; another format, or a level that does not lock, is left as made.
void RepackTexture(gfx::Texture* texture, uint32_t (*rule)(uint32_t));
// The textures of one material for the current layer mode (the diffuse
// texture alone without layers); an empty entry binds nothing.
void BindLayerTextures(gfx::Device* device, gfx::Texture* diffuse, gfx::Texture* layer);
// What EndMaterialStates turns back on after a blended mesh: in the full and
// bump sets (without the torch lighting the layers) only while the layers are off.
uint8_t LightingAfterBlend(uint8_t litMode, uint8_t layers);

// A 1x1 A8R8G8B8 texture holding texel; null when it cannot be made.
gfx::Texture* CreateSolidTexture(gfx::Device* device, uint32_t texel);
#if TARVEX_EFFECT_SHADING
// The effect path's flat colour map: X8R8G8B8 with a full mip chain, every
// byte of every level 127. False, and the slot left as it was, when the
// texture cannot be made or a level cannot be written.
bool CreateFlatNormalTexture(gfx::Device* device, UINT width, UINT height, gfx::Texture** slot);
#endif
// The sky colour from a cube face, reduced to one texel by the point filter;
// false, and the colour left as it was, when the face cannot be read.
bool ReadSkyColour(gfx::Device* device, gfx::Surface* face, float (&colour)[4]);
