// Device-free half of the geometry buffers: vertex layouts, where each mesh
// lands in the shared buffers, and the per-triangle tangent frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Model.h"

struct Float4 {
  float x, y, z, w;
};

struct TexCoord {
  float u, v;
};

// Effect path: position, uv, normal, tangent with handedness in w.
struct TangentVertex {
  Float3 position;
  float u, v;
  Float3 normal;
  Float4 tangent;
};
static_assert(sizeof(TangentVertex) == 48);

// Configurations without layers and without the effect (FVF 0x112).
struct PlainVertex {
  Float3 position;
  Float3 normal;
  float u, v;
};
static_assert(sizeof(PlainVertex) == 32);

inline constexpr uint32_t PlainVertexFormat = 0x112;

// Where one mesh sits in the shared buffers.
struct MeshRange {
  uint32_t baseVertex;
  uint32_t startIndex;
};

// The shared buffer pair: sums over the meshes themselves, not the model's
// totals, so a wrong total cannot make a buffer too small.
struct SharedBufferLayout {
  uint32_t vertexCount;
  uint32_t indexCount;
  uint32_t vertexBytes;  // vertexCount x stride
  uint32_t indexBytes;   // indexCount x 2
};

// count x elementSize as a buffer length; false when it does not fit 32 bits.
bool BufferBytes(uint32_t count, uint32_t elementSize, uint32_t* bytes);

// Fills ranges[0 .. meshCount-1] (may be null) and the layout. False when a
// sum or a byte length overflows 32 bits; then no buffer should be made.
bool PlanSharedBuffers(const MeshPart* meshes, uint32_t meshCount, uint32_t vertexStride,
                       MeshRange* ranges, SharedBufferLayout* layout);

// One mesh's vertices in buffer form; the tangent is left zero for ComputeMeshTangents.
void WriteTangentVertices(const MeshPart& mesh, TangentVertex* out);
void WritePlainVertices(const MeshPart& mesh, PlainVertex* out);
void WriteIndices(const MeshPart& mesh, uint16_t* out);

// Tangent of one triangle from its directions: (T.x, T.y, T.z, handedness).
Float4 ComputeTriangleTangent(const Float3& p0, const Float3& p1, const Float3& p2, const TexCoord& uv0,
                              const TexCoord& uv1, const TexCoord& uv2, const Float3& normal);

// Writes each complete triangle's tangent into its three corners of
// meshVertices (the mesh's own vertices, already written); a later triangle
// overwrites an earlier one. A triangle with an index outside the mesh is
// skipped. Returns the number of triangles skipped.
uint32_t ComputeMeshTangents(const MeshPart& mesh, TangentVertex* meshVertices);

// D3DX-style normalisation: components x 1/length; a zero vector stays zero.
Float3 Normalize3(const Float3& v);
Float3 Cross3(const Float3& a, const Float3& b);
float Dot3(const Float3& a, const Float3& b);
