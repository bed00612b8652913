// The fixed-function geometry without a device: vertex records and buffer
// sizes, the ground grid, triangle frames and the per-vertex light vectors.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "FixedGeometry.h"
#include "Lighting.h"
#include "Model.h"

namespace {

// The vertex layouts are fixed at compile time. The buffer sizes below imply 48 bytes per
// LitVertex and 44 per BumpVertex, and the colour bytes the tests read lie at these offsets.
static_assert(offsetof(LitVertex, normal) == 12 && offsetof(LitVertex, diffuse) == 24 &&
              offsetof(LitVertex, specular) == 28 && offsetof(LitVertex, uv0) == 32 && offsetof(LitVertex, uv1) == 40);
static_assert(offsetof(BumpVertex, normal) == 12 && offsetof(BumpVertex, diffuse) == 24 &&
              offsetof(BumpVertex, uv0) == 28 && offsetof(BumpVertex, uv1) == 36);
// The colour follows directly after the 12-byte position.
static_assert(offsetof(LineVertex, colour) == 12);

// Vertex k sits at (k, 1, 2) with uv (0.25k, 0.5). part points into the vectors, so a copy of part
// is only valid while this TestMesh lives, and a copied TestMesh's part still points at the
// source.
struct TestMesh {
  std::vector<MeshVertex> vertices;
  std::vector<Float3> normals;
  std::vector<uint16_t> indices;
  MeshPart part{};

