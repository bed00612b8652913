/*
 * Prepares mesh data for the vertex and index buffers: shared-buffer sizing with 32-bit overflow
 * checks, copies of mesh vertices into tangent or plain layouts, and per-triangle tangents.
 * WriteTangentVertices writes a zero tangent, which ComputeMeshTangents then overwrites on every
 * vertex that a valid triangle uses; vertices no such triangle uses keep the zero tangent.
 */
#include "Tangents.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr uint64_t U32Max = std::numeric_limits<uint32_t>::max();

TexCoord Normalize2(TexCoord v) {
  const float length = std::sqrt(v.u * v.u + v.v * v.v);
  // A zero-length vector gives zero instead of a division by zero.
  if (length == 0.0f) return {0.0f, 0.0f};
  const float scale = 1.0f / length;
  return {v.u * scale, v.v * scale};
}

Float3 Sub(const Float3& a, const Float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

TexCoord UvOf(const MeshVertex& v) { return {v.u, v.v}; }

}  // namespace

Float3 Normalize3(const Float3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
  const float scale = 1.0f / length;
  return {v.x * scale, v.y * scale, v.z * scale};
}

Float3 Cross3(const Float3& a, const Float3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot3(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool BufferBytes(uint32_t count, uint32_t elementSize, uint32_t* bytes) {
  // The product is formed in 64 bits, so 2^30 elements of 32 bytes are caught as too large instead
  // of wrapping.
  const uint64_t total = uint64_t{count} * elementSize;
  if (total > U32Max) return false;
  *bytes = static_cast<uint32_t>(total);
  return true;
}

bool PlanSharedBuffers(const MeshPart* meshes, uint32_t meshCount, uint32_t vertexStride,
                       MeshRange* ranges, SharedBufferLayout* layout) {
  uint64_t vertices = 0, indices = 0;
  for (uint32_t k = 0; k < meshCount; ++k) {
    // Each range records where mesh k starts before its own counts are added; ranges may be null
    // when only the totals are wanted.
    if (ranges) ranges[k] = {static_cast<uint32_t>(vertices), static_cast<uint32_t>(indices)};
    vertices += meshes[k].vertexCount;
    indices += meshes[k].indexCount;
    // Checked after every mesh, so the sums are rejected before a cast could truncate them.
    if (vertices > U32Max || indices > U32Max) return false;
  }
  // The layout is written only when both byte counts fit in 32 bits.
  SharedBufferLayout result{static_cast<uint32_t>(vertices), static_cast<uint32_t>(indices), 0, 0};
  if (!BufferBytes(result.vertexCount, vertexStride, &result.vertexBytes) ||
      !BufferBytes(result.indexCount, sizeof(uint16_t), &result.indexBytes)) {
    return false;
  }
  *layout = result;
  return true;
}

void WriteTangentVertices(const MeshPart& mesh, TangentVertex* out) {
  for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
    const MeshVertex& v = mesh.vertices[i];
    out[i] = {v.position, v.u, v.v, mesh.normals[i], {0.0f, 0.0f, 0.0f, 0.0f}};
  }
}

void WritePlainVertices(const MeshPart& mesh, PlainVertex* out) {
  for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
    const MeshVertex& v = mesh.vertices[i];
    out[i] = {v.position, mesh.normals[i], v.u, v.v};
  }
}

void WriteIndices(const MeshPart& mesh, uint16_t* out) {
  // Nothing is copied when the mesh has no indices.
  if (mesh.indexCount) std::memcpy(out, mesh.indices, size_t{mesh.indexCount} * sizeof(uint16_t));
}

Float4 ComputeTriangleTangent(const Float3& p0, const Float3& p1, const Float3& p2, const TexCoord& uv0,
                              const TexCoord& uv1, const TexCoord& uv2, const Float3& normal) {
  // Edges and uv differences are normalised before solving, so the tangent depends only on their
  // directions.
  const Float3 e1 = Normalize3(Sub(p1, p0));
  const Float3 e2 = Normalize3(Sub(p2, p0));
  const TexCoord d1 = Normalize2({uv1.u - uv0.u, uv1.v - uv0.v});
  const TexCoord d2 = Normalize2({uv2.u - uv0.u, uv2.v - uv0.v});
  const float det = d1.u * d2.v - d2.u * d1.v;
  Float3 t{1.0f, 0.0f, 0.0f};
  Float3 b{0.0f, 1.0f, 0.0f};
  // A degenerate uv mapping keeps the default frame t = (1, 0, 0), b = (0, 1, 0).
  if (std::fabs(det) >= 1e-6f) {  // a NaN det takes the default frame too
    const float r = 1.0f / det;
    t = Normalize3({(e1.x * d2.v - e2.x * d1.v) * r, (e1.y * d2.v - e2.y * d1.v) * r,
                    (e1.z * d2.v - e2.z * d1.v) * r});
    b = Normalize3({(e2.x * d1.u - e1.x * d2.u) * r, (e2.y * d1.u - e1.y * d2.u) * r,
                    (e2.z * d1.u - e1.z * d2.u) * r});
  }
  // w is -1 when (normal x tangent) . bitangent is negative, marking a mirrored uv mapping, else
  // 1.
  const float w = Dot3(Cross3(normal, t), b) < 0.0f ? -1.0f : 1.0f;
  return {t.x, t.y, t.z, w};
}

uint32_t ComputeMeshTangents(const MeshPart& mesh, TangentVertex* meshVertices) {
  uint32_t skipped = 0;
  // A trailing incomplete triangle is ignored, so 7 indices give 2 triangles.
  for (uint32_t first = 0; first + 2 < mesh.indexCount; first += 3) {
    const uint16_t i0 = mesh.indices[first], i1 = mesh.indices[first + 1], i2 = mesh.indices[first + 2];
    // A triangle with an index outside the vertices is counted and left unwritten.
    if (i0 >= mesh.vertexCount || i1 >= mesh.vertexCount || i2 >= mesh.vertexCount) {
      ++skipped;
      continue;
    }
    const MeshVertex& v0 = mesh.vertices[i0];
    const MeshVertex& v1 = mesh.vertices[i1];
    const MeshVertex& v2 = mesh.vertices[i2];
    const Float4 tangent = ComputeTriangleTangent(v0.position, v1.position, v2.position, UvOf(v0), UvOf(v1),
                                                  UvOf(v2), mesh.normals[i0]);
    // A vertex shared by several triangles keeps the tangent of the last one; tangents are not
    // averaged.
    meshVertices[i0].tangent = tangent;
    meshVertices[i1].tangent = tangent;
    meshVertices[i2].tangent = tangent;
  }
  return skipped;
}
