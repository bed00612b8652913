#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "EditorObjectWriter.h"
#include "ModelChecks.h"
#include "Readers.h"

namespace {

using object::Corner;
using object::MeshGroup;
using object::Surface;

// The reader alone: indices as welded, before the load validates its meshes.
ModelPtr ReadOnly(const ByteWriter& file) {
  ModelPtr model(new Model);
  ClearModel(model.get());
  if (!ReadEditorObject(ByteCursor(file.Data().data(), file.Size()), *model)) return nullptr;
  return model;
}

const char* TextureOf(const Model& model, uint32_t mesh) {
  return model.materials[model.meshes[mesh].materialIndex].textureName;
}

TEST(EditorObject, CubeWeldsPerSideAndGetsFlatNormals) {
  std::vector<Surface> surfaces = {{"cube", "models\\model", "wood\\plank"}};
  ModelPtr model = LoadBytes(object::ObjectFile({object::Cube()}, &surfaces), "cube.object");
  ASSERT_TRUE(model);
  ExpectDrawable(*model);
  EXPECT_EQ(model->kind, EditorObject);
  ASSERT_EQ(model->meshCount, 1u);
  ASSERT_EQ(ModelMaterials(*model), 1u);
  EXPECT_STREQ(TextureOf(*model, 0), "wood\\plank");
  EXPECT_STREQ(model->materials[0].shaderName, "models\\model");
  const MeshPart& mesh = model->meshes[0];
  EXPECT_EQ(mesh.vertexCount, 24u);
  EXPECT_EQ(mesh.indexCount, 36u);
  EXPECT_FLOAT_EQ(mesh.boundsMax.y, 1.0f);
  EXPECT_FLOAT_EQ(mesh.sphereRadius, 0.5f * std::sqrt(3.0f));
  // Every vertex lies on one side only, so its normal is that side's axis.
  for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
    const Float3& n = mesh.normals[v];
    EXPECT_FLOAT_EQ(std::abs(n.x) + std::abs(n.y) + std::abs(n.z), 1.0f) << v;
  }
  // Texture coordinates follow the vmrefs: side s has u in [s, s + 1].
  for (uint32_t i = 0; i < mesh.indexCount; i += 6) {
    EXPECT_GE(mesh.vertices[mesh.indices[i]].u, float(i / 6));
    EXPECT_LE(mesh.vertices[mesh.indices[i]].u, float(i / 6 + 1));
  }
}

// The groups are read first and welded together afterwards (spread over
// threads for large files): each group's meshes must still come out as they
// would from a file holding that group alone, in file order.
TEST(EditorObject, EachGroupWeldsAsItWouldAlone) {
  MeshGroup unfinished = object::Grid(3, 3, "grid");
  unfinished.order = {object::Points, object::Faces, object::Vmrefs, object::SurfaceFaces};  // no texture coordinates
  const std::vector<MeshGroup> groups = {object::Grid(4, 3), object::Cube(), unfinished, object::Grid(7, 5),
                                         object::Cube()};
  std::vector<Surface> surfaces = {{"grid"}, {"cube"}};
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    SpreadLoads spread(threads);
    ModelPtr all = LoadBytes(object::ObjectFile(groups, &surfaces), "groups.object");
    ASSERT_TRUE(all);
    ASSERT_EQ(all->meshCount, 4u) << "the group without texture coordinates is dropped";
    uint32_t mesh = 0;
    for (const MeshGroup& group : groups) {
      if (&group == &groups[2]) continue;
      ModelPtr alone = LoadBytes(object::ObjectFile({group}, &surfaces), "alone.object");
      ASSERT_TRUE(alone);
      const MeshPart& a = all->meshes[mesh++];
      const MeshPart& b = alone->meshes[0];
      ASSERT_EQ(a.vertexCount, b.vertexCount);
      ASSERT_EQ(a.indexCount, b.indexCount);
      EXPECT_EQ(std::memcmp(a.vertices, b.vertices, a.vertexCount * sizeof(MeshVertex)), 0);
      EXPECT_EQ(std::memcmp(a.normals, b.normals, a.vertexCount * sizeof(Float3)), 0);
      EXPECT_EQ(std::memcmp(a.indices, b.indices, a.indexCount * sizeof(uint16_t)), 0);
      EXPECT_STREQ(TextureOf(*all, mesh - 1), TextureOf(*alone, 0));
    }
  }
}

