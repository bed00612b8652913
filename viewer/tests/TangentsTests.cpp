/*
 * Tests tangent computation for single triangles and whole meshes, the copies of mesh data into
 * the two vertex layouts, and the planning of shared vertex and index buffers with 32-bit overflow
 * refusal. The mesh tests wrap owned vectors in a MeshPart through TestMesh. They call
 * WriteTangentVertices before ComputeMeshTangents, so each vertex starts with copied position, uv
 * and normal and a zero tangent w before triangles overwrite tangents. ComputeMeshTangents returns
 * how many triangles it skipped for an index outside the mesh.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "Model.h"
#include "Tangents.h"

namespace {

// TangentVertex is position (12 bytes), u at 12, v at 16, normal at 20 and a four-float tangent at
// 32, which makes the 48-byte stride used below. PlainVertex is position, normal at 12, u at 24
// and v, which makes 32 bytes.
static_assert(offsetof(TangentVertex, u) == 12 && offsetof(TangentVertex, normal) == 20 &&
              offsetof(TangentVertex, tangent) == 32);
static_assert(offsetof(PlainVertex, normal) == 12 && offsetof(PlainVertex, u) == 24);

// xyz are compared within 1e-6, but w must match exactly because it is a handedness sign of ±1, or
// 0 for a vertex no triangle touched.
void ExpectTangent(const Float4& actual, const Float4& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-6f);
  EXPECT_NEAR(actual.y, expected.y, 1e-6f);
  EXPECT_NEAR(actual.z, expected.z, 1e-6f);
  EXPECT_EQ(actual.w, expected.w);
}

TEST(Tangents, TriangleTangentAndHandedness) {
  struct Case {
    const char* what;
    Float3 p0, p1, p2;
    TexCoord uv0, uv1, uv2;
    Float3 normal;
    Float4 expected;
  };
  const Float3 o{0, 0, 0}, x{1, 0, 0}, z{0, 0, 1}, up{0, 1, 0};
  // For the first case the edges are (1,0,0) with uv step (1,0) and (0,0,1) with uv step (0,1), so
  // the tangent is +x. When the uv determinant is below 1e-6, as with three equal uvs or the
  // collinear (0,0),(1,1),(2,2) where 1·2−2·1 = 0, the result falls back to (1,0,0) with w set by
  // the sign of the normal's z.
  const Case cases[] = {
      {"u along x, v along z, normal up: left-handed", o, x, z, {0, 0}, {1, 0}, {0, 1}, up, {1, 0, 0, -1}},
      {"edge and uv lengths do not matter", o, {5, 0, 0}, {0, 0, 3}, {0, 0}, {2, 0}, {0, 7}, up, {1, 0, 0, -1}},
      {"v flipped: right-handed", o, x, z, {0, 0}, {1, 0}, {0, -1}, up, {1, 0, 0, 1}},
      {"u along the second edge", o, x, z, {0, 0}, {0, 1}, {1, 0}, up, {0, 0, 1, 1}},
      {"u against x", o, x, z, {0, 0}, {-1, 0}, {0, 1}, up, {-1, 0, 0, 1}},
      {"one uv for all corners, normal z >= 0", o, x, z, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0, 0},
       {1, 0, 0, 1}},
      {"one uv for all corners, normal z < 0", o, x, z, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0, -1},
       {1, 0, 0, -1}},
      {"collinear uv: det below 1e-6", o, x, z, {0, 0}, {1, 1}, {2, 2}, {0, 0, 1}, {1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTangent(ComputeTriangleTangent(c.p0, c.p1, c.p2, c.uv0, c.uv1, c.uv2, c.normal), c.expected);
  }
}

// The edge (2,2,0) carries u, so the tangent is (2,2,0)/√8. Its dot product with the up normal is
// 0.707, which shows no projection onto the normal's plane is made.
TEST(Tangents, TangentIsUnitAndNotOrthogonalised) {
  // A slanted triangle: the tangent follows the edge directions, not the normal.
  const Float4 t = ComputeTriangleTangent({0, 0, 0}, {2, 2, 0}, {0, 0, 4}, {0, 0}, {1, 0}, {0, 1}, {0, 1, 0});
  EXPECT_NEAR(t.x, 0.70710678f, 1e-6f);
  EXPECT_NEAR(t.y, 0.70710678f, 1e-6f);
  EXPECT_NEAR(t.z, 0.0f, 1e-6f);
}

// The part points into the vectors, so a vector that is reassigned later must have its pointer
// reset, as the copy test does for normals; every normal starts as up, (0,1,0).
struct TestMesh {
  std::vector<MeshVertex> vertices;
  std::vector<Float3> normals;
  std::vector<uint16_t> indices;
  MeshPart part{};

  TestMesh(std::vector<MeshVertex> v, std::vector<uint16_t> i)
      : vertices(std::move(v)), normals(vertices.size(), Float3{0, 1, 0}), indices(std::move(i)) {
    part.vertexCount = static_cast<uint32_t>(vertices.size());
    part.vertices = vertices.data();
    part.normals = normals.data();
    part.indexCount = static_cast<uint32_t>(indices.size());
    part.indices = indices.data();
  }
};

// Eight indices give two whole triangles, and the last two are left over. B's corners 0 and 3
// share uv (0,0), so its determinant is 0, and the up normal (z = 0) gives w = +1. Vertex 0 and
// vertex 2 take B's value because B runs after A. Vertex 1 keeps A's −1, and vertex 4 keeps its
// zero.
TEST(Tangents, MeshPassPerTriangleLastWins) {
  // Triangle A (0 1 2) is left-handed; triangle B (0 2 3) has one uv for
  // two corners and takes the default, right-handed.
  TestMesh mesh({{{0, 0, 0}, 0, 0}, {{1, 0, 0}, 1, 0}, {{0, 0, 1}, 0, 1}, {{1, 0, 0}, 0, 0}, {{9, 9, 9}, 0, 0}},
                {0, 1, 2, 0, 2, 3, 1, 4});  // two trailing indices: no triangle
  // The vector is value-initialised, so a vertex that no triangle writes still reads as all zeros.
  std::vector<TangentVertex> out(mesh.vertices.size());
  WriteTangentVertices(mesh.part, out.data());
  EXPECT_EQ(ComputeMeshTangents(mesh.part, out.data()), 0u);
  ExpectTangent(out[0].tangent, {1, 0, 0, 1});
  ExpectTangent(out[1].tangent, {1, 0, 0, -1});
  ExpectTangent(out[2].tangent, {1, 0, 0, 1});
  ExpectTangent(out[3].tangent, {1, 0, 0, 1});
  ExpectTangent(out[4].tangent, {0, 0, 0, 0});  // only in the incomplete triangle
}

TEST(Tangents, TriangleWithAnIndexOutsideTheMeshIsSkipped) {
  // Triangles (0,1,3) and (2,1,65535) name vertices past the count of 3, so they are the two
  // skipped. The remaining (0,1,2) is the left-handed case and gives (1,0,0,−1) to all three
  // vertices.
  TestMesh mesh({{{0, 0, 0}, 0, 0}, {{1, 0, 0}, 1, 0}, {{0, 0, 1}, 0, 1}}, {0, 1, 3, 0, 1, 2, 2, 1, 65535});
  std::vector<TangentVertex> out(mesh.vertices.size());  // exactly the mesh: ASan sees any stray write
  WriteTangentVertices(mesh.part, out.data());
  EXPECT_EQ(ComputeMeshTangents(mesh.part, out.data()), 2u);
  for (const TangentVertex& v : out) ExpectTangent(v.tangent, {1, 0, 0, -1});
}

TEST(Tangents, VertexAndIndexCopies) {
  TestMesh mesh({{{1, 2, 3}, 0.25f, 0.75f}, {{4, 5, 6}, 1, 0}}, {1, 0, 1});
  mesh.normals = {{0, 0, 1}, {1, 0, 0}};
  mesh.part.normals = mesh.normals.data();
  // Every field starts at 9, so each expected value proves the field was written, including
  // tangent w reset to 0.
  std::vector<TangentVertex> tangent(2, TangentVertex{{9, 9, 9}, 9, 9, {9, 9, 9}, {9, 9, 9, 9}});
  std::vector<PlainVertex> plain(2);
  std::vector<uint16_t> indices(3);
  WriteTangentVertices(mesh.part, tangent.data());
  WritePlainVertices(mesh.part, plain.data());
  WriteIndices(mesh.part, indices.data());
  EXPECT_EQ(tangent[0].position.z, 3.0f);
  EXPECT_EQ(tangent[0].u, 0.25f);
  EXPECT_EQ(tangent[0].v, 0.75f);
  EXPECT_EQ(tangent[0].normal.z, 1.0f);
  EXPECT_EQ(tangent[1].normal.x, 1.0f);
  EXPECT_EQ(tangent[1].tangent.w, 0.0f);
  EXPECT_EQ(plain[1].position.y, 5.0f);
  EXPECT_EQ(plain[1].normal.x, 1.0f);
  EXPECT_EQ(plain[0].v, 0.75f);
  EXPECT_EQ(indices, (std::vector<uint16_t>{1, 0, 1}));
}

// Only the counts are set; the data pointers stay null, so this suits tests that plan buffer
// sizes.
MeshPart Counts(uint32_t vertices, uint32_t indices) {
  MeshPart mesh{};
  mesh.vertexCount = vertices;
  mesh.indexCount = indices;
  return mesh;
}

TEST(SharedBuffers, LayoutFromTheMeshes) {
  const MeshPart meshes[] = {Counts(3, 3), Counts(4, 6)};
  MeshRange ranges[2];
  SharedBufferLayout layout{};
  // 3 + 4 = 7 vertices × 48 = 336 bytes and 3 + 6 = 9 indices × 2 bytes = 18. Each range starts
  // where the earlier meshes end, so the second mesh starts at vertex 3 and index 3. The ranges
  // output may be null.
  ASSERT_TRUE(PlanSharedBuffers(meshes, 2, sizeof(TangentVertex), ranges, &layout));
  EXPECT_EQ(layout.vertexCount, 7u);
  EXPECT_EQ(layout.vertexBytes, 336u);
  EXPECT_EQ(layout.indexCount, 9u);
  EXPECT_EQ(layout.indexBytes, 18u);
  EXPECT_EQ(ranges[0].baseVertex, 0u);
  EXPECT_EQ(ranges[0].startIndex, 0u);
  EXPECT_EQ(ranges[1].baseVertex, 3u);
  EXPECT_EQ(ranges[1].startIndex, 3u);
  ASSERT_TRUE(PlanSharedBuffers(meshes, 2, sizeof(PlainVertex), nullptr, &layout));
  EXPECT_EQ(layout.vertexBytes, 224u);

  // Zero meshes is accepted and plans empty buffers.
  ASSERT_TRUE(PlanSharedBuffers(meshes, 0, 48, nullptr, &layout));
  EXPECT_EQ(layout.vertexBytes, 0u);
}

TEST(SharedBuffers, SizesThatOverflow32BitsAreRefused) {
  struct Case {
    const char* what;
    std::vector<MeshPart> meshes;
    uint32_t stride;
    bool fits;
  };
  // 89478485 × 48 = 4294967280 fits under 2^32 − 1, while one more vertex makes 4294967328. Index
  // bytes use 2 per index whatever the vertex stride, so 2^31 indices reach exactly 2^32 bytes.
  // Sums that wrap back to small values must be refused as well.
  const Case cases[] = {
      {"largest vertex buffer that fits", {Counts(89478485, 0)}, 48, true},  // 4294967280 bytes
      {"one vertex more", {Counts(89478485, 0), Counts(1, 0)}, 48, false},
      {"vertex count sum wraps", {Counts(0x80000000u, 0), Counts(0x80000000u, 0)}, 1, false},
      {"index bytes reach 2^32", {Counts(0, 0x80000000u)}, 32, false},
      {"index count sum wraps", {Counts(0, 0xFFFFFFFFu), Counts(0, 1)}, 32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedBufferLayout layout{};
    EXPECT_EQ(PlanSharedBuffers(c.meshes.data(), static_cast<uint32_t>(c.meshes.size()), c.stride, nullptr, &layout),
              c.fits);
  }
  uint32_t bytes = 0;
  // 65535 × 32 = 2097120, while 0xFFFFFFFF × 2 does not fit in 32 bits.
  EXPECT_TRUE(BufferBytes(65535, 32, &bytes));
  EXPECT_EQ(bytes, 2097120u);
  EXPECT_FALSE(BufferBytes(0xFFFFFFFFu, 2, &bytes));
}

}  // namespace
