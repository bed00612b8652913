/*
 * Tests the OGF reader by building model files in memory with the ogf writer helpers, loading them
 * through LoadBytes and checking the meshes, materials, bounds and model centre it produces.
 * ThreeVertices and Triangle give one known visual whose vertex values, box and radius the checks
 * compare against, and ExpectVertices matches a loaded MeshPart with them field by field. The
 * cases cover both header kinds, listed and unlisted vertex formats, children containers and their
 * numbering, material sharing, level-of-detail chunks and chunk ids that belong to the other kind.
 * Each loaded model is also passed to ExpectDrawable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ModelChecks.h"
#include "OgfWriter.h"

namespace {

using ogf::HeaderKind;

const char* Name(HeaderKind kind) { return kind == HeaderKind::Long ? "long header" : "short header"; }

// Distinct positions and a normal along a different axis for each vertex, so a swapped or
// misplaced field shows up; the third vertex's uv of -2 and 3.5 lies outside 0 to 1, and the
// checks expect it back unchanged.
std::vector<ogf::Vertex> ThreeVertices() {
  return {{{1, 2, 3}, {0, 1, 0}, 0.25f, 0.5f},
          {{-4, 5, -6}, {1, 0, 0}, 0.75f, 1.0f},
          {{7, -8, 9}, {0, 0, -1}, -2.0f, 3.5f}};
}

// Six indices draw the same three vertices once in each winding. The box runs from (-1,-2,-3) to
// (3,4,5), so its centre is (1,1,1) and its extents are 4, 6 and 8; the radius of 7 is written
// only by a long header.
ogf::Visual Triangle(const std::string& texture = "tex", const std::string& shader = "shader") {
  ogf::Visual v;
  v.vertices = ThreeVertices();
  v.indices = {0, 1, 2, 2, 1, 0};
  v.texture = texture;
  v.shader = shader;
  v.box = {{-1, -2, -3}, {3, 4, 5}};
  v.radius = 7.0f;
  return v;
}

void ExpectFloat3(const Float3& actual, float x, float y, float z) {
  EXPECT_FLOAT_EQ(actual.x, x);
  EXPECT_FLOAT_EQ(actual.y, y);
  EXPECT_FLOAT_EQ(actual.z, z);
}

// The count is asserted before the loop so a short mesh cannot be indexed past its end; normals
// live in mesh.normals, an array parallel to mesh.vertices.
void ExpectVertices(const MeshPart& mesh, const std::vector<ogf::Vertex>& expected) {
  ASSERT_EQ(mesh.vertexCount, expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("vertex " + std::to_string(i));
    const ogf::Vertex& e = expected[i];
    ExpectFloat3(mesh.vertices[i].position, e.position[0], e.position[1], e.position[2]);
    ExpectFloat3(mesh.normals[i], e.normal[0], e.normal[1], e.normal[2]);
    EXPECT_FLOAT_EQ(mesh.vertices[i].u, e.u);
    EXPECT_FLOAT_EQ(mesh.vertices[i].v, e.v);
  }
}

// Every pair that LayoutOf lists: formats 2, 3 and 4 are listed for the long kind only, so the
// short kind has four cases.
TEST(OgfReader, SingleVisualInEveryListedFormat) {
  struct Case {
    HeaderKind kind;
    uint32_t format;
  };
  const Case cases[] = {
      {HeaderKind::Long, 1},     {HeaderKind::Long, 0x12071980}, {HeaderKind::Long, 2},
      {HeaderKind::Long, 0x240e3300}, {HeaderKind::Long, 3},     {HeaderKind::Long, 4},
      {HeaderKind::Long, 0x112}, {HeaderKind::Short, 1},         {HeaderKind::Short, 0x12071980},
      {HeaderKind::Short, 0x240e3300}, {HeaderKind::Short, 0x112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Name(c.kind) << " format 0x" << std::hex << c.format);
    ogf::Visual visual = Triangle();
    visual.format = c.format;
    ModelPtr model = LoadBytes(ogf::SingleVisual(c.kind, visual));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->kind, c.kind == HeaderKind::Long ? OgfLongHeader : OgfShortHeader);
    ASSERT_EQ(model->meshCount, 1u);
    const MeshPart& mesh = model->meshes[0];
    ExpectVertices(mesh, visual.vertices);
    ASSERT_EQ(mesh.indexCount, 6u);
    EXPECT_EQ(mesh.indices[3], 2u);
    // The visual's own material is at index 0, followed by SkyMaterials further materials in every
    // loaded model.
    ASSERT_EQ(model->materialCount, 1 + SkyMaterials);
    EXPECT_STREQ(model->materials[0].textureName, "tex");
    EXPECT_STREQ(model->materials[0].shaderName, "shader");
    // The box centre, never the sphere centre stored in a long header.
    ExpectFloat3(mesh.boundsMin, -1, -2, -3);
    ExpectFloat3(mesh.boundsMax, 3, 4, 5);
    // Box centre ((-1+3)/2, (-2+4)/2, (-3+5)/2) = (1, 1, 1); the writer stores (-123, -456, -789)
    // as the long header's sphere centre.
    ExpectFloat3(mesh.sphereCentre, 1, 1, 1);
    ExpectFloat3(model->centre, 1, 1, 1);
    // A long header supplies the radius 7 directly; the short header has none, so the expected
    // radius is half the box diagonal, 0.5 × √(16 + 36 + 64) ≈ 5.39.
    EXPECT_FLOAT_EQ(mesh.sphereRadius, c.kind == HeaderKind::Long ? 7.0f : 0.5f * std::sqrt(16.0f + 36.0f + 64.0f));
    ExpectDrawable(*model);
  }
}

// Long formats 0x111 and 0 and short formats 2 to 4 are not in LayoutOf's list for their kind, so
// WriteVertices emits 32 filler bytes per record; the reader keeps the count of 3 but every
// position, normal and u comes back zero.
TEST(OgfReader, UnlistedFormatKeepsTheCountWithZeroedVertices) {
  struct Case {
    HeaderKind kind;
    uint32_t format;
  };
  const Case cases[] = {{HeaderKind::Long, 0x111}, {HeaderKind::Long, 0},   {HeaderKind::Short, 2},
                        {HeaderKind::Short, 3},    {HeaderKind::Short, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Name(c.kind) << " format 0x" << std::hex << c.format);
    ogf::Visual visual = Triangle();
    visual.format = c.format;
    ModelPtr model = LoadBytes(ogf::SingleVisual(c.kind, visual));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->meshCount, 1u);
    const MeshPart& mesh = model->meshes[0];
    ASSERT_EQ(mesh.vertexCount, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
      ExpectFloat3(mesh.vertices[i].position, 0, 0, 0);
      ExpectFloat3(mesh.normals[i], 0, 0, 0);
      EXPECT_EQ(mesh.vertices[i].u, 0.0f);
    }
    EXPECT_EQ(mesh.indexCount, 6u) << "chunks after the vertices are still read";
    ExpectDrawable(*model);
  }
}

// Child n gets texture "tex<n>", 3 + n vertices (resize appends copies of the first vertex) and a
// box from at to (at+2, at+4, at+6) with at = 10, 20 and 30, so every mesh has its own material
// and a distinct box.
TEST(OgfReader, HierarchyGivesOneMeshPerChild) {
  for (HeaderKind kind : {HeaderKind::Long, HeaderKind::Short}) {
    SCOPED_TRACE(Name(kind));
    std::vector<ogf::Visual> children;
    for (int n = 0; n < 3; ++n) {
      children.push_back(Triangle("tex" + std::to_string(n)));
      float at = 10.0f * (n + 1);
      children.back().box = {{at, at, at}, {at + 2, at + 4, at + 6}};
      children.back().vertices.resize(n + 3, ThreeVertices()[0]);
    }
    ModelPtr model = LoadBytes(ogf::Hierarchy(kind, {{-2, -2, -2}, {0, 0, 0}}, children));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->meshCount, 3u);
    for (uint32_t n = 0; n < 3; ++n) {
      const MeshPart& mesh = model->meshes[n];
      float at = 10.0f * (n + 1);
      EXPECT_EQ(mesh.vertexCount, n + 3);
      EXPECT_EQ(mesh.materialIndex, n);
      ExpectFloat3(mesh.boundsMin, at, at, at);
      // Box centre of child n: for n = 0, at = 10 gives ((10+12)/2, (10+14)/2, (10+16)/2) = (11,
      // 12, 13).
      ExpectFloat3(mesh.sphereCentre, at + 1, at + 2, at + 3);
    }
    // Long: the root header alone sets the centre. Short: the first bounds chunk, its x being non-zero.
    if (kind == HeaderKind::Long) {
      // Centre of the root box from (-2,-2,-2) to (0,0,0).
      ExpectFloat3(model->centre, -1, -1, -1);
    } else {
      // The short root header carries no box, so the centre comes from child 0's bounds chunk,
      // whose centre is (11, 12, 13).
      ExpectFloat3(model->centre, 11, 12, 13);
    }
    ExpectDrawable(*model);
  }
}

// A root header and then containers of children given by their numbers.
ByteWriter Containers(HeaderKind kind, const std::vector<std::vector<uint32_t>>& containers, bool nested = false) {
  ByteWriter w;
  // Root box centre (1,1,1); the checks only look at textures, so it does not affect them.
  ogf::WriteHeader(w, kind, {{0, 0, 0}, {2, 2, 2}});
  for (const auto& numbers : containers) {
    w.BeginChunk(ogf::ContainerId(kind));
    // With nested set, the children sit in a second container chunk inside each first-level one.
    if (nested) w.BeginChunk(ogf::ContainerId(kind));
    for (uint32_t n : numbers) {
      // Each child chunk's id is its number, and its texture is named after that number, so the
      // mesh order can be read back from the textures.
      w.BeginChunk(n);
      ogf::WriteVisual(w, kind, Triangle("child" + std::to_string(n)));
      w.EndChunk();
    }
    if (nested) w.EndChunk();
    w.EndChunk();
  }
  return w;
}

// Numbers continue from one container to the next: a second container starting at 3 after 0 to 2
// is read, one starting at 0 again adds nothing, and a jump from 0 to 2 stops that container after
// child 0.
TEST(OgfReader, ChildNumbersRunOnAcrossContainers) {
  struct Case {
    const char* what;
    std::vector<std::vector<uint32_t>> containers;
    bool nested;
    std::vector<std::string> textures;
  };
  const Case cases[] = {
      {"numbered on", {{0, 1, 2}, {3, 4}}, false, {"child0", "child1", "child2", "child3", "child4"}},
      {"numbered from 0 again is skipped", {{0, 1, 2}, {0}}, false, {"child0", "child1", "child2"}},
      {"a gap ends the container", {{0, 2}}, false, {"child0"}},
      {"a container inside a container", {{0, 1}}, true, {"child0", "child1"}},
  };
  for (HeaderKind kind : {HeaderKind::Long, HeaderKind::Short}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(kind)) + ": " + c.what);
      ModelPtr model = LoadBytes(Containers(kind, c.containers, c.nested));
      ASSERT_NE(model, nullptr);
      std::vector<std::string> textures;
      for (uint32_t m = 0; m < model->meshCount; ++m) {
        // Textures are collected in mesh order through each mesh's materialIndex, so a wrong order
        // or a missing child changes the list.
        textures.push_back(model->materials[model->meshes[m].materialIndex].textureName);
      }
      EXPECT_EQ(textures, c.textures);
      ExpectDrawable(*model);
    }
  }
}

// Meshes share a material only when both texture and shader match: wood/default appears twice and
// shares index 0, stone/default and wood/glass each add one, giving 3 materials and indices 0, 1,
// 0, 2.
TEST(OgfReader, MeshesShareMaterialsByBothNames) {
  std::vector<ogf::Visual> children = {Triangle("wood", "default"), Triangle("stone", "default"),
                                       Triangle("wood", "default"), Triangle("wood", "glass")};
  ModelPtr model = LoadBytes(ogf::Hierarchy(HeaderKind::Long, {}, children));
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->meshCount, 4u);
  EXPECT_EQ(model->materialCount, 3 + SkyMaterials);
  const uint32_t expected[] = {0, 1, 0, 2};
  for (uint32_t m = 0; m < 4; ++m) EXPECT_EQ(model->meshes[m].materialIndex, expected[m]);
}

TEST(OgfReader, FirstLevelOfDetailKeepsItsTriangles) {
  // A 7 × 2 grid has 6 cells and 2 triangles per cell, so 36 indices over 14 vertices.
  ogf::Visual visual = ogf::Grid(7, 2);  // 12 triangles
  for (int copy = 0; copy < 5; ++copy) {
    visual.indices.insert(visual.indices.end(), visual.indices.begin(), visual.indices.begin() + 36);
  }  // 72 triangles, 216 indices
  // Every index is rewritten to its position modulo 14, which keeps it below the 14 grid vertices;
  // the checks compare the kept window with these values at expectedFrom.
  for (size_t i = 0; i < visual.indices.size(); ++i) visual.indices[i] = static_cast<uint16_t>(i % 14);

  struct Case {
    const char* what;
    uint32_t offset;
    uint16_t triangles;
    uint32_t records;
    uint32_t expectedCount;  // indices kept
    uint32_t expectedFrom;   // first original index kept
  };
  // The first record keeps 3 × triangles indices from offset. Offset 186 with 10 triangles ends
  // exactly at 216 and applies; offset 190 would end at 220, so the whole list stays. In the last
  // case 0xFFFFFFF0 + 3 × 65535 wraps past 2^32 in 32-bit arithmetic, and the full list is still
  // expected.
  const Case cases[] = {
      {"offset 30, 10 triangles", 30, 10, 1, 30, 30},
      {"further records are ignored", 30, 10, 4, 30, 30},
      {"a record count of 0 still applies the first", 3, 2, 0, 6, 3},
      {"up to the end of the list", 186, 10, 1, 30, 186},
      {"past the end: not applied", 190, 10, 1, 216, 0},
      {"far past the end: not applied", 0xFFFFFFF0, 0xFFFF, 1, 216, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteWriter w;
    ogf::WriteVisual(w, HeaderKind::Long, visual);
    // In the long kind chunk 6 carries level-of-detail records; it follows the indices it cuts.
    ogf::WriteLevelOfDetail(w, c.offset, c.triangles, c.records);
    // A further header after chunk 6 starts a second mesh, so meshCount 2 and its 6 indices show
    // reading went on past the chunk.
    ogf::WriteVisual(w, HeaderKind::Long, Triangle("after"));  // read on past the chunk
    ModelPtr model = LoadBytes(w);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->meshCount, 2u);
    const MeshPart& mesh = model->meshes[0];
    ASSERT_EQ(mesh.indexCount, c.expectedCount);
    for (uint32_t i = 0; i < mesh.indexCount; ++i) {
      ASSERT_EQ(mesh.indices[i], visual.indices[c.expectedFrom + i]) << i;
    }
    EXPECT_EQ(model->meshes[1].indexCount, 6u);
    ExpectDrawable(*model);
  }
}

// Chunk 6 appears here before any indices, so its one-triangle window is not applied and all 6
// indices are kept.
TEST(OgfReader, LevelOfDetailBeforeTheIndicesIsIgnored) {
  ogf::Visual visual = Triangle();
  ByteWriter w;
  ogf::WriteHeader(w, HeaderKind::Long, visual.box);
  ogf::WriteTexture(w, "t", "s");
  ogf::WriteLevelOfDetail(w, 0, 1);
  ogf::WriteVertices(w, HeaderKind::Long, 1, visual.vertices);
  ogf::WriteIndices(w, HeaderKind::Long, visual.indices);
  ModelPtr model = LoadBytes(w);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->meshes[0].indexCount, 6u);
}

// Child 0's box centre is (0, 1, 1); its x of 0 is passed over, and the model centre comes from
// child 1's box, (4+6)/2 = 5 on each axis.
TEST(OgfReader, ShortHeaderCentreWaitsForANonZeroX) {
  std::vector<ogf::Visual> children(3, Triangle());
  children[0].box = {{-1, 0, 0}, {1, 2, 2}};  // centre x is 0
  children[1].box = {{4, 4, 4}, {6, 6, 6}};
  children[2].box = {{8, 8, 8}, {10, 10, 10}};
  ModelPtr model = LoadBytes(ogf::Hierarchy(HeaderKind::Short, {}, children));
  ASSERT_NE(model, nullptr);
  ExpectFloat3(model->meshes[0].sphereCentre, 0, 1, 1);
  ExpectFloat3(model->centre, 5, 5, 5);
}

// Vertex and index chunks are 3 and 4 for the long kind and 7 and 8 for the short kind. Each case
// writes both chunks, then moves them to the case's ids; ids of the other kind leave the mesh with
// 0 vertices and 0 indices.
TEST(OgfReader, EachKindReadsOnlyItsOwnChunks) {
  struct Case {
    const char* what;
    HeaderKind kind;
    uint32_t verticesId, indicesId;
    uint32_t expectedVertices, expectedIndices;
  };
  const Case cases[] = {
      {"long reads 3 and 4", HeaderKind::Long, 3, 4, 3, 6},
      {"long skips 7 and 8", HeaderKind::Long, 7, 8, 0, 0},
      {"short reads 7 and 8", HeaderKind::Short, 7, 8, 3, 6},
      {"short drops 3 and 4", HeaderKind::Short, 3, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ogf::Visual visual = Triangle();
    ByteWriter vertices, indices;
    // Format 0x112 has the same 32-byte layout in both kinds, so only the chunk id decides which
    // kind reads the records.
    ogf::WriteVertices(vertices, HeaderKind::Long, 0x112, visual.vertices);  // 32 bytes in both kinds
    ogf::WriteIndices(indices, HeaderKind::Long, visual.indices);
    // The chunk id is the first u32 that BeginChunk writes, so patching offset 0 moves a chunk to
    // another id and leaves its body unchanged.
    vertices.PatchU32(0, c.verticesId);
    indices.PatchU32(0, c.indicesId);
    ByteWriter w;
    ogf::WriteHeader(w, c.kind, visual.box);
    ogf::WriteTexture(w, "t", "s");
    // An unknown chunk between texture and vertices must not stop the reading of the chunks after
    // it.
    w.BeginChunk(5).U32(0xDEADBEEF).EndChunk();
    w.Bytes(vertices.Data().data(), vertices.Size()).Bytes(indices.Data().data(), indices.Size());
    ModelPtr model = LoadBytes(w);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->meshCount, 1u);
    EXPECT_EQ(model->meshes[0].vertexCount, c.expectedVertices);
    EXPECT_EQ(model->meshes[0].indexCount, c.expectedIndices);
    ExpectDrawable(*model);
  }
}

// Each kind is given the other kind's container id (the long kind's is 9, the short kind's 17);
// the child inside is not read, leaving no meshes and only the sky materials.
TEST(OgfReader, TheOtherKindsContainerIsSkipped) {
  for (HeaderKind kind : {HeaderKind::Long, HeaderKind::Short}) {
    SCOPED_TRACE(Name(kind));
    ByteWriter w;
    ogf::WriteHeader(w, kind);
    w.BeginChunk(kind == HeaderKind::Long ? 17 : 9).BeginChunk(0);
    ogf::WriteVisual(w, kind, Triangle());
    w.EndChunk().EndChunk();
    ModelPtr model = LoadBytes(w);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->meshCount, 0u);
    EXPECT_EQ(model->materialCount, SkyMaterials);
  }
}

// A second header before any texture updates the same mesh rather than starting a new one, so
// there is one mesh with the second box from 4 to 6 and radius 3.
TEST(OgfReader, SecondHeaderBeforeTheTextureTakesTheSameSlot) {
  ByteWriter w;
  ogf::WriteHeader(w, HeaderKind::Long, {{0, 0, 0}, {2, 2, 2}});
  ogf::WriteHeader(w, HeaderKind::Long, {{4, 4, 4}, {6, 6, 6}}, 3.0f);
  ogf::WriteTexture(w, "t", "s");
  ogf::WriteVertices(w, HeaderKind::Long, 1, ThreeVertices());
  ModelPtr model = LoadBytes(w);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->meshCount, 1u);
  ExpectFloat3(model->meshes[0].boundsMin, 4, 4, 4);
  EXPECT_FLOAT_EQ(model->meshes[0].sphereRadius, 3.0f);
  SCOPED_TRACE("only the header at offset 0 sets the centre");
  // The centre (1,1,1) comes from the first header's box from 0 to 2.
  ExpectFloat3(model->centre, 1, 1, 1);
}

}  // namespace