  TestMesh(std::vector<Float3> n, std::vector<uint16_t> i) : normals(std::move(n)), indices(std::move(i)) {
    for (size_t k = 0; k < normals.size(); ++k) {
      vertices.push_back({{float(k), 1, 2}, 0.25f * float(k), 0.5f});
    }
    part.vertexCount = static_cast<uint32_t>(vertices.size());
    part.vertices = vertices.data();
    part.normals = normals.data();
    part.indexCount = static_cast<uint32_t>(indices.size());
    part.indices = indices.data();
  }
};

struct TestModel {
  std::vector<MeshPart> meshes;
  Model model{};
  // The model's mesh array points into meshes, which hold copies of the TestMeshes' parts and so
  // still reach their vertex data.
  explicit TestModel(std::vector<MeshPart> m) : meshes(std::move(m)) {
    model.meshes = meshes.data();
    model.meshCount = static_cast<uint32_t>(meshes.size());
  }
};

// Vertex records as raw bytes, white as made, for the light-vector pass.
template <typename Vertex>
std::vector<uint8_t> Records(const MeshPart& mesh, void (*write)(const MeshPart&, Vertex*)) {
  // The writer fills the records with white colours; they are then copied to bytes so
  // WriteLightVectors can be given a raw record pointer with a stride.
  std::vector<Vertex> v(mesh.vertexCount);
  write(mesh, v.data());
  std::vector<uint8_t> bytes(v.size() * sizeof(Vertex));
  std::memcpy(bytes.data(), v.data(), bytes.size());
  return bytes;
}

uint32_t ColourAt(const std::vector<uint8_t>& records, const ColourFields& f, uint32_t vertex, bool specular = false) {
  uint32_t c;
  // The record start is vertex × stride plus the diffuse or specular offset, and memcpy reads the
  // four bytes without any alignment requirement.
  std::memcpy(&c, records.data() + vertex * f.stride + (specular ? f.specularOffset : f.diffuseOffset), 4);
  return c;
}

void ExpectVec(const Float3& a, const Float3& e) {
  EXPECT_NEAR(a.x, e.x, 1e-6f);
  EXPECT_NEAR(a.y, e.y, 1e-6f);
  EXPECT_NEAR(a.z, e.z, 1e-6f);
}

TEST(FixedGeometry, RecordsCopyTheMeshWithWhiteColoursAndTwoUvSets) {
  TestMesh mesh({{0, 0, 1}, {1, 0, 0}}, {0, 1, 0});
  std::vector<LitVertex> lit(2);
  std::vector<BumpVertex> bump(2);
  WriteLitVertices(mesh.part, lit.data());
  WriteBumpVertices(mesh.part, bump.data());
  EXPECT_EQ(lit[1].position.x, 1.0f);
  EXPECT_EQ(lit[1].normal.x, 1.0f);
  EXPECT_EQ(lit[1].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(lit[1].specular, 0xFFFFFFFFu);
  // Vertex 1 has uv (0.25, 0.5), and uv1 repeats it.
  EXPECT_EQ(lit[1].uv0.u, 0.25f);
  EXPECT_EQ(lit[1].uv1.u, 0.25f);
  EXPECT_EQ(lit[1].uv1.v, 0.5f);
  EXPECT_EQ(bump[0].normal.z, 1.0f);
  EXPECT_EQ(bump[1].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(bump[1].uv1.u, 0.25f);
}

TEST(FixedGeometry, BufferSizesOfEachForm) {
  // Meshes of 3 and 4 vertices with 3 and 6 indices.
  struct Case {
    const char* form;
    uint32_t stride, first, second;
  };
  // Vertex bytes are count × stride: 3 × 48 = 144 and 4 × 48 = 192 for LitVertex, 132 and 176 at
  // 44 bytes, and 96 and 128 at 32.
  const Case cases[] = {{"LitVertex", sizeof(LitVertex), 144, 192},
                        {"BumpVertex", sizeof(BumpVertex), 132, 176},
                        {"PlainVertex", sizeof(PlainVertex), 96, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    uint32_t bytes = 0;
    ASSERT_TRUE(BufferBytes(3, c.stride, &bytes));
    EXPECT_EQ(bytes, c.first);
    ASSERT_TRUE(BufferBytes(4, c.stride, &bytes));
    EXPECT_EQ(bytes, c.second);
  }
  MeshPart meshes[2]{};
  meshes[0].vertexCount = 3, meshes[0].indexCount = 3;
  meshes[1].vertexCount = 4, meshes[1].indexCount = 6;
  SharedBufferLayout layout{};
  // The shared buffers add both meshes: (3 + 4) × 32 = 224 vertex bytes and (3 + 6) × 2 = 18 index
  // bytes.
  ASSERT_TRUE(PlanSharedBuffers(meshes, 2, sizeof(PlainVertex), nullptr, &layout));
  EXPECT_EQ(layout.vertexBytes, 224u);
  EXPECT_EQ(layout.indexBytes, 18u);
  // Sizes are worked out in 64 bits: one that does not fit makes no buffer.
  uint32_t bytes = 7;
  // 100000000 × 48 is 4.8e9, which does not fit in 32 bits, so the call fails and leaves the
  // output at 7.
  EXPECT_FALSE(BufferBytes(100000000, sizeof(LitVertex), &bytes));
  EXPECT_EQ(bytes, 7u);
  // 0x80000000 × 2 overflows 32 bits by exactly one.
  EXPECT_FALSE(BufferBytes(0x80000000u, 2, &bytes));
  TestModel three({{}, {}});
  // Each count fits on its own, but 2 × 0x60000000 vertices at 32 bytes each do not.
  three.meshes[0].vertexCount = three.meshes[1].vertexCount = 0x60000000u;
  EXPECT_FALSE(PlanSharedBuffers(three.meshes.data(), 2, sizeof(PlainVertex), nullptr, &layout));
}

TEST(FixedGeometry, GridAndAxes) {
  LineVertex grid[GridVertexCount];
  BuildGridVertices(grid);
  // The first four vertices are the two lines at the −20 edges and the last four those at +20, all
  // at the same height just below y = 0.
  const Float3 first[4] = {{-20, -0.01f, -20}, {-20, -0.01f, 20}, {-20, -0.01f, -20}, {20, -0.01f, -20}};
  const Float3 last[4] = {{20, -0.01f, -20}, {20, -0.01f, 20}, {-20, -0.01f, 20}, {20, -0.01f, 20}};
  for (int i = 0; i < 4; ++i) {
    ExpectVec(grid[i].position, first[i]);
    ExpectVec(grid[GridVertexCount - 4 + i].position, last[i]);
  }
  for (const LineVertex& v : grid) {
    uint32_t heightBits;
    std::memcpy(&heightBits, &v.position.y, 4);
    // The height's bits are compared, so every vertex must hold the identical float, not merely a
    // close one.
    EXPECT_EQ(heightBits, 0xBC23D70Au);
    EXPECT_EQ(v.colour, 0x00FFFFFFu);
  }
  // 2624 bytes is 41 steps of 1 from −20 to 20, times 4 vertices, times 16 bytes.
  EXPECT_EQ(sizeof grid, 2624u);
  // 96 bytes is six vertices, one line for each axis.
  EXPECT_EQ(sizeof AxesVertices, 96u);
  EXPECT_EQ(AxesVertices[1].position.x, 5.0f);
  EXPECT_EQ(AxesVertices[3].colour, 0x0000FF00u);
}

TEST(FixedGeometry, TriangleFrames) {
  struct Case {
    Float3 normal, tangent, binormal;
  };
  const Case cases[] = {
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
      {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // equal lengths: the tie takes V
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    Float3 t, b;
    // A zero normal gives a zero frame; for an up normal the tangent is +x and the binormal −z.
    TriangleFrameOf(c.normal, &t, &b);
    // x + 2y + 4z labels each case by its normal in failure output.
    SCOPED_TRACE(c.normal.x + 2 * c.normal.y + 4 * c.normal.z);
    ExpectVec(t, c.tangent);
    ExpectVec(b, c.binormal);
  }
}

TEST(FixedGeometry, FramesCountWholeTrianglesMeshByMesh) {
  // 4 indices make one triangle, 5 one, 6 two; a first index outside the mesh gets a zero frame.
  TestMesh a({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0});
  TestMesh b({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {1, 2, 0, 2, 1});
  TestMesh c({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {7, 1, 2, 2, 1, 0});
  TestModel model({a.part, b.part, c.part});
  TriangleFrames frames;
  ASSERT_TRUE(BuildTriangleFrames(model.model, &frames));
  // Triangles are counted whole, mesh by mesh: 1 + 1 + 2 = 4.
  ASSERT_EQ(frames.count, 4u);
  ExpectVec(frames.normals[0], {0, 1, 0});
  ExpectVec(frames.normals[1], {0, 0, 1});
  ExpectVec(frames.tangents[1], {-1, 0, 0});
  // Frame 2 is mesh c's first triangle, whose index 7 lies outside its three vertices.
  ExpectVec(frames.normals[2], {0, 0, 0});
  ExpectVec(frames.tangents[2], {0, 0, 0});
  ExpectVec(frames.normals[3], {1, 0, 0});
  FreeTriangleFrames(&frames);
  // Freeing also resets the pointers and the count.
  EXPECT_EQ(frames.tangents, nullptr);
  EXPECT_EQ(frames.count, 0u);
}

Float3 TowardsLight(float hour) {
  const Float3 d = SunDirection(hour);
  return {-d.x, -d.y, -d.z};
}

TEST(LightVectors, PackedSunInTheTriangleFrame) {
  struct Case {
    const char* what;
    Float3 normal;
    float hour;
    uint32_t diffuse;
  };
  const Case cases[] = {
      {"hour 9, normal up", {0, 1, 0}, 9.0f, 0xFF3636C9u},
      {"hour 9, normal towards -z", {0, 0, -1}, 9.0f, 0xFF363636u},
      {"hour 0: no sun, a zero vector", {0, 1, 0}, 0.0f, 0xFF808080u},
      {"hour 0, another normal", {1, 0, 0}, 0.0f, 0xFF808080u},
  };
  // Both hour-0 cases write 0x80 in each diffuse channel, which is how the zero vector packs.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMesh mesh({c.normal, c.normal, c.normal}, {0, 1, 2});
    TestModel model({mesh.part});
    TriangleFrames frames;
    ASSERT_TRUE(BuildTriangleFrames(model.model, &frames));
    auto lit = Records(mesh.part, WriteLitVertices);
    auto bump = Records(mesh.part, WriteBumpVertices);
    // One triangle is consumed, so the call returns 1 for the next mesh's running number.
    EXPECT_EQ(WriteLightVectors(mesh.part, frames, 0, TowardsLight(c.hour), lit.data(), LitColourFields), 1u);
    WriteLightVectors(mesh.part, frames, 0, TowardsLight(c.hour), bump.data(), BumpColourFields);
    for (uint32_t v = 0; v < 3; ++v) {
      EXPECT_EQ(ColourAt(lit, LitColourFields, v), c.diffuse);
      // In all four cases the specular colour is the same packed value, whatever the hour and
      // normal.
      EXPECT_EQ(ColourAt(lit, LitColourFields, v, true), 0xFF8080FFu);
      EXPECT_EQ(ColourAt(bump, BumpColourFields, v), c.diffuse);
    }
    // Nothing but the colours changes.
    std::vector<LitVertex> made(3);
    WriteLitVertices(mesh.part, made.data());
    // The first 24 bytes (position and normal) and the 16 bytes of uv0 and uv1 from offset 32 must
    // match a fresh record; only bytes 24 to 31, the colours, may change.
    EXPECT_EQ(std::memcmp(lit.data(), made.data(), 24), 0);
    EXPECT_EQ(std::memcmp(lit.data() + 32, &made[0].uv0, 16), 0);
    FreeTriangleFrames(&frames);
  }
}

TEST(LightVectors, RunningTriangleNumberAndSharedVertices) {
  // Mesh a: 5 indices (one triangle, up); mesh b has no buffer; mesh c: two
  // triangles sharing vertex 1, the second facing -z.
  TestMesh a({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}, {0, 1, 2, 3, 3});
  // Mesh b's six indices make two triangles, which advance j even though nothing is written.
  TestMesh b({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {0, 1, 2, 2, 1, 0});
  TestMesh c({{0, 1, 0}, {0, 0, -1}, {0, 1, 0}, {0, 1, 0}}, {0, 1, 2, 1, 3, 2, 9});
  TestModel model({a.part, b.part, c.part});
  TriangleFrames frames;
  ASSERT_TRUE(BuildTriangleFrames(model.model, &frames));
  ASSERT_EQ(frames.count, 5u);
  auto ra = Records(a.part, WriteBumpVertices);
  auto rc = Records(c.part, WriteBumpVertices);
  const Float3 l = TowardsLight(9.0f);
  // j carries the running triangle number across meshes, so each mesh reads its own frames.
  uint32_t j = 0;
  j += WriteLightVectors(a.part, frames, j, l, ra.data(), BumpColourFields);
  j += WriteLightVectors(b.part, frames, j, l, nullptr, BumpColourFields);  // skipped, still counted
  EXPECT_EQ(j, 3u);
  j += WriteLightVectors(c.part, frames, j, l, rc.data(), BumpColourFields);
  EXPECT_EQ(j, 5u);
  EXPECT_EQ(ColourAt(ra, BumpColourFields, 0), 0xFF3636C9u);
  EXPECT_EQ(ColourAt(ra, BumpColourFields, 3), 0xFFFFFFFFu);  // only in the trailing indices
  EXPECT_EQ(ColourAt(rc, BumpColourFields, 0), 0xFF3636C9u);
  // Vertices 1 and 2 are in both triangles: the second (its first corner
  // facing -z) wins.
  EXPECT_EQ(ColourAt(rc, BumpColourFields, 1), 0xFF363636u);
  EXPECT_EQ(ColourAt(rc, BumpColourFields, 2), 0xFF363636u);
  // Vertex 3 appears only in the second triangle.
  EXPECT_EQ(ColourAt(rc, BumpColourFields, 3), 0xFF363636u);
  FreeTriangleFrames(&frames);
}

TEST(LightVectors, OutOfRangeIndicesAndMissingFramesWriteNothing) {
  // Triangle 0 is whole, triangle 1 names vertex 5 of a two-vertex mesh.
  TestMesh mesh({{0, 1, 0}, {0, 0, -1}}, {0, 1, 1, 1, 5, 0});
  TestModel model({mesh.part});
  TriangleFrames frames;
  ASSERT_TRUE(BuildTriangleFrames(model.model, &frames));
  // Exactly two records: ASan sees any write past them.
  std::vector<uint8_t> records = Records(mesh.part, WriteBumpVertices);
  // Two triangles are counted, though the second is skipped for naming vertex 5.
  EXPECT_EQ(WriteLightVectors(mesh.part, frames, 0, TowardsLight(9.0f), records.data(), BumpColourFields), 2u);
  EXPECT_EQ(ColourAt(records, BumpColourFields, 0), 0xFF3636C9u);
  // Vertex 1 keeps triangle 0's colour, because the skipped triangle writes nothing over it.
  EXPECT_EQ(ColourAt(records, BumpColourFields, 1), 0xFF3636C9u);

  // A running number past the frames, or no frames at all: no colour changes.
  const std::vector<uint8_t> white = Records(mesh.part, WriteBumpVertices);
  std::vector<uint8_t> past = white, none = white;
  // Starting at frame 2 of 2 leaves no frame to read.
  EXPECT_EQ(WriteLightVectors(mesh.part, frames, 2, TowardsLight(9.0f), past.data(), BumpColourFields), 2u);
  EXPECT_EQ(past, white);
  EXPECT_EQ(WriteLightVectors(mesh.part, TriangleFrames{}, 0, TowardsLight(9.0f), none.data(), BumpColourFields), 2u);
  EXPECT_EQ(none, white);
  FreeTriangleFrames(&frames);
}

TEST(FixedLighting, TextureFactorAndFogColour) {
  // Preset 1 at noon: the sun's diffuse colour is white.
  SunInput noon{12.0f, 1, 0, {0.49803925f, 0.49803925f, 0.49803925f, 1.0f}, {1, 1, 1, 1}};
  EXPECT_EQ(PackColourArgb(ComputeSun(noon).diffuse), 0xFFFFFFFFu);
  // The start grey as fog colour: 127 in each channel, alpha 255.
  EXPECT_EQ(PackColourArgb(noon.skyColour), 0xFF7F7F7Fu);
  // Hour 0, preset 2: about (0.25, 0.1, 0.05), the 0.1 a shade below in single precision.
  SunInput night{0.0f, 2, 0, noon.skyColour, {1, 1, 1, 1}};
  EXPECT_EQ(PackColourArgb(ComputeSun(night).diffuse), 0xFF40190Du);
}

}  // namespace
