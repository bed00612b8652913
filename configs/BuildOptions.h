// The compile-time options of one viewer configuration, as named constants.
// Code tests these with `if constexpr`; the preprocessor only where a type or
// call exists in one graphics generation alone.
#pragma once

#include "ModelOptions.h"

#if !defined(TARVEX_GRAPHICS_API) || !defined(TARVEX_EFFECT_SHADING) || !defined(TARVEX_LAYER_SET) || \
    !defined(TARVEX_FOLDER_BROWSING) || !defined(TARVEX_GROUND_GRID) || !defined(TARVEX_PER_MESH_BUFFERS) || \
    !defined(TARVEX_TORCH_LIT_LAYERS) || !defined(TARVEX_SUN_FOLLOWS_CAMERA) || !defined(TARVEX_SPEED_KEYS_TO_CAMERA)
#error "the configuration's options come from configs/Configurations.cmake"
#endif

namespace options {

enum class Api { Direct3D8 = 8, Direct3D9 = 9 };
enum class Layers { None = 0, Full = 1, Bump = 2, Gloss = 3 };

inline constexpr Api GraphicsApi = static_cast<Api>(TARVEX_GRAPHICS_API);
inline constexpr bool EffectShading = TARVEX_EFFECT_SHADING != 0;
inline constexpr Layers LayerSet = static_cast<Layers>(TARVEX_LAYER_SET);
inline constexpr bool FolderBrowsing = TARVEX_FOLDER_BROWSING != 0;
inline constexpr bool GroundGrid = TARVEX_GROUND_GRID != 0;
inline constexpr bool PerMeshBuffers = TARVEX_PER_MESH_BUFFERS != 0;
inline constexpr bool TorchLitLayers = TARVEX_TORCH_LIT_LAYERS != 0;
inline constexpr bool SunFollowsCamera = TARVEX_SUN_FOLLOWS_CAMERA != 0;
inline constexpr bool SpeedKeysToCamera = TARVEX_SPEED_KEYS_TO_CAMERA != 0;

static_assert(!(GroundGrid && MeshCulling), "grid and culling exclude each other");

inline constexpr bool IsDirect3D9 = GraphicsApi == Api::Direct3D9;

// Values that follow from the options.
inline constexpr float FarPlane = GroundGrid ? 138.6f : (LayerSet != Layers::None ? 200.0f : 350.0f);
inline constexpr bool Fog = LayerSet != Layers::None && MeshCulling;
inline constexpr bool ValidationKey = EffectShading || LayerSet != Layers::None;
inline constexpr float StartMoveSpeed = MeshCulling ? 10.0f : 1.0f;

}  // namespace options
