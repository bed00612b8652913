// Loading helpers and the checks every loaded model must pass.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Model.h"
#include "ModelOptions.h"
#include "ParallelWork.h"
#include "TestFiles.h"

struct ModelDeleter {
  void operator()(Model* model) const {
    FreeModel(model);
    delete model;
  }
};
using ModelPtr = std::unique_ptr<Model, ModelDeleter>;

// While in scope, loads spread their work over `threads` threads however
// small the file (1: as usual).
class SpreadLoads {
 public:
  explicit SpreadLoads(unsigned threads) : threshold_(parallel_work::Threshold()) {
    if (threads > 1) {
      parallel_work::SetThreshold(0);
      parallel_work::SetThreads(threads);
    }
  }
  ~SpreadLoads() {
    parallel_work::SetThreshold(threshold_);
    parallel_work::SetThreads(0);
  }
  SpreadLoads(const SpreadLoads&) = delete;
  SpreadLoads& operator=(const SpreadLoads&) = delete;

 private:
  size_t threshold_;
};

inline ModelPtr LoadBytes(const std::vector<uint8_t>& bytes, const std::string& name = "model.ogf") {
  ScratchDir dir;
  return ModelPtr(LoadModel(dir.Write(name, bytes).string().c_str()));
}
inline ModelPtr LoadBytes(const ByteWriter& writer, const std::string& name = "model.ogf") {
  return LoadBytes(writer.Data(), name);
}

template <typename Mesh>
constexpr bool HasVisibility = requires(Mesh mesh) { mesh.visibility; };

// The byte exists only in culling builds; -1 where it does not.
template <typename Mesh>
int VisibilityOf(const Mesh& mesh) {
  if constexpr (HasVisibility<Mesh>) {
    return mesh.visibility;
  } else {
    return -1;
  }
}

constexpr uint32_t SkyMaterials = options::SkyBox ? 6 : 0;

// Materials that meshes may use: the sky materials come last and belong to no mesh.
inline uint32_t ModelMaterials(const Model& model) { return model.materialCount - SkyMaterials; }

// What the renderer relies on after a load. Reads every array end to end so
// that a count larger than its allocation shows under AddressSanitizer.
inline void ExpectDrawable(const Model& model) {
  ASSERT_GE(model.materialCount, SkyMaterials);
  uint64_t vertices = 0, indices = 0;
  for (uint32_t m = 0; m < model.meshCount; ++m) {
    SCOPED_TRACE("mesh " + std::to_string(m));
    const MeshPart& mesh = model.meshes[m];
    EXPECT_LT(mesh.materialIndex, ModelMaterials(model));
    EXPECT_EQ(mesh.surfaceName, nullptr);
    if (mesh.vertexCount) {
      ASSERT_NE(mesh.vertices, nullptr);
      ASSERT_NE(mesh.normals, nullptr);
    }
    volatile float sink = 0.0f;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) sink = sink + mesh.vertices[v].u + mesh.normals[v].x;
    if (mesh.indexCount) {
      ASSERT_NE(mesh.indices, nullptr);
    }
    for (uint32_t i = 0; i < mesh.indexCount; ++i) ASSERT_LT(mesh.indices[i], mesh.vertexCount) << "index " << i;
    if constexpr (options::MeshCulling) {
      EXPECT_TRUE(VisibilityOf(mesh) == 0 || VisibilityOf(mesh) == 2);
    }
    vertices += mesh.vertexCount;
    indices += mesh.indexCount;
  }
  EXPECT_EQ(model.totalVertices, vertices);
  EXPECT_EQ(model.totalIndices, indices);
  for (uint32_t i = 0; i < model.materialCount; ++i) {
    EXPECT_EQ(model.materials[i].textureLoaded, 0u);
    ASSERT_NE(model.materials[i].textureName, nullptr);
    ASSERT_NE(model.materials[i].shaderName, nullptr);
  }
  for (uint32_t u = 0; u < SkyMaterials; ++u) {
    const MaterialSlot& sky = model.materials[ModelMaterials(model) + u];
    EXPECT_EQ(std::string(sky.textureName), "sky\\sky" + std::to_string(u));
    EXPECT_STREQ(sky.shaderName, "default");
  }
}
