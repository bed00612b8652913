/*
 * Tests the loading steps. RecogniseModel picks a file kind from the first chunk's id and size,
 * and LoadModel or LoadBytes give null or a Model. The helpers GrowArray, FindOrAddMaterial and
 * ComputeFaceNormal are checked at their edges. The PostProcessTest fixture builds meshes by hand,
 * then runs ValidateModel, which drops out-of-range triangles and meshes with no such material.
 * PostProcessModel then adds bounds and normals for chunked meshes and editor objects but keeps
 * what the other tested kinds carry, and appends the sky materials. Several tests compare results
 * with a plain per-triangle loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LoadSteps.h"
#include "ModelChecks.h"
#include "OgfWriter.h"

namespace {

TEST(Recognition, FirstIdAndSize) {
  struct Case {
    uint32_t id, size;
    Recognition outcome;
    uint32_t kind;
  };
  // Id 1 is an OGF header only with size 44 (long) or 4 (short). Sizes 0, 8 and 45 give an empty
  // result, and 64 is read as a chunked mesh. Ids 9 and 0x7777 are read whatever their size, while
  // the ids next to each known one are refused.
  const Case cases[] = {
      {1, 44, Recognition::Read, OgfLongHeader},
      {1, 4, Recognition::Read, OgfShortHeader},
      {1, 64, Recognition::Read, ChunkedMesh},  // not OGF despite the id
      {9, 0, Recognition::Read, ChunkedMesh},
      {9, 0xFFFFFFFF, Recognition::Read, ChunkedMesh},
      {0x7777, 0, Recognition::Read, EditorObject},
      {0x101, 12, Recognition::Read, RawMesh101},
      {0x102, 12, Recognition::Read, RawMesh102},
      {0x20534444, 124, Recognition::Read, DdsPicture},
      {0x5344000e, 0, Recognition::Read, DsMesh},
      {1, 0, Recognition::Empty, 0},
      {1, 8, Recognition::Empty, 0},
      {1, 45, Recognition::Empty, 0},
      {0, 44, Recognition::Refused, 0},
      {2, 44, Recognition::Refused, 0},
      {8, 44, Recognition::Refused, 0},
      {10, 0, Recognition::Refused, 0},
      {0x100, 0, Recognition::Refused, 0},
      {0x103, 0, Recognition::Refused, 0},
      {0x7776, 0, Recognition::Refused, 0},
      {0x7778, 0, Recognition::Refused, 0},
      {0x20534445, 0, Recognition::Refused, 0},
      {0xFFFFFFFF, 0, Recognition::Refused, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "id 0x" << c.id << " size 0x" << c.size);
    RecognisedFile found = RecogniseModel(c.id, c.size);
    EXPECT_EQ(found.outcome, c.outcome);
    // The kind matters only when the file is read.
    if (c.outcome == Recognition::Read) {
      EXPECT_EQ(found.kind, c.kind);
    }
  }
}

TEST(LoadModel, FilesWithoutAModel) {
  ScratchDir dir;
  EXPECT_EQ(LoadModel((dir.Path() / "missing.ogf").string().c_str()), nullptr);
  EXPECT_EQ(LoadModel(dir.Path().string().c_str()), nullptr) << "a folder";
  // Every length from 0 to 7 must give null.
  for (size_t length = 0; length < 8; ++length) {
    // A long-header start cut short of its eight bytes.
    std::vector<uint8_t> bytes = {1, 0, 0, 0, 44, 0, 0, 0};
    bytes.resize(length);
    EXPECT_EQ(LoadBytes(bytes), nullptr) << length << " bytes";
  }
  // These are the refused ids from the table above, each followed by a 44-byte body.
  for (uint32_t id : {0u, 2u, 8u, 10u, 0x100u, 0x103u, 0x7776u, 0x7778u, 0xFFFFFFFFu}) {
    ByteWriter w;
    w.U32(id).U32(44).Zeros(44);
    EXPECT_EQ(LoadBytes(w), nullptr) << "id " << id;
  }
}

TEST(LoadModel, UnknownHeaderSizeGivesModelWithoutMeshesWhateverTheName) {
  ByteWriter w;
  // Id 1 with size 8 is recognised as empty, and the result is the same whatever file name
  // LoadBytes is given.
  w.U32(1).U32(8).Zeros(8);
  for (const char* name : {"model.ogf", "model.object", "noextension", "picture.dds"}) {
    SCOPED_TRACE(name);
    ModelPtr model = LoadBytes(w, name);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->meshCount, 0u);
    // Even with no meshes, the model carries the sky materials.
    EXPECT_EQ(model->materialCount, SkyMaterials);
    ExpectDrawable(*model);
  }
}

TEST(LoadModel, SkyMaterialsFollowTheModelsOwn) {
  std::vector<ogf::Visual> visuals(3, ogf::Grid(2, 2));
  visuals[0].texture = "a";
  visuals[1].texture = "b";
  visuals[2].texture = "c";
  ModelPtr model = LoadBytes(ogf::Hierarchy(ogf::HeaderKind::Long, {}, visuals));
  ASSERT_NE(model, nullptr);
  // The model's three materials come first, then the sky materials.
  ASSERT_EQ(model->materialCount, 3 + SkyMaterials);
  EXPECT_STREQ(model->materials[2].textureName, "c");
  ExpectDrawable(*model);  // checks the six names and that no mesh uses them
}

TEST(LoadModel, TerrainAndWaterAreAlwaysDrawn) {
  struct Case {
    const char* texture;
    const char* shader;
    bool always;
  };
  // Matching is case-sensitive. Terrain counts only in the texture and water only in the shader,
  // so "Terrain" and "Water" do not count.
  const Case cases[] = {
      {"terrain\\ground", "default", true},
      {"level\\big_terrain_01", "default", true},
      {"x", "effects\\water_river", true},
      {"x", "water", true},
      {"Terrain\\ground", "default", false},
      {"x", "Water", false},
      {"water\\lake", "default", false},  // water counts only in the shader
      {"x", "terrain", false},           // terrain counts only in the texture
      {"x", "default", false},
  };
  std::vector<ogf::Visual> visuals;
  for (const Case& c : cases) {
    visuals.push_back(ogf::Grid(2, 2));
    visuals.back().texture = c.texture;
    visuals.back().shader = c.shader;
  }
  ModelPtr model = LoadBytes(ogf::Hierarchy(ogf::HeaderKind::Long, {}, visuals));
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->meshCount, std::size(cases));
  // MeshCulling is on exactly when MeshPart has a visibility member. With it, always-drawn meshes
  // read 2 and the others 0; without it, VisibilityOf reads -1.
  static_assert(options::MeshCulling == HasVisibility<MeshPart>);
  for (uint32_t i = 0; i < model->meshCount; ++i) {
    SCOPED_TRACE(std::string(cases[i].texture) + " / " + cases[i].shader);
    if constexpr (options::MeshCulling) {
      EXPECT_EQ(VisibilityOf(model->meshes[i]), cases[i].always ? 2 : 0);
    } else {
      EXPECT_EQ(VisibilityOf(model->meshes[i]), -1);
    }
  }
}

TEST(ModelHelpers, GrowArrayKeepsElementsAndZeroesTheNewOne) {
  struct Item {
    uint64_t a;
    char* p;
  };
  Item* items = nullptr;
  // Each call makes room for count + 1 items and zeroes item count, while the earlier items keep
  // their values.
  for (uint32_t count = 0; count < 40; ++count) {
    auto* grown = static_cast<Item*>(GrowArray(items, sizeof(Item), count));
    ASSERT_NE(grown, nullptr);
    items = grown;
    EXPECT_EQ(items[count].a, 0u);
    EXPECT_EQ(items[count].p, nullptr);
    for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(items[i].a, i + 1000u);
    items[count].a = count + 1000u;
  }
  std::free(items);
  // Growing to 3 items of SIZE_MAX / 2 bytes overflows size_t, so null comes back.
  EXPECT_EQ(GrowArray(nullptr, SIZE_MAX / 2, 2), nullptr) << "a size that overflows";
}

TEST(ModelHelpers, FindOrAddMaterialMatchesBothNamesExactly) {
  Model model;
  ClearModel(&model);
  char texture[] = "wood";
  EXPECT_EQ(FindOrAddMaterial(&model, texture, "default"), 0u);
  texture[0] = 'g';  // the material keeps its own copy
  EXPECT_STREQ(model.materials[0].textureName, "wood");
  EXPECT_EQ(FindOrAddMaterial(&model, "wood", "default"), 0u);
  // Names that differ only in case still make a new material.
  EXPECT_EQ(FindOrAddMaterial(&model, "Wood", "default"), 1u);
  EXPECT_EQ(FindOrAddMaterial(&model, "wood", "default2"), 2u);
  // An empty shader is a name of its own.
  EXPECT_EQ(FindOrAddMaterial(&model, "wood", ""), 3u);
  EXPECT_EQ(FindOrAddMaterial(&model, "Wood", "default"), 1u);
  EXPECT_EQ(model.materialCount, 4u);
  // A new material starts with its texture not loaded.
  EXPECT_EQ(model.materials[3].textureLoaded, 0u);
  FreeModel(&model);
  EXPECT_EQ(model.materialCount, 0u);
}

TEST(ModelHelpers, FaceNormal) {
  struct Case {
    const char* what;
    Float3 p0, p1, p2, expected;
  };
  // The expected values are the cross product of p1 - p0 and p2 - p0, scaled to length 1. For
  // example, (1,0,0) x (0,1,1) = (0,-1,1), which becomes (0,-0.7071,0.7071). Coincident,
  // collinear, NaN and infinite input give (0,1,0).
  const Case cases[] = {
      {"x then z turns to -y", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {"z then x turns to +y", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"scaled and moved", {5, 5, 5}, {5, 25, 5}, {5, 5, 25}, {1, 0, 0}},
      {"slanted", {0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, -0.70710678f, 0.70710678f}},
      {"coincident points", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {0, 1, 0}},
      {"collinear points", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 1, 0}},
      {"not a number", {NAN, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {"infinite", {INFINITY, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Float3 n = ComputeFaceNormal(c.p0, c.p1, c.p2);
    EXPECT_NEAR(n.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(n.y, c.expected.y, 1e-6f);
    EXPECT_NEAR(n.z, c.expected.z, 1e-6f);
  }
}

// Builds meshes by hand, the way a reader would leave them.
class PostProcessTest : public testing::Test {
 protected:
  void SetUp() override { ClearModel(&model); }
  void TearDown() override { FreeModel(&model); }

  MeshPart& AddMesh(const std::vector<Float3>& positions, const std::vector<uint16_t>& indices,
                    uint32_t materialIndex = 0) {
    // GrowArray zeroes the new MeshPart, so every field not set below stays zero or null.
    model.meshes = static_cast<MeshPart*>(GrowArray(model.meshes, sizeof(MeshPart), model.meshCount));
    MeshPart& mesh = model.meshes[model.meshCount++];
    mesh.vertexCount = static_cast<uint32_t>(positions.size());
    if (!positions.empty()) {
      // calloc starts the normals at zero.
      mesh.vertices = static_cast<MeshVertex*>(std::calloc(positions.size(), sizeof(MeshVertex)));
      mesh.normals = static_cast<Float3*>(std::calloc(positions.size(), sizeof(Float3)));
      for (size_t i = 0; i < positions.size(); ++i) mesh.vertices[i].position = positions[i];
    }
    mesh.indexCount = static_cast<uint32_t>(indices.size());
    if (!indices.empty()) {
      mesh.indices = static_cast<uint16_t*>(std::malloc(indices.size() * sizeof(uint16_t)));
      std::memcpy(mesh.indices, indices.data(), indices.size() * sizeof(uint16_t));
    }
    mesh.materialIndex = materialIndex;
    return mesh;
  }

  static std::vector<uint16_t> Indices(const MeshPart& mesh) {
    return std::vector<uint16_t>(mesh.indices, mesh.indices + mesh.indexCount);
  }

  Model model;
};

TEST_F(PostProcessTest, ValidationDropsWhatCannotBeDrawn) {
  FindOrAddMaterial(&model, "a", "b");
  const std::vector<Float3> three(3, Float3{0, 0, 0});
  // Against 3 vertices, 0, 1, 3 and 0xFFFF, 0, 1 go, while 0, 1, 2, then 2, 1, 0 and the trailing
  // 2, 2 stay.
  AddMesh(three, {0, 1, 2, 0, 1, 3, 2, 1, 0, 0xFFFF, 0, 1, 2, 2});  // bad triangles, then two more in range
  // Only material 0 exists, so this mesh is dropped.
  AddMesh(three, {0, 1, 2}, 1);                                       // no such material
  // This mesh has no vertices, so all its indices are out of range. It stays, with none left.
  AddMesh({}, {0, 0, 0});                                             // indices without vertices
  MeshPart& named = AddMesh(three, {2, 1, 0});
  // A surface name whose four bytes were never written. After validation it is null.
  named.surfaceName = static_cast<char*>(std::malloc(4));
  MeshPart& bare = AddMesh(three, {0, 1, 2});
  std::free(bare.normals);  // a reader that left normals to the post-processing
  bare.normals = nullptr;

  ASSERT_TRUE(ValidateModel(model));
  ASSERT_EQ(model.meshCount, 4u);
  EXPECT_EQ(Indices(model.meshes[0]), (std::vector<uint16_t>{0, 1, 2, 2, 1, 0, 2, 2}));
  EXPECT_EQ(model.meshes[1].indexCount, 0u) << "the mesh after the dropped one moved down";
  EXPECT_EQ(Indices(model.meshes[2]), (std::vector<uint16_t>{2, 1, 0}));
  EXPECT_EQ(model.meshes[2].surfaceName, nullptr);
  ASSERT_NE(model.meshes[3].normals, nullptr);
  EXPECT_EQ(model.meshes[3].normals[2].y, 0.0f);
}

// Against the plain per-triangle filter (a trailing one or two indices count
// as one group), on index counts around any scan width and values at and past
// the vertex count, up to 0xFFFF.
TEST_F(PostProcessTest, ValidationKeepsExactlyTheTrianglesInRange) {
  std::mt19937 random(20261213);
  const uint32_t indexCounts[] = {0, 1, 2, 3, 15, 16, 17, 47, 48, 49, 50, 300, 3001};
  for (uint32_t indexCount : indexCounts) {
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(std::to_string(indexCount) + " indices, round " + std::to_string(round));
      // Round 7 uses 0xFFFF vertices, so vertexCount plus 0 to 2, cast to u16, gives 0xFFFF, 0 or
      // 1.
      const uint32_t vertexCount = round == 7 ? 0xFFFF : 1 + random() % 300;
      std::vector<uint16_t> indices(indexCount);
      for (uint16_t& index : indices) {
        uint32_t pick = random() % 64;
        // Some rounds hold nothing out of range, so both paths run.
        if (round % 2 == 0 || pick > 3) index = static_cast<uint16_t>(random() % vertexCount);
        else if (pick == 0) index = 0xFFFF;
        else if (pick == 1) index = 0x8000;
        else index = static_cast<uint16_t>(vertexCount + random() % 3);
      }
      std::vector<uint16_t> expected;
      // The reference filter takes groups of three, and the last group may hold one or two
      // indices. A group is kept only if all its indices are in range.
      for (size_t at = 0; at < indices.size(); at += 3) {
        size_t end = std::min(at + 3, indices.size());
        if (std::all_of(indices.begin() + at, indices.begin() + end, [&](uint16_t i) { return i < vertexCount; }))
          expected.insert(expected.end(), indices.begin() + at, indices.begin() + end);
      }
      ClearModel(&model);
      FindOrAddMaterial(&model, "a", "b");
      AddMesh(std::vector<Float3>(vertexCount, Float3{0, 0, 0}), indices);
      ASSERT_TRUE(ValidateModel(model));
      ASSERT_EQ(model.meshCount, 1u);
      EXPECT_EQ(Indices(model.meshes[0]), expected);
      FreeModel(&model);
    }
  }
}

TEST_F(PostProcessTest, FlatNormalsTakeTheLastTriangleOfACube) {
  // Corner i sits at (i & 1, i >> 1 & 1, i >> 2 & 1).
  std::vector<Float3> corners;
  for (int i = 0; i < 8; ++i) corners.push_back({float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1)});
  struct Face {
    uint16_t a, b, c, d;  // two triangles a b c and a c d, wound to face `normal`
    Float3 normal;
  };
  // Listed so that the faces met last differ from corner to corner.
  const Face faces[] = {
      {0, 1, 5, 4, {0, -1, 0}}, {0, 4, 6, 2, {-1, 0, 0}}, {0, 2, 3, 1, {0, 0, -1}},
      {7, 6, 4, 5, {0, 0, 1}},  {7, 3, 2, 6, {0, 1, 0}},  {7, 5, 1, 3, {1, 0, 0}},
  };
  std::vector<uint16_t> indices;
  Float3 expected[8];
  // Faces are walked in listing order, so the last face that touches a corner sets that corner's
  // expected normal.
  for (const Face& f : faces) {
    indices.insert(indices.end(), {f.a, f.b, f.c, f.a, f.c, f.d});
    for (uint16_t corner : {f.a, f.b, f.c, f.d}) expected[corner] = f.normal;
  }
  FindOrAddMaterial(&model, "box", "default");
  AddMesh(corners, indices);
  // Flat normals and bounds are computed for the editor object kind.
  model.kind = EditorObject;
  ASSERT_TRUE(ValidateModel(model));
  ASSERT_TRUE(PostProcessModel(model));
  const MeshPart& mesh = model.meshes[0];
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE("corner " + std::to_string(i));
    EXPECT_FLOAT_EQ(mesh.normals[i].x, expected[i].x);
    EXPECT_FLOAT_EQ(mesh.normals[i].y, expected[i].y);
    EXPECT_FLOAT_EQ(mesh.normals[i].z, expected[i].z);
  }
  // The radius is half the unit cube's diagonal, √3 / 2, about 0.866, and the centre is at 0.5.
  EXPECT_FLOAT_EQ(mesh.sphereRadius, 0.5f * std::sqrt(3.0f));
  EXPECT_FLOAT_EQ(mesh.sphereCentre.y, 0.5f);
}

// Against the plain per-triangle loop, bit for bit, on meshes with shared
// corners, degenerate, tiny, huge and non-finite triangles, and triangle
// counts around any block size.
TEST_F(PostProcessTest, FlatNormalsMatchThePlainLoopBitForBit) {
  std::mt19937 random(20240611);
  // Coordinates are drawn to hit zeros of both signs, repeated small integers, overflowing and
  // underflowing squares, NaN, infinity and ordinary values.
  auto coordinate = [&]() -> float {
    switch (random() % 16) {
      case 0: return 0.0f;
      case 1: return -0.0f;
      case 2: return static_cast<float>(random() % 3);  // collinear and coincident points
      // 1e30 squared is 1e60, past the float maximum of about 3.4e38, so it becomes infinity.
      case 3: return 1e30f * static_cast<float>(random() % 7);  // squares overflow
      // 1e-30 squared is 1e-60, below the smallest float subnormal, so it becomes 0.
      case 4: return 1e-30f * static_cast<float>(random() % 7);  // squares underflow
      case 5: return random() % 8 == 0 ? NAN : INFINITY;
      // An integer between -1e6 and 1e6, scaled by 2^0 down to 2^-23.
      default: return std::ldexp(static_cast<float>(random() % 2000001) - 1000000.0f, -static_cast<int>(random() % 24));
    }
  };
  const uint32_t triangleCounts[] = {0, 1, 3, 4, 5, 255, 256, 257, 511, 700, 1031};
  for (uint32_t triangles : triangleCounts) {
    SCOPED_TRACE(triangles);
    // Between 1 and triangles + 5 vertices, so most vertices are shared by several triangles.
    uint32_t vertexCount = 1 + random() % (triangles + 5);
    std::vector<Float3> positions(vertexCount);
    for (Float3& p : positions) p = {coordinate(), coordinate(), coordinate()};
    std::vector<uint16_t> indices(3 * size_t{triangles});
    for (uint16_t& index : indices) index = static_cast<uint16_t>(random() % vertexCount);

    ClearModel(&model);
    MeshPart& mesh = AddMesh(positions, indices);
    std::vector<Float3> expected(vertexCount, Float3{0, 0, 0});
    // Later triangles overwrite earlier ones, so each vertex takes the normal of the last triangle
    // that uses it.
    for (size_t at = 0; at + 3 <= indices.size(); at += 3) {
      Float3 n = ComputeFaceNormal(positions[indices[at]], positions[indices[at + 1]], positions[indices[at + 2]]);
      expected[indices[at + 2]] = n;
      expected[indices[at + 1]] = n;
      expected[indices[at]] = n;
    }
    ComputeFlatNormals(mesh);
    // memcmp compares bits, so signed zeros and NaN patterns must match as well.
    EXPECT_EQ(std::memcmp(mesh.normals, expected.data(), vertexCount * sizeof(Float3)), 0);
    FreeModel(&model);
  }
}

TEST_F(PostProcessTest, BoundsAndNormalsOnlyForKindsThatCarryNone) {
  const uint32_t kinds[] = {OgfLongHeader, OgfShortHeader, ChunkedMesh, EditorObject, RawMesh101, DsMesh};
  for (uint32_t kind : kinds) {
    SCOPED_TRACE(kind);
    FreeModel(&model);
    ClearModel(&model);
    model.kind = kind;
    FindOrAddMaterial(&model, "t", "s");
    // Set to 1 here, and expected to be 0 again after post-processing.
    model.materials[0].textureLoaded = 1;
    MeshPart& mesh = AddMesh({{-1, 2, 3}, {4, -5, 6}, {0, 0, -7}}, {0, 1, 2});
    // The bounds as a reader would leave them. They stay for the kinds whose bounds are not
    // computed.
    mesh.boundsMax = {9, 9, 9};
    // An empty mesh, which must get zero bounds when bounds are computed.
    AddMesh({}, {});
    ASSERT_TRUE(ValidateModel(model));
    ASSERT_TRUE(PostProcessModel(model));
    const MeshPart& first = model.meshes[0];
    bool computed = kind == ChunkedMesh || kind == EditorObject;
    if (computed) {
      EXPECT_FLOAT_EQ(first.boundsMin.x, -1);
      EXPECT_FLOAT_EQ(first.boundsMin.y, -5);
      EXPECT_FLOAT_EQ(first.boundsMin.z, -7);
      EXPECT_FLOAT_EQ(first.boundsMax.x, 4);
      EXPECT_FLOAT_EQ(first.boundsMax.y, 2);
      EXPECT_FLOAT_EQ(first.boundsMax.z, 6);
      EXPECT_FLOAT_EQ(first.sphereCentre.z, -0.5f);
      // The extent from min to max is (5, 7, 13), so the radius is half its length. The centre z
      // is (-7 + 6) / 2 = -0.5.
      EXPECT_FLOAT_EQ(first.sphereRadius, 0.5f * std::sqrt(25.0f + 49.0f + 169.0f));
      EXPECT_NEAR(std::hypot(first.normals[0].x, first.normals[0].y, first.normals[0].z), 1.0f, 1e-6f);
      EXPECT_FLOAT_EQ(model.meshes[1].sphereRadius, 0.0f) << "no vertices, zero bounds";
    } else {
      EXPECT_FLOAT_EQ(first.boundsMax.x, 9) << "the reader's bounds stay";
      EXPECT_EQ(first.normals[0].x, 0.0f);
      EXPECT_EQ(first.normals[0].y, 0.0f);
    }
    // The totals count both meshes: 3 + 0 vertices and 3 + 0 indices.
    EXPECT_EQ(model.totalVertices, 3u);
    EXPECT_EQ(model.totalIndices, 3u);
    EXPECT_EQ(model.materials[0].textureLoaded, 0u);
    EXPECT_EQ(model.materialCount, 1 + SkyMaterials);
  }
}

}  // namespace
