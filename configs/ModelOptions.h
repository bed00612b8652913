// The two build options that change the model records and the load post-processing.
#pragma once

#if !defined(TARVEX_MESH_CULLING) || !defined(TARVEX_SKY_BOX)
#error "TARVEX_MESH_CULLING and TARVEX_SKY_BOX come from configs/Configurations.cmake"
#endif

namespace options {
inline constexpr bool MeshCulling = TARVEX_MESH_CULLING != 0;
inline constexpr bool SkyBox = TARVEX_SKY_BOX != 0;
}  // namespace options
