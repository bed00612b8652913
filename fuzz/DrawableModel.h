// What the renderer relies on in every loaded model, for the fuzz targets and
// the replay of their regression inputs. Reads every array end to end, so a
// count larger than its allocation shows under AddressSanitizer.
#pragma once

#include <cstdint>

#include "Model.h"

// nullptr when the model is safe to draw; otherwise what is wrong with it.
inline const char* DrawableFault(const Model& model) {
  uint64_t vertices = 0, indices = 0;
  for (uint32_t m = 0; m < model.meshCount; ++m) {
    const MeshPart& mesh = model.meshes[m];
    if (mesh.materialIndex >= model.materialCount) return "material index out of range";
    for (uint32_t i = 0; i < mesh.indexCount; ++i) {
      if (mesh.indices[i] >= mesh.vertexCount) return "vertex index out of range";
    }
    volatile float sink = 0.0f;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) sink = sink + mesh.vertices[v].u + mesh.normals[v].z;
    vertices += mesh.vertexCount;
    indices += mesh.indexCount;
  }
  if (vertices != model.totalVertices || indices != model.totalIndices) return "totals differ from the meshes";
  for (uint32_t i = 0; i < model.materialCount; ++i) {
    if (!model.materials[i].textureName || !model.materials[i].shaderName) return "material without names";
  }
  return nullptr;
}
