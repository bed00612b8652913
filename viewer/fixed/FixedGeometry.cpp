/*
 * Builds the fixed-function geometry: the ground grid lines, and lit and bump vertices with each
 * uv pair written twice. It also builds one tangent frame per whole triangle of the model.
 * WriteLightVectors then turns a light direction into each triangle's frame and stores it as a
 * colour in the triangle's three corners. Frames are numbered across all meshes in order, so a
 * caller passes each mesh's firstTriangle as the running sum of the earlier meshes' indexCount /
 * 3.
 */
#include "FixedGeometry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Lighting.h"

namespace {

constexpr float GridHeight = -0.01f;
constexpr uint32_t GridColour = 0x00FFFFFFu;

float Length(const Float3& v) { return std::sqrt(Dot3(v, v)); }

void StoreColour(uint8_t* vertex, int32_t offset, uint32_t colour) {
  std::memcpy(vertex + offset, &colour, sizeof colour);
}

}  // namespace

void BuildGridVertices(LineVertex out[GridVertexCount]) {
  uint32_t n = 0;
  // A float counter, as the grid has always been laid out.
  for (float c = -20.0f; c < 21.0f; c += 1.0f) {
    out[n++] = {{c, GridHeight, -20.0f}, GridColour};
    out[n++] = {{c, GridHeight, 20.0f}, GridColour};
    out[n++] = {{-20.0f, GridHeight, c}, GridColour};
    out[n++] = {{20.0f, GridHeight, c}, GridColour};
  }
}

void WriteLitVertices(const MeshPart& mesh, LitVertex* out) {
  for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
    const MeshVertex& v = mesh.vertices[i];
    // The same uv goes to both texture coordinate sets, and both colours are white.
    out[i] = {v.position, mesh.normals[i], WhiteColour, WhiteColour, {v.u, v.v}, {v.u, v.v}};
  }
}

void WriteBumpVertices(const MeshPart& mesh, BumpVertex* out) {
  for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
    const MeshVertex& v = mesh.vertices[i];
    out[i] = {v.position, mesh.normals[i], WhiteColour, {v.u, v.v}, {v.u, v.v}};
  }
}

void TriangleFrameOf(const Float3& n, Float3* tangent, Float3* binormal) {
  // Example: n = (0, 0, 1) gives u = (0, 0, 0) and v = (-1, 0, 0), so the tangent is (-1, 0, 0). A
  // zero normal gives a zero frame.
  const Float3 u{n.y, -n.x, 0.0f};  // n x (0, 0, 1)
  const Float3 v{-n.z, 0.0f, n.x};  // n x (0, 1, 0)
  // The longer of the two keeps the tangent well defined; a tie takes v.
  *tangent = Normalize3(Length(v) >= Length(u) ? v : u);
  *binormal = Normalize3(Cross3(n, *tangent));
}

uint64_t WholeTriangleCount(const Model& model) {
  uint64_t count = 0;
  // Trailing indices that do not make a whole triangle are not counted; summing in 64 bits keeps
  // the total from overflowing.
  for (uint32_t k = 0; k < model.meshCount; ++k) count += model.meshes[k].indexCount / 3;
  return count;
}

bool BuildTriangleFrames(const Model& model, TriangleFrames* frames) {
  *frames = TriangleFrames{};
  const uint64_t count = WholeTriangleCount(model);
  // The cap keeps each array's byte size within 32 bits. A model with no triangles still allocates
  // one element.
  if (count > UINT32_MAX / sizeof(Float3)) return false;
  const size_t bytes = (count ? count : 1) * sizeof(Float3);
  TriangleFrames made;
  made.tangents = static_cast<Float3*>(std::malloc(bytes));
  made.binormals = static_cast<Float3*>(std::malloc(bytes));
  made.normals = static_cast<Float3*>(std::malloc(bytes));
  made.count = static_cast<uint32_t>(count);
  // If any allocation fails, all three are freed and frames stays empty, since it was cleared on
  // entry.
  if (!made.tangents || !made.binormals || !made.normals) {
    FreeTriangleFrames(&made);
    return false;
  }
  uint32_t j = 0;
  for (uint32_t k = 0; k < model.meshCount; ++k) {
    const MeshPart& mesh = model.meshes[k];
    for (uint32_t t = 0; t < mesh.indexCount / 3; ++t, ++j) {
      const uint16_t first = mesh.indices[3 * t];
      // The first corner's normal stands for the whole triangle. An index outside the mesh gives a
      // zero normal and so a zero frame.
      const Float3 n = first < mesh.vertexCount ? mesh.normals[first] : Float3{0.0f, 0.0f, 0.0f};
      made.normals[j] = n;
      TriangleFrameOf(n, &made.tangents[j], &made.binormals[j]);
    }
  }
  *frames = made;
  return true;
}

void FreeTriangleFrames(TriangleFrames* frames) {
  std::free(frames->tangents);
  std::free(frames->binormals);
  std::free(frames->normals);
  *frames = TriangleFrames{};
}

uint32_t WriteLightVectors(const MeshPart& mesh, const TriangleFrames& frames, uint32_t firstTriangle,
                           const Float3& towardsLight, uint8_t* vertices, const ColourFields& fields) {
  const uint32_t triangles = mesh.indexCount / 3;
  // Even when nothing is written, the full triangle count is returned so the caller's running
  // firstTriangle still advances.
  if (!vertices || !frames.tangents || !frames.binormals || !frames.normals) return triangles;
  for (uint32_t t = 0; t < triangles; ++t) {
    const uint64_t j = uint64_t{firstTriangle} + t;
    // Triangles past the built frames are left untouched.
    if (j >= frames.count) break;
    // The light in the triangle's own frame: rows T, B, N.
    const Float3 v = Normalize3({Dot3(towardsLight, frames.tangents[j]), Dot3(towardsLight, frames.binormals[j]),
                                 Dot3(towardsLight, frames.normals[j])});
    const uint16_t* corners = mesh.indices + 3 * t;
    // A triangle naming a vertex outside the mesh writes nothing.
    if (corners[0] >= mesh.vertexCount || corners[1] >= mesh.vertexCount || corners[2] >= mesh.vertexCount) continue;
    const uint32_t colour = PackVectorToColor(v);
    for (uint32_t corner = 0; corner < 3; ++corner) {
      // Each corner's bytes start at its index times the stride. The specular field is written
      // only when its offset is not negative.
      uint8_t* vertex = vertices + size_t{corners[corner]} * fields.stride;
      StoreColour(vertex, static_cast<int32_t>(fields.diffuseOffset), colour);
      if (fields.specularOffset >= 0) StoreColour(vertex, fields.specularOffset, GlossVectorColour);
    }
  }
  return triangles;
}
