/*
 * Decides which mesh parts a draw pass takes and, with culling compiled in, which parts lie near
 * the ground area ahead of the eye.
 */
#include "Culling.h"

double DistanceSqXZ(float x1, float z1, float x2, float z2) {
  const double dx = static_cast<double>(x1) - x2;
  const double dz = static_cast<double>(z1) - z2;
  return dx * dx + dz * dz;
}

// A part is blended when any of the low three flag bits is set, unless bit 3 is set and lit is 0.
bool IsBlendPass(uint8_t flags, uint8_t lit) { return (flags & 7) != 0 && (lit != 0 || (flags & 8) == 0); }

bool DrawnInPass(MeshPass pass, uint8_t flags, uint8_t litMode, uint32_t textureLoaded) {
  if (textureLoaded == 0) return false;
  return pass == MeshPass::Opaque ? !IsBlendPass(flags, 1) : IsBlendPass(flags, litMode);
}

#if TARVEX_MESH_CULLING
// Parts marked 2 keep their mark. The rest are tested as spheres against a circle of CullRadius
// centred CullRadius ahead of the eye.
void UpdateVisibility(MeshPart* meshes, uint32_t meshCount, const Float3& eye, const Float3& forward,
                      bool cullingOff) {
  const float px = eye.x + forward.x * CullRadius;
  const float pz = eye.z + forward.z * CullRadius;
  for (uint32_t k = 0; k < meshCount; ++k) {
    MeshPart& mesh = meshes[k];
    if (mesh.visibility == 2) continue;
    if (cullingOff) {
      mesh.visibility = 1;
      continue;
    }
    const double reach = static_cast<float>(mesh.sphereRadius + CullRadius);
    const double d2 = DistanceSqXZ(mesh.sphereCentre.x, mesh.sphereCentre.z, px, pz);
    mesh.visibility = d2 <= reach * reach ? 1 : 0;
  }
}
#endif
