/*
 * Tests three readers that build models from bytes, each loaded under a file name: raw meshes with
 * ids 0x101 and 0x102, DDS pictures shown as one quad, and .ds mesh files. Files come from the
 * rawmesh writers, and the checks cover scaled positions, reversed triangle order, texture names
 * found in trailing data or in stored paths, bounds, and which truncated or oversized inputs give
 * no model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ModelChecks.h"
#include "RawMeshWriters.h"

namespace {

using rawmesh::Bytes;

// Positions are in hundreds; after loading they come back divided by 100, as (1, 2, -0.5), (0, 0,
// 0) and (3, 0, 1).
const std::vector<rawmesh::Vertex> kTriangle = {
    {{100, 200, -50}, {0, 1, 0}, 0.25f, 0.5f},
    {{0, 0, 0}, {1, 0, 0}, 1, 0},
    {{300, 0, 100}, {0, 0, 1}, 0, 1},
};

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(RawMesh, ReadsScaledAndTurnedTriangles) {
  // The trailing data holds a texture path ending in ".dds" between other bytes; the expected name
  // drops the ".dds".
  std::vector<uint8_t> trailing = Join({{7, 8, 9, 0}, Bytes("maps\\stone.dds"), {0, 'x'}});
  for (uint32_t id : {0x101u, 0x102u}) {
    SCOPED_TRACE(id);
    ModelPtr model = LoadBytes(rawmesh::RawMesh(id, kTriangle, {{0, 1, 2}}, trailing), "rock.raw");
    ASSERT_TRUE(model);
    ExpectDrawable(*model);
    EXPECT_EQ(model->kind, id);
    ASSERT_EQ(model->meshCount, 1u);
    ASSERT_EQ(ModelMaterials(*model), 1u);
    EXPECT_STREQ(model->materials[0].textureName, "maps\\stone");
    EXPECT_STREQ(model->materials[0].shaderName, "default");
    const MeshPart& mesh = model->meshes[0];
    ASSERT_EQ(mesh.indexCount, 3u);
    // The stored triangle (0, 1, 2) comes back as (2, 1, 0), so the winding is reversed.
    EXPECT_EQ(mesh.indices[0], 2);
    EXPECT_EQ(mesh.indices[1], 1);
    EXPECT_EQ(mesh.indices[2], 0);
    EXPECT_FLOAT_EQ(mesh.vertices[0].position.x, 1.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[0].position.y, 2.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[0].position.z, -0.5f);
    EXPECT_FLOAT_EQ(mesh.vertices[0].v, 0.5f);
    EXPECT_FLOAT_EQ(mesh.normals[1].x, 1.0f) << "normals as stored";
    // Bounds for the culling, over the scaled positions.
    EXPECT_FLOAT_EQ(mesh.boundsMin.z, -0.5f);
    EXPECT_FLOAT_EQ(mesh.boundsMax.x, 3.0f);
    EXPECT_FLOAT_EQ(mesh.sphereCentre.x, 1.5f);
    // The scaled box runs from (0, 0, -0.5) to (3, 2, 1), so the centre x is 1.5 and the radius is
    // half of √(3² + 2² + 1.5²).
    EXPECT_FLOAT_EQ(mesh.sphereRadius, 0.5f * std::sqrt(9.0f + 4.0f + 2.25f));
  }
}

TEST(RawMesh, TextureNameFromTrailingData) {
  struct Case {
    const char* what;
    std::vector<uint8_t> trailing;
    std::string expected;
  };
  // The cases fit this rule: the first NUL-delimited string holding ".dds" gives the name, less
  // its last four characters and capped at 259 characters. "d.dds.old" loses ".old" and keeps
  // "d.dds", and a path that ends the file without a NUL still counts.
  const Case cases[] = {
      {"no .dds", Join({Bytes("stone.tga"), {0}}), ""},
      {"no trailing data", {}, ""},
      {"at the start", Join({Bytes("a.dds"), {0}}), "a"},
      {"without its NUL", Join({{0}, Bytes("b\\c.dds")}), "b\\c"},
      {"the first .dds counts", Join({Bytes("x.dds"), {0}, Bytes("y.dds"), {0}}), "x"},
      {"text goes on after .dds", Join({{0}, Bytes("d.dds.old"), {0}}), "d.dds"},
      {"longer than 259", Join({{0}, Bytes(std::string(300, 'n') + ".dds"), {0}}), std::string(259, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelPtr model = LoadBytes(rawmesh::RawMesh(0x101, kTriangle, {{0, 1, 2}}, c.trailing), "rock.raw");
    ASSERT_TRUE(model);
    EXPECT_EQ(std::string(model->materials[0].textureName), c.expected);
  }
}

TEST(RawMesh, BlocksPastTheEndGiveNoModel) {
  ByteWriter file = rawmesh::RawMesh(0x101, kTriangle, {{0, 1, 2}}, {});
  // Cuts at 103 and 104 bytes and one byte short of the whole file all make LoadBytes return no
  // model.
  for (size_t cut : {size_t{103}, size_t{104}, file.Size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(LoadBytes(std::vector<uint8_t>(file.Data().begin(), file.Data().begin() + cut), "rock.raw"));
  }
  // Counts far beyond the file.
  file.PatchU32(28, 0xFFFFFFFF);
  EXPECT_FALSE(LoadBytes(file, "rock.raw"));
}

TEST(DdsPicture, SquareFollowsTheAspect) {
  struct Case {
    uint32_t width, height;
    float x, y;
  };
  const Case cases[] = {{512, 256, 1.0f, 0.5f}, {256, 512, 0.5f, 1.0f}, {256, 256, 1.0f, 1.0f}, {0, 0, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    ScratchDir dir;
    // Written to a real file and loaded by path; the expected texture name is that path without
    // ".dds".
    std::string path = dir.Write("grass.dds", rawmesh::DdsPicture(c.width, c.height)).string();
    ModelPtr model(LoadModel(path.c_str()));
    ASSERT_TRUE(model);
    ExpectDrawable(*model);
    EXPECT_EQ(model->kind, DdsPicture);
    ASSERT_EQ(model->meshCount, 1u);
    EXPECT_EQ(std::string(model->materials[0].textureName), path.substr(0, path.size() - 4));
    const MeshPart& mesh = model->meshes[0];
    ASSERT_EQ(mesh.vertexCount, 4u);
    // The quad's longer side spans -1 to 1 and the shorter one is scaled by the aspect: 512 × 256
    // gives x 1 and y 0.5, and 0 × 0 gives a square.
    EXPECT_FLOAT_EQ(mesh.boundsMin.x, -c.x);
    EXPECT_FLOAT_EQ(mesh.boundsMax.y, c.y);
    EXPECT_FLOAT_EQ(mesh.vertices[2].u, 1.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[2].v, 0.0f);
    EXPECT_FLOAT_EQ(mesh.normals[3].z, -1.0f);
    const uint16_t expected[] = {0, 3, 1, 1, 3, 2};
    // Two triangles over the four corners, sharing vertices 1 and 3.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh.indices[i], expected[i]);
    EXPECT_GT(mesh.sphereRadius, 0.0f);
  }
  // Too short for the size fields.
  EXPECT_FALSE(LoadBytes(std::vector<uint8_t>{'D', 'D', 'S', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, "short.dds"));
}

TEST(DsMesh, BothLayouts) {
  for (bool version06 : {false, true}) {
    SCOPED_TRACE(version06 ? "0.6" : "older");
    rawmesh::DsMesh mesh = rawmesh::DsTriangle();
    // Three identical meshes, with 3 announced, in both the older and the 0.6 layout.
    ModelPtr model = LoadBytes(rawmesh::DsFile(version06, {mesh, mesh, mesh}, 3), "three.ds");
    ASSERT_TRUE(model);
    ExpectDrawable(*model);
    EXPECT_EQ(model->kind, DsMesh);
    ASSERT_EQ(model->meshCount, 3u);
    ASSERT_EQ(ModelMaterials(*model), 3u) << "one material per mesh, never merged";
    for (uint32_t m = 0; m < 3; ++m) {
      EXPECT_EQ(model->meshes[m].materialIndex, m);
      EXPECT_STREQ(model->materials[m].textureName, "plank");
      EXPECT_STREQ(model->materials[m].shaderName, "default");
    }
    const MeshPart& last = model->meshes[2];
    ASSERT_EQ(last.vertexCount, 3u);
    EXPECT_FLOAT_EQ(last.vertices[1].position.x, 1.0f);
    EXPECT_FLOAT_EQ(last.vertices[2].v, 1.0f);
    EXPECT_FLOAT_EQ(last.normals[0].y, 1.0f);
    // The older layout's box, or bounds computed from the positions: the same here.
    EXPECT_FLOAT_EQ(last.boundsMax.x, 1.0f);
    EXPECT_FLOAT_EQ(last.boundsMax.z, 2.0f);
    EXPECT_FLOAT_EQ(last.sphereCentre.z, 1.0f);
    // The triangle's bounds run from 0 to 1 in x, have no extent in y and run from 0 to 2 in z, so
    // the centre z is 1 and the radius is 0.5 × √(1 + 0 + 4).
    EXPECT_FLOAT_EQ(last.sphereRadius, 0.5f * std::sqrt(5.0f));
  }
}

TEST(DsMesh, TextureBaseName) {
  struct Case {
    std::string path, expected;
  };
  // The expected name is the text after the last backslash, cut at its last dot: "a.b.c" keeps
  // "a.b", and a dot in a folder name does not cut.
  const Case cases[] = {
      {"textures\\wood\\plank.dds", "plank"},
      {"plank", "plank"},
      {"a.b.c", "a.b"},
      {"dir.v2\\plank", "plank"},  // the only dot is in a folder name
      {"dir\\.hidden", ".hidden"},  // the byte after a backslash is not examined
      {"trailing\\", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ModelPtr model = LoadBytes(rawmesh::DsFile(false, {rawmesh::DsTriangle(c.path)}, 1), "one.ds");
    ASSERT_TRUE(model);
    EXPECT_EQ(std::string(model->materials[0].textureName), c.expected);
  }
}

TEST(DsMesh, RecordSearchEnds) {
  rawmesh::DsMesh mesh = rawmesh::DsTriangle();
  // Mesh count 0 reads on while records are found.
  ModelPtr model = LoadBytes(rawmesh::DsFile(true, {mesh, mesh}, 0), "zero.ds");
  ASSERT_TRUE(model);
  // With a mesh count of 0 in the file, both records are still read.
  EXPECT_EQ(model->meshCount, 2u);

  // ... but never past the 255 meshes the format can hold.
  model = LoadBytes(rawmesh::DsFile(true, std::vector<rawmesh::DsMesh>(300, mesh), 0), "many.ds");
  ASSERT_TRUE(model);
  // 300 records are written, but at most 255 meshes are read.
  EXPECT_EQ(model->meshCount, 255u);

  // More meshes announced than there are: the end of the search ends reading.
  model = LoadBytes(rawmesh::DsFile(false, {mesh, mesh}, 9), "nine.ds");
  ASSERT_TRUE(model);
  // Nine meshes announced but two present: reading ends when no further record is found, and the
  // two that exist are kept.
  EXPECT_EQ(model->meshCount, 2u);

  // Stray "note"s after the last record whose walks lead back into records
  // already read: each "note" is used once, so reading ends.
  ByteWriter odd = rawmesh::DsFile(true, {mesh}, 0);
  odd.Text("note").Zeros(3).Text("xnote");
  model = LoadBytes(odd, "odd.ds");
  ASSERT_TRUE(model);
  ExpectDrawable(*model);
  EXPECT_GE(model->meshCount, 1u);

  // A record cut short is dropped; with nothing else the file gives no model.
  ByteWriter two = rawmesh::DsFile(false, {mesh, mesh}, 2);
  // Removing the last 10 bytes cuts the second record short, so only the first mesh is kept.
  std::vector<uint8_t> cut(two.Data().begin(), two.Data().end() - 10);
  model = LoadBytes(cut, "cut.ds");
  ASSERT_TRUE(model);
  EXPECT_EQ(model->meshCount, 1u);
  ByteWriter one = rawmesh::DsFile(false, {mesh}, 1);
  // The same cut on a file with one record leaves no mesh, and LoadBytes returns no model.
  EXPECT_FALSE(LoadBytes(std::vector<uint8_t>(one.Data().begin(), one.Data().end() - 10), "cut.ds"));
}

}  // namespace