TEST(EditorObject, WeldComparesBitPatterns) {
  // Two faces on the same three points; the second face's vmrefs repeat the
  // first's texture coordinates, except one that differs by the sign of zero.
  MeshGroup g;
  g.points = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  g.faces = {{Corner{0, 0}, Corner{1, 1}, Corner{2, 2}}, {Corner{0, 3}, Corner{1, 4}, Corner{2, 5}}};
  for (uint32_t r = 0; r < 6; ++r) g.vmrefs.push_back({{0, r}});
  object::TexCoordMap map;
  map.uvs = {{0.0f, 0.5f}, {1, 0}, {0, 1}, {0.0f, 0.5f}, {1, 0}, {-0.0f, 1}};
  g.maps = {map};
  g.surfaces = {{"s", {0, 1}}};
  ModelPtr model = ReadOnly(object::ObjectFile({g}, nullptr));
  ASSERT_TRUE(model);
  ASSERT_EQ(model->meshCount, 1u);
  const MeshPart& mesh = model->meshes[0];
  ASSERT_EQ(mesh.vertexCount, 4u);
  const uint16_t expected[] = {0, 1, 2, 0, 1, 3};
  ASSERT_EQ(mesh.indexCount, 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh.indices[i], expected[i]) << i;
  EXPECT_TRUE(std::signbit(mesh.vertices[3].u));
}

TEST(EditorObject, WeldStopsAt65535Vertices) {
  // 300 x 240 points with a vmref each: 72000 distinct vertices.
  const uint32_t columns = 300, rows = 240;
  MeshGroup g = object::Grid(columns, rows);
  ModelPtr model = ReadOnly(object::ObjectFile({g}, nullptr));
  ASSERT_TRUE(model);
  ASSERT_EQ(model->meshCount, 1u);
  const MeshPart& mesh = model->meshes[0];
  EXPECT_EQ(mesh.vertexCount, 65535u);

  // Independently: the position of the corner that brings the 65535th new vertex.
  std::map<uint32_t, bool> seen;
  uint32_t cut = 0;
  for (size_t f = 0; f < g.faces.size() && !cut; ++f) {
    for (int c = 0; c < 3; ++c) {
      if (seen.emplace(g.faces[f][c].vmref, true).second && seen.size() == 65535) {
        cut = static_cast<uint32_t>(3 * f + c);
        break;
      }
    }
  }
  EXPECT_EQ(mesh.indexCount, cut);
  for (uint32_t i = 0; i < mesh.indexCount; ++i) ASSERT_LT(mesh.indices[i], 65534u);
}

TEST(EditorObject, SurfacesGiveMaterials) {
  MeshGroup first = object::Cube("wall");
  first.surfaces.push_back({"floor", {0, 1}});
  first.surfaces.push_back({"roof", {2}});
  MeshGroup second = object::Cube("door");
  for (uint32_t id : {0x905u, 0x906u, 0x907u}) {
    SCOPED_TRACE(id);
    std::vector<Surface> surfaces = {
        {"floor", "default", "stone"},
        {"unused", "default", "moss"},
        {"wall", "default", "stone"},  // same texture and shader as floor
        {"door", "water", "oak"},
    };
    ModelPtr model = LoadBytes(object::ObjectFile({first, second}, &surfaces, id), "two.object");
    ASSERT_TRUE(model);
    ExpectDrawable(*model);
    ASSERT_EQ(model->meshCount, 4u);
    // Meshes in child order, then surface order within the child.
    EXPECT_EQ(model->meshes[0].indexCount, 36u);
    EXPECT_EQ(model->meshes[1].indexCount, 6u);
    EXPECT_EQ(model->meshes[2].indexCount, 3u);
    EXPECT_STREQ(TextureOf(*model, 0), "stone");
    EXPECT_EQ(model->meshes[0].materialIndex, model->meshes[1].materialIndex);
    EXPECT_STREQ(TextureOf(*model, 3), "oak");
    if constexpr (options::MeshCulling) {
      EXPECT_EQ(VisibilityOf(model->meshes[3]), 2);
    }

    // stone, moss (no mesh, still added), oak, then the fallback for "roof".
    ASSERT_EQ(ModelMaterials(*model), 4u);
    EXPECT_STREQ(model->materials[1].textureName, "moss");
    const MaterialSlot& fallback = model->materials[3];
    EXPECT_EQ(model->meshes[2].materialIndex, 3u);
    EXPECT_STREQ(fallback.textureName, "");
  }
}

TEST(EditorObject, WithoutSurfacesChunkMeshesShareTheFallback) {
  ModelPtr model = LoadBytes(object::ObjectFile({object::Cube("a"), object::Cube("b")}, nullptr), "bare.object");
  ASSERT_TRUE(model);
  ExpectDrawable(*model);
  ASSERT_EQ(model->meshCount, 2u);
  ASSERT_EQ(ModelMaterials(*model), 1u);
  EXPECT_STREQ(model->materials[0].textureName, "");
  EXPECT_EQ(model->meshes[1].materialIndex, 0u);
}

