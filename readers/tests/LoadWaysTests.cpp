// LoadModel (arrays from one arena, each mesh finished by its reader) against
// the straightforward way (an allocation per array, then validation and
// post-processing over the whole model): the same model, field for field and
// bit for bit, on every fixture, whole and cut short.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ChunkedMeshWriter.h"
#include "EditorObjectWriter.h"
#include "LoadSteps.h"
#include "ModelChecks.h"
#include "OgfWriter.h"
#include "SampleModels.h"

namespace {

using ogf::HeaderKind;

bool SameBits(const void* a, const void* b, size_t bytes) { return bytes == 0 || std::memcmp(a, b, bytes) == 0; }

void ExpectSameModel(const Model& fused, const Model& plain) {
  ASSERT_EQ(fused.meshCount, plain.meshCount);
  ASSERT_EQ(fused.materialCount, plain.materialCount);
  EXPECT_EQ(fused.totalVertices, plain.totalVertices);
  EXPECT_EQ(fused.totalIndices, plain.totalIndices);
  EXPECT_EQ(fused.kind, plain.kind);
  EXPECT_TRUE(SameBits(&fused.centre, &plain.centre, sizeof(Float3)));
  for (uint32_t i = 0; i < fused.materialCount; ++i) {
    SCOPED_TRACE("material " + std::to_string(i));
    EXPECT_EQ(fused.materials[i].textureLoaded, plain.materials[i].textureLoaded);
    EXPECT_STREQ(fused.materials[i].textureName, plain.materials[i].textureName);
    EXPECT_STREQ(fused.materials[i].shaderName, plain.materials[i].shaderName);
  }
  for (uint32_t m = 0; m < fused.meshCount; ++m) {
    SCOPED_TRACE("mesh " + std::to_string(m));
    const MeshPart& a = fused.meshes[m];
    const MeshPart& b = plain.meshes[m];
    ASSERT_EQ(a.vertexCount, b.vertexCount);
    ASSERT_EQ(a.indexCount, b.indexCount);
    EXPECT_EQ(a.materialIndex, b.materialIndex);
    EXPECT_EQ(a.surfaceName, b.surfaceName);
    EXPECT_EQ(VisibilityOf(a), VisibilityOf(b));
    EXPECT_TRUE(SameBits(a.vertices, b.vertices, size_t{a.vertexCount} * sizeof(MeshVertex)));
    EXPECT_TRUE(SameBits(a.normals, b.normals, size_t{a.vertexCount} * sizeof(Float3)));
    EXPECT_TRUE(SameBits(a.indices, b.indices, size_t{a.indexCount} * sizeof(uint16_t)));
    EXPECT_TRUE(SameBits(&a.boundsMin, &b.boundsMin, sizeof(Float3)));
    EXPECT_TRUE(SameBits(&a.boundsMax, &b.boundsMax, sizeof(Float3)));
    EXPECT_TRUE(SameBits(&a.sphereCentre, &b.sphereCentre, sizeof(Float3)));
    EXPECT_TRUE(SameBits(&a.sphereRadius, &b.sphereRadius, sizeof(float)));
  }
}

// Loaded both ways from ...\dynamic\input.mesh, so that name lists resolve beside it.
void ExpectSameBothWays(const ScratchDir& dir, const std::vector<uint8_t>& bytes) {
  dir.Write("dynamic/input.mesh", bytes);
  const std::string path = dir.Path().string() + "/dynamic\\input.mesh";
  ModelPtr fused(LoadModelWay(path.c_str(), LoadWay::Fused));
  ModelPtr plain(LoadModelWay(path.c_str(), LoadWay::Straightforward));
  ASSERT_EQ(fused == nullptr, plain == nullptr);
  if (fused) ExpectSameModel(*fused, *plain);
}

// Shapes on top of the samples that take the readers' other paths: level of
// detail, unlisted formats, indices out of range with trailing groups,
// replaced arrays, many meshes, a weld cut at 65535 vertices.
std::vector<std::pair<std::string, ByteWriter>> Fixtures() {
  std::vector<std::pair<std::string, ByteWriter>> fixtures = SampleModels();
  std::mt19937 random(20261213);

  {
    ogf::Visual grid = ogf::Grid(4, 4);
    ByteWriter w;
    ogf::WriteVisual(w, HeaderKind::Long, grid);
    ogf::WriteLevelOfDetail(w, 6, 4, 3);
    ogf::WriteHeader(w, HeaderKind::Long);
    ogf::WriteTexture(w, "second", "s");
    ogf::WriteVertices(w, HeaderKind::Long, 0x999, grid.vertices, 40);  // unlisted format
    ogf::WriteIndices(w, HeaderKind::Long, {0, 1, 2, 0, 1, 40, 3, 2, 1, 2, 2});
    ogf::WriteHeader(w, HeaderKind::Long);
    ogf::WriteTexture(w, "third", "s");
    ogf::WriteIndices(w, HeaderKind::Long, {0, 1, 2, 2});  // before its vertices
    ogf::WriteVertices(w, HeaderKind::Long, 0x112, grid.vertices);
    ogf::WriteIndices(w, HeaderKind::Long, {0, 1, 2, 2, 1, 99});  // replaces the first
    fixtures.emplace_back("ogf-odd-visuals", std::move(w));
  }
  {
    std::vector<ogf::Visual> children;
    for (int n = 0; n < 12; ++n) {
      children.push_back(ogf::Grid(5, 4, static_cast<float>(n)));
      children.back().format = 0x112;
      children.back().texture = "level\\part" + std::to_string(n % 5);
    }
    children[3].indices.push_back(19);  // a trailing index in range
    children[4].indices.push_back(20);  // and one past the vertices
    fixtures.emplace_back("ogf-children", ogf::Hierarchy(HeaderKind::Long, {{-1, -1, -1}, {1, 1, 1}}, children));
    fixtures.emplace_back("ogf-short-children", ogf::Hierarchy(HeaderKind::Short, {}, children));
  }
  {
    chunked::Mesh packed = chunked::PackedGrid(6, 5);
    for (auto& v : packed.packed) {
      for (int16_t& p : v.position) p = static_cast<int16_t>(random() & 0xFFFF);
    }
    packed.indices.insert(packed.indices.end(), {29, 30, 1, 2, 3});
    chunked::Mesh full;
    full.vertices = {{{0, 0, 0}, 0, 0}, {{NAN, 1, 0}, 1, 0}, {{0, -0.0f, INFINITY}, 0, 1}, {{-3, 2, 1}, 0, 0}};
    full.indices = {0, 1, 2, 2, 3, 0, 1};
    full.texture = "water\\full";
    chunked::Mesh counted = chunked::PackedGrid(3, 3);
    counted.firstValue = 0x00010003;
    fixtures.emplace_back("chunked-odd-meshes", chunked::ChildrenFile({packed, full, counted}));

    // Arrays replaced within one mesh: packed vertices, then full ones.
    ByteWriter w;
    w.BeginChunk(1).Zeros(64).EndChunk();
    chunked::WriteTexture(w, "t", "s");
    chunked::WritePackedVertices(w, packed.packed);
    chunked::WriteIndices(w, {0, 1, 2, 3, 4, 5});
    chunked::WriteVertices(w, full.vertices);
    chunked::WriteIndices(w, {0, 1, 2, 3});
    chunked::WriteMesh(w, counted);
    fixtures.emplace_back("chunked-replaced", std::move(w));
  }
  {
    std::vector<object::Surface> surfaces = {{"grid", "default", "terrain\\big"}, {"cube", "default", "crate"}};
    // 260 x 260 points: the weld stops at 65535 vertices.
    fixtures.emplace_back("object-cut", object::ObjectFile({object::Grid(260, 260), object::Cube()}, &surfaces));
    fixtures.emplace_back("object-without-surfaces", object::ObjectFile({object::Cube(), object::Grid(4, 3)}, nullptr));

    // Groups that are welded after the walk: one whose meshes never get
    // texture coordinates (dropped), one whose vmrefs come twice (the second
    // replaces the first), one cut into several surfaces, and a wide one.
    object::MeshGroup unfinished = object::Grid(6, 5);
    unfinished.order = {object::Points, object::Faces, object::Vmrefs, object::SurfaceFaces};
    object::MeshGroup twice = object::Cube();
    twice.order = {object::Points, object::Faces, object::Vmrefs, object::Points, object::Vmrefs,
                   object::SurfaceFaces, object::VmapsNew};
    object::MeshGroup split = object::Grid(30, 30);
    std::vector<uint32_t> faces = split.surfaces[0].faces;
    split.surfaces = {{"grid", {faces.begin(), faces.begin() + 500}},
                      {"cube", {faces.begin() + 500, faces.end()}},
                      {"grid", {faces.begin() + 100, faces.begin() + 200}}};
    std::vector<object::MeshGroup> groups = {unfinished, twice, split, object::Grid(200, 200)};
    fixtures.emplace_back("object-groups", object::ObjectFile(groups, &surfaces));

    // Corners that name one vmref with different points, far apart in the
    // face list: the last corner gives the position, however the faces are cut.
    object::MeshGroup conflicting = object::Grid(40, 40);
    for (size_t f = 0; f < conflicting.faces.size(); ++f) {
      conflicting.faces[f][0].point = static_cast<uint32_t>((f * 7) % conflicting.points.size());
    }
    fixtures.emplace_back("object-vmref-points", object::ObjectFile({conflicting}, &surfaces));

    // One child read on its own threads, its vmref records all of one pair
    // (read a range at a time), all of two pairs, and of mixed lengths near
    // the end (no pairs, two; read one after another, though the chunk is
    // long enough for records of the first one's length).
    object::MeshGroup onePair = object::Grid(40, 30);
    fixtures.emplace_back("object-one-child", object::ObjectFile({onePair}, &surfaces));
    object::MeshGroup twoPairs = onePair;
    for (auto& pairs : twoPairs.vmrefs) pairs.push_back({0, 7});
    fixtures.emplace_back("object-two-pair-records", object::ObjectFile({twoPairs}, &surfaces));
    object::MeshGroup mixed = onePair;
    for (size_t r = 1000; r < mixed.vmrefs.size(); r += 50) mixed.vmrefs[r].clear();
    for (size_t r = 1100; r < mixed.vmrefs.size(); r += 13) mixed.vmrefs[r].push_back({0, 3});
    fixtures.emplace_back("object-mixed-records", object::ObjectFile({mixed}, &surfaces));
  }
  // One mesh large enough to be cut into triangle ranges for its normals.
  fixtures.emplace_back("chunked-large-mesh", chunked::ChildrenFile({chunked::PackedGrid(200, 200)}));
  return fixtures;
}

// Both ways on one thread, and the fused way spread over threads (as large
// models are) on every fixture, however small.
class LoadWays : public ::testing::TestWithParam<unsigned> {};

INSTANTIATE_TEST_SUITE_P(Threads, LoadWays, ::testing::Values(1u, 4u));

TEST_P(LoadWays, SameModelOnEveryFixtureWholeAndCut) {
  SpreadLoads spread(GetParam());
  ScratchDir dir;
  for (const auto& [name, writer] : Fixtures()) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t>& bytes = writer.Data();
    ExpectSameBothWays(dir, bytes);
    // Cut at every length of a small file, at spread lengths of larger ones.
    const size_t step = bytes.size() <= 400 ? 1 : bytes.size() / (bytes.size() <= 65536 ? 61 : 7);
    for (size_t length = 0; length < bytes.size(); length += step) {
      SCOPED_TRACE("cut at " + std::to_string(length));
      ExpectSameBothWays(dir, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
      if (HasFatalFailure()) return;
    }
  }
}


}  // namespace
