// Per-frame decisions of the mesh passes: which pass draws a mesh, and which
// meshes the distance culling keeps.
#pragma once

#include <cstdint>

#include "Model.h"

// How far ahead of the eye the culling test point lies, and the margin added
// to each mesh's radius.
inline constexpr float CullRadius = 69.3f;

// (x1 - x2)^2 + (z1 - z2)^2, summed without rounding to single precision.
double DistanceSqXZ(float x1, float z1, float x2, float z2);

// A mesh of this MaterialFlags byte is drawn in the blended pass: any of the
// bits 1, 2, 4, and bit 8 only while lit.
bool IsBlendPass(uint8_t flags, uint8_t lit);

enum class MeshPass { Opaque, Blended };

// Whether a visible mesh of this material is drawn in the pass: its texture
// loaded, and the opaque pass taking what the blended pass (lit) would not.
bool DrawnInPass(MeshPass pass, uint8_t flags, uint8_t litMode, uint32_t textureLoaded);

// Visibility 0 means culled; without culling every mesh is drawn.
inline bool MeshShown(const MeshPart& mesh) {
#if TARVEX_MESH_CULLING
  return mesh.visibility != 0;
#else
  (void)mesh;
  return true;
#endif
}

#if TARVEX_MESH_CULLING
// Sets every mesh's visibility but those at 2: with culling on, 1 when its
// sphere reaches within CullRadius of the point CullRadius ahead of the eye
// in x-z (equality counts), else 0; with culling off, 1.
void UpdateVisibility(MeshPart* meshes, uint32_t meshCount, const Float3& eye, const Float3& forward,
                      bool cullingOff);
#endif