TEST(EditorObject, ChunksOutOfOrder) {
  using namespace object;
  struct Case {
    const char* what;
    std::vector<uint32_t> order;
    uint32_t meshes;
  };
  const Case cases[] = {
      {"usual order", {Box, Points, Faces, Vmrefs, SurfaceFaces, VmapsNew}, 1},
      {"old vmap form", {Points, Faces, Vmrefs, SurfaceFaces, VmapsOld}, 1},
      {"faces before points", {Faces, Points, Vmrefs, SurfaceFaces, VmapsNew}, 1},
      {"vmrefs before points", {Vmrefs, Points, Faces, SurfaceFaces, VmapsNew}, 0},
      {"vmrefs before faces", {Points, Vmrefs, Faces, SurfaceFaces, VmapsNew}, 0},
      {"face lists before vmrefs", {Points, Faces, SurfaceFaces, Vmrefs, VmapsNew}, 0},
      {"face lists twice", {Points, Faces, Vmrefs, SurfaceFaces, SurfaceFaces, VmapsNew}, 1},
      {"vmrefs twice", {Points, Faces, Vmrefs, Vmrefs, SurfaceFaces, VmapsNew}, 1},
      {"vmaps before face lists", {Points, Faces, Vmrefs, VmapsNew, SurfaceFaces, VmapsNew}, 0},
      {"no vmaps", {Points, Faces, Vmrefs, SurfaceFaces}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshGroup g = Cube();
    g.order = c.order;
    std::vector<Surface> surfaces = {{"cube"}};
    ModelPtr model = LoadBytes(ObjectFile({g}, &surfaces), "order.object");
    ASSERT_TRUE(model);
    ExpectDrawable(*model);
    ASSERT_EQ(model->meshCount, c.meshes);
    if (c.meshes) {
      EXPECT_EQ(model->meshes[0].vertexCount, 24u);
      EXPECT_EQ(model->meshes[0].indexCount, 36u);
    }
  }
}

TEST(EditorObject, TexCoordMapsAndVmrefPairs) {
  MeshGroup g;
  g.points = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  g.faces = {{Corner{0, 0}, Corner{1, 1}, Corner{2, 2}}};
  // vmref 0: map 1, index 2; vmref 1: no pair; vmref 2: two pairs, the first counts.
  g.vmrefs = {{{1, 2}}, {}, {{1, 0}, {0, 0}}};
  object::TexCoordMap weights;  // another type, its bytes skipped
  weights.type = 2;
  weights.polymap = true;
  weights.uvs.resize(5);
  object::TexCoordMap uv;
  uv.polymap = true;
  uv.uvs = {{0.25f, 0.75f}, {9, 9}, {0.5f, 0.125f}};
  g.maps = {weights, uv};
  g.surfaces = {{"s", {0}}};
  ModelPtr model = ReadOnly(object::ObjectFile({g}, nullptr));
  ASSERT_TRUE(model);
  ASSERT_EQ(model->meshCount, 1u);
  const MeshPart& mesh = model->meshes[0];
  ASSERT_EQ(mesh.vertexCount, 3u);
  EXPECT_FLOAT_EQ(mesh.vertices[0].u, 0.5f);
  EXPECT_FLOAT_EQ(mesh.vertices[0].v, 0.125f);
  EXPECT_FLOAT_EQ(mesh.vertices[1].u, 0.0f);
  EXPECT_FLOAT_EQ(mesh.vertices[2].u, 0.25f);
  EXPECT_FLOAT_EQ(mesh.vertices[1].position.x, 1.0f);
}

TEST(EditorObject, BrokenReferencesAreLeftOut) {
  MeshGroup g = object::Cube();
  g.faces[0][0].point = 1000;     // positions the vmref from no point
  g.faces[1][1].vmref = 5000;     // names no vmref: face left out
  g.surfaces[0].faces.push_back(77);  // names no face
  std::vector<Surface> surfaces = {{"cube"}};
  ModelPtr model = LoadBytes(object::ObjectFile({g}, &surfaces), "broken.object");
  ASSERT_TRUE(model);
  ExpectDrawable(*model);
  ASSERT_EQ(model->meshCount, 1u);
  EXPECT_EQ(model->meshes[0].indexCount, 33u);
}

TEST(EditorObject, NamesAreCutToTheirLimits) {
  std::string longSurface(300, 's');
  std::string longTexture(400, 't');
  MeshGroup g = object::Cube(longSurface);
  // A record whose name agrees with the mesh's in the first 258 characters.
  std::vector<Surface> surfaces = {{longSurface.substr(0, 258) + "other", "default", longTexture}};
  ModelPtr model = LoadBytes(object::ObjectFile({g}, &surfaces), "long.object");
  ASSERT_TRUE(model);
  ASSERT_EQ(model->meshCount, 1u);
  EXPECT_EQ(std::string(TextureOf(*model, 0)), longTexture.substr(0, 259));
}

TEST(EditorObject, CutFiles) {
  std::vector<Surface> surfaces = {{"cube", "default", "wood"}};
  ByteWriter file = object::ObjectFile({object::Cube(), object::Cube()}, &surfaces);
  const std::vector<uint8_t>& bytes = file.Data();
  // Inside the second child: the first mesh stays, with the fallback material.
  size_t half = bytes.size() - 200 - 500;
  ModelPtr model = LoadBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + half), "cut.object");
  ASSERT_TRUE(model);
  ExpectDrawable(*model);
  ASSERT_EQ(model->meshCount, 1u);
  EXPECT_STREQ(TextureOf(*model, 0), "");
  // Inside the first child: nothing usable.
  EXPECT_FALSE(LoadBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 300), "cut.object"));
}

}  // namespace
