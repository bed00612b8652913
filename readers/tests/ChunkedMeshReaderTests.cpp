/*
 * Tests ReadChunkedMesh, building every input with the chunked writer helpers and checking the
 * result either straight from the reader (ReadOnly) or after the full load (LoadBytes, Load). The
 * cases cover bit-exact scaling of packed vertices, files mixing full and packed children, the
 * triangle-count rule taken from the u32 before the indices, the two chunk layouts, name lists
 * that chain further files, the limit on composed paths, and files cut short. Tests that follow
 * name lists write real files into a ScratchDir and load them by a path whose last separator is a
 * backslash.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ChunkedMeshWriter.h"
#include "ModelChecks.h"
#include "Readers.h"

namespace {

using chunked::Mesh;

// Three vertices in the y = 0 plane, shifted along x by x, so Triangle("a", 5) spans x from 5 to
// 6; that span is what the bounds checks below expect.
Mesh Triangle(const std::string& texture, float x = 0.0f) {
  Mesh mesh;
  mesh.texture = texture;
  mesh.vertices = {{{x, 0, 0}, 0, 0}, {{x, 0, 1}, 0, 1}, {{x + 1, 0, 0}, 1, 0}};
  mesh.indices = {0, 1, 2};
  return mesh;
}

// The reader alone, before the load validates its meshes.
ModelPtr ReadOnly(const ByteWriter& file, bool& ok) {
  // The model is cleared before the reader fills it, as LoadModel does, and the reader's result
  // comes back through ok so a test can still inspect what was read after a failure.
  ModelPtr model(new Model);
  ClearModel(model.get());
  ok = ReadChunkedMesh(ByteCursor(file.Data().data(), file.Size()), "model.mesh", *model);
  return model;
}

// A first file in <dir>/dynamic/, named with the backslash the lists rely on.
std::string FirstPath(const ScratchDir& dir, const std::string& name) {
  // For example "<dir>/dynamic\first.mesh"; the files themselves are written under
  // "<dir>/dynamic/", so only the separator before the name differs.
  return dir.Path().string() + "/dynamic\\" + name;
}

ModelPtr Load(const std::string& path) { return ModelPtr(LoadModel(path.c_str())); }

// Every field at the ends of its range and at random, against the plain
// product of each value and its scale, bit for bit.
TEST(ChunkedMesh, PackedVerticesMatchThePlainProductBitForBit) {
  // A fixed seed makes the random fields the same on every run, so a failure can be repeated.
  std::mt19937 random(20261213);
  // The edges are the int16 limits, the two scales 2720 and 2048 with their negatives, and the
  // values around zero.
  const int16_t edges[] = {INT16_MIN, INT16_MIN + 1, -2720, -2048, -1, 0, 1, 2048, 2720, INT16_MAX};
  auto value = [&]() -> int16_t {
    // About one value in four comes from the edges; the rest are any 16-bit pattern read as int16.
    return random() % 4 == 0 ? edges[random() % std::size(edges)] : static_cast<int16_t>(random() & 0xFFFF);
  };
  Mesh packed;
  // Only indices 0..2 are used, but the reader alone keeps all 1001 vertices, as the vertexCount
  // check relies on.
  packed.packed.resize(1001);
  for (auto& vertex : packed.packed) vertex = {{value(), value(), value()}, value(), value()};
  packed.indices = {0, 1, 2};
  bool ok = false;
  ModelPtr model = ReadOnly(chunked::ChildrenFile({packed}), ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(model->meshCount, 1u);
  const MeshPart& mesh = model->meshes[0];
  ASSERT_EQ(mesh.vertexCount, packed.packed.size());
  std::vector<MeshVertex> expected;
  for (const auto& vertex : packed.packed) {
    // The expected value is a multiplication by the reciprocal. A reader that divided by 2720
    // instead could differ in the last bit and fail the memcmp below.
    expected.push_back({{static_cast<float>(vertex.position[0]) * (1.0f / 2720.0f),
                         static_cast<float>(vertex.position[1]) * (1.0f / 2720.0f),
                         static_cast<float>(vertex.position[2]) * (1.0f / 2720.0f)},
                        static_cast<float>(vertex.u) * (1.0f / 2048.0f),
                        static_cast<float>(vertex.v) * (1.0f / 2048.0f)});
  }
  // The memcmp compares raw bytes, so even a one-bit rounding difference or a flipped sign of zero
  // fails the test.
  EXPECT_EQ(std::memcmp(mesh.vertices, expected.data(), expected.size() * sizeof(MeshVertex)), 0);
}

TEST(ChunkedMesh, ChildrenWithFullAndPackedVertices) {
  Mesh packed;
  packed.texture = "terrain_grass";
  // Worked through the scales: 2720/2720 = 1 and -2720/2720 = -1 for x and z, -2048/2048 = -1 and
  // 2048/2048 = 1 for u and v; 1360/2720 = 0.5 and 1024/2048 = 0.5.
  packed.packed = {{{2720, 0, -2720}, -2048, 2048}, {{0, 1360, 0}, 1024, 0}, {{0, 0, 2720}, 0, 0}};
  packed.indices = {0, 1, 2};
  ModelPtr model = LoadBytes(chunked::ChildrenFile({Triangle("a"), packed, Triangle("a", 5)}), "first.mesh");
  ASSERT_TRUE(model);
  ExpectDrawable(*model);
  EXPECT_EQ(model->kind, ChunkedMesh);
  ASSERT_EQ(model->meshCount, 3u);
  // Both Triangle("a") meshes have texture "a" and the default shader "shader", so they share one
  // material; the packed mesh adds a second.
  ASSERT_EQ(ModelMaterials(*model), 2u) << "equal texture and shader share a material";
  EXPECT_EQ(model->meshes[0].materialIndex, model->meshes[2].materialIndex);
  EXPECT_STREQ(model->materials[model->meshes[1].materialIndex].textureName, "terrain_grass");
  EXPECT_STREQ(model->materials[model->meshes[1].materialIndex].shaderName, "shader");

  const MeshPart& p = model->meshes[1];
  ASSERT_EQ(p.vertexCount, 3u);
  EXPECT_FLOAT_EQ(p.vertices[0].position.x, 1.0f);
  EXPECT_FLOAT_EQ(p.vertices[0].position.z, -1.0f);
  EXPECT_FLOAT_EQ(p.vertices[0].u, -1.0f);
  EXPECT_FLOAT_EQ(p.vertices[0].v, 1.0f);
  EXPECT_FLOAT_EQ(p.vertices[1].position.y, 0.5f);
  EXPECT_FLOAT_EQ(p.vertices[1].u, 0.5f);
  // This check is compiled only when the MeshCulling option is on.
  if constexpr (options::MeshCulling) {
    EXPECT_EQ(VisibilityOf(p), 2);
  }

  // Bounds and flat normals come from the load's post-processing.
  const MeshPart& m = model->meshes[2];
  EXPECT_FLOAT_EQ(m.boundsMin.x, 5.0f);
  EXPECT_FLOAT_EQ(m.boundsMax.x, 6.0f);
  EXPECT_FLOAT_EQ(m.vertices[2].u, 1.0f);
  // All three vertices lie at y = 0, so each flat normal points along ±y.
  for (uint32_t v = 0; v < 3; ++v) EXPECT_FLOAT_EQ(std::abs(m.normals[v].y), 1.0f);
}

// Through LoadModel: the count as the rule gives it, with a trailing one or
// two indices kept when they are in range.
TEST(ChunkedMesh, TriangleCountRule) {
  using Indices = std::vector<uint16_t>;
  struct Case {
    const char* what;
    uint32_t firstValue;
    Indices indices;
    Indices expected;
  };
  // Worked through: with firstValue 7 the upper half is 0, so all indices are read, (4 + 2·10 −
  // 4)/2 = 10. With 0x00010005 the count is 3 × 5 = 15 of the 30 indices, but only 6 when the
  // chunk holds just 6. With 0xFFFF0000 it is 3 × 0 = 0. With firstValue 0 the index 3 is out of
  // range for 3 vertices, so the group holding it goes.
  const Case cases[] = {
      {"all (size - 4) / 2 indices", 7, Indices(10, 1), Indices(10, 1)},
      {"upper half set: 3 x lower half", 0x00010005, Indices(30, 1), Indices(15, 1)},
      {"never past the indices the chunk holds", 0x00010005, Indices(6, 1), Indices(6, 1)},
      {"no triangles", 0xFFFF0000, Indices(9, 1), {}},
      {"four indices", 0, {0, 1, 2, 2}, {0, 1, 2, 2}},
      {"five indices", 0, {0, 1, 2, 2, 1}, {0, 1, 2, 2, 1}},
      {"a trailing index out of range drops its group", 0, {0, 1, 2, 2, 3}, {0, 1, 2}},
      {"a triangle out of range goes, the trailing pair stays", 0, {0, 1, 3, 2, 1}, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh mesh = Triangle("t");
    mesh.indices = c.indices;
    mesh.firstValue = c.firstValue;
    // The load validates the meshes after reading, so the trailing indices and the dropped groups
    // appear here and not in ReadOnly.
    ModelPtr model = LoadBytes(chunked::ChildrenFile({mesh}), "model.mesh");
    ASSERT_TRUE(model);
    ASSERT_EQ(model->meshCount, 1u);
    const MeshPart& m = model->meshes[0];
    EXPECT_EQ(Indices(m.indices, m.indices + m.indexCount), c.expected);
    ExpectDrawable(*model);
  }
}

TEST(ChunkedMesh, FileStructure) {
  // Children 0, 1, 3: the third ends the file.
  ByteWriter gap;
  gap.BeginChunk(9);
  // There is no child 2, so child 3 is not read and only two meshes result.
  for (uint32_t child : {0u, 1u, 3u}) {
    gap.BeginChunk(child);
    chunked::WriteMesh(gap, Triangle("c" + std::to_string(child)));
    gap.EndChunk();
  }
  gap.EndChunk();
  ModelPtr model = LoadBytes(gap, "gap.mesh");
  ASSERT_TRUE(model);
  EXPECT_EQ(model->meshCount, 2u);

  // Header id 1 size 64, then a skipped-header chunk 15 whose payload holds
  // top-level mesh chunks; mesh data before any texture belongs to no mesh.
  ByteWriter single;
  single.BeginChunk(1).Zeros(64).EndChunk();
  chunked::WriteIndices(single, {0, 0, 0});
  // The first 16 bytes of chunk 15 are a header that is skipped; the mesh chunks in the rest of
  // its payload are read as top-level ones.
  single.BeginChunk(15).Zeros(16);
  chunked::WriteMesh(single, Triangle("inner"));
  single.EndChunk();
  chunked::WriteMesh(single, Triangle("outer"));
  model = LoadBytes(single, "single.mesh");
  ASSERT_TRUE(model);
  ExpectDrawable(*model);
  ASSERT_EQ(model->meshCount, 2u);
  EXPECT_STREQ(model->materials[model->meshes[0].materialIndex].textureName, "inner");
  EXPECT_EQ(model->meshes[1].indexCount, 3u);
}

TEST(ChunkedMesh, NameListChainsFiles) {
  ScratchDir dir;
  // The empty entry between the two commas is passed over, and only a and b are loaded.
  std::string list = "dynamic\\a,,dynamic\\b";
  ByteWriter first = chunked::SingleChunksFile({Triangle("first")}, &list);
  // This mesh comes after the name-list chunk and is missing from the expected textures.
  chunked::WriteMesh(first, Triangle("after the list"));
  dir.Write("dynamic/first.mesh", first);
  dir.Write("dynamic/a.mesh", chunked::ChildrenFile({Triangle("a")}));
  dir.Write("dynamic/b.mesh", chunked::ChildrenFile({Triangle("b1"), Triangle("b2")}));

  ModelPtr model = Load(FirstPath(dir, "first.mesh"));
  ASSERT_TRUE(model);
  ExpectDrawable(*model);
  std::vector<std::string> textures;
  for (uint32_t i = 0; i < model->meshCount; ++i) {
    textures.push_back(model->materials[model->meshes[i].materialIndex].textureName);
  }
  EXPECT_EQ(textures, (std::vector<std::string>{"first", "a", "b1", "b2"}));

  // A listed file with a list of its own replaces the pending names.
  std::string next = "dynamic\\c";
  // Now a.mesh lists c, which replaces the pending b, so the meshes are first, a and c.
  dir.Write("dynamic/a.mesh", chunked::SingleChunksFile({Triangle("a")}, &next));
  dir.Write("dynamic/c.mesh", chunked::ChildrenFile({Triangle("c")}));
  model = Load(FirstPath(dir, "first.mesh"));
  ASSERT_TRUE(model);
  ASSERT_EQ(model->meshCount, 3u);
  EXPECT_STREQ(model->materials[model->meshes[2].materialIndex].textureName, "c");
}

TEST(ChunkedMesh, NameListsThatCannotBeFollowed) {
  struct Case {
    const char* what;
    std::string firstList;
    std::string aList;  // empty: a.mesh holds no list
    bool loads;
  };
  // A listed file that is missing, or any cycle back to a file already opened, fails the whole
  // load. Naming the same file twice without a cycle still loads.
  const Case cases[] = {
      {"a listed file that does not exist", "dynamic\\missing", "", false},
      {"a list naming its own file", "dynamic\\first", "", false},
      {"two files naming each other", "dynamic\\a", "dynamic\\first", false},
      {"a cycle entered later", "dynamic\\a", "dynamic\\a", false},
      {"the same plain file twice", "dynamic\\a,dynamic\\a", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("dynamic/first.mesh", chunked::SingleChunksFile({Triangle("first")}, &c.firstList));
    dir.Write("dynamic/a.mesh",
              chunked::SingleChunksFile({Triangle("a")}, c.aList.empty() ? nullptr : &c.aList));
    ModelPtr model = Load(FirstPath(dir, "first.mesh"));
    EXPECT_EQ(model != nullptr, c.loads);
  }

  // Without "dynamic\" in the first path the listed files cannot be located.
  std::string list = "dynamic\\a";
  // LoadBytes uses the plain name "first.mesh", so the listed names have no directory to resolve
  // against.
  EXPECT_FALSE(LoadBytes(chunked::SingleChunksFile({Triangle("first")}, &list), "first.mesh"));
}

TEST(ChunkedMesh, ComposedPathLimit) {
  ScratchDir dir;
  std::string prefix = dir.Path().string() + "/";
  // 8 is the length of "dynamic\" and 5 the length of ".mesh"; the prefix must leave room for a
  // stem of at least one character.
  ASSERT_LT(prefix.size() + 8 + 5, 200u);
  // Names making composed paths of 259 characters (the most that fit) and 260.
  for (size_t total : {size_t{259}, size_t{260}}) {
    SCOPED_TRACE(total);
    // The stem makes prefix + "dynamic\" + stem + ".mesh" exactly total characters long, so 259
    // loads and 260 fails.
    std::string stem(total - prefix.size() - 8 - 5, 'n');
    std::string list = "dynamic\\" + stem;
    dir.Write("dynamic/first.mesh", chunked::SingleChunksFile({Triangle("first")}, &list));
    dir.Write("dynamic/" + stem + ".mesh", chunked::ChildrenFile({Triangle("far")}));
    ModelPtr model = Load(FirstPath(dir, "first.mesh"));
    EXPECT_EQ(model != nullptr, total == 259);
  }
}

TEST(ChunkedMesh, CutFilesDropTheUnfinishedMesh) {
  Mesh big = Triangle("second");
  // Forty full vertices at 32 bytes each take 1280 bytes, and the index chunk after them is small,
  // so cutting 600 bytes from the end lands inside the vertex records.
  big.vertices.resize(40, big.vertices[0]);
  ByteWriter whole = chunked::ChildrenFile({Triangle("first"), big});
  // Cut inside the second mesh's vertex records: the first mesh stays.
  std::vector<uint8_t> cut(whole.Data().begin(), whole.Data().end() - 600);
  ModelPtr model = LoadBytes(cut, "cut.mesh");
  ASSERT_TRUE(model);
  ExpectDrawable(*model);
  ASSERT_EQ(model->meshCount, 1u);
  EXPECT_STREQ(model->materials[model->meshes[0].materialIndex].textureName, "first");

  // With the only mesh cut short nothing usable is left.
  ByteWriter lone = chunked::ChildrenFile({big});
  cut.assign(lone.Data().begin(), lone.Data().end() - 600);
  // With its only mesh dropped the file yields no model, so the load fails.
  EXPECT_FALSE(LoadBytes(cut, "cut.mesh"));
}

}  // namespace
