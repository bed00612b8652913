/*
 * Checks which render pass takes a mesh, judged from its flag bits and lit mode, and the squared
 * horizontal distance kept in double precision. When mesh culling is built in, it also checks how
 * UpdateVisibility marks meshes against a point CullRadius ahead of the eye, or around the eye
 * itself when looking straight down. Without culling, a zeroed mesh is still shown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Culling.h"
#include "ModelOptions.h"

namespace {

TEST(Passes, BlendPassAndDrawDecision) {
  struct Case {
    uint8_t flags, lit;
    bool blend;
  };
  // The blended pass needs some of bits 1, 2 and 4. With bit 8 also set it needs a non-zero lit
  // mode too, so flags 9 blend at lit 2 but not at lit 0.
  const Case cases[] = {
      {0, 0, false}, {0, 1, false},  {1, 0, true},   {1, 1, true},  {8, 0, false}, {8, 1, false},
      {12, 0, false}, {12, 1, true}, {9, 0, false},  {9, 2, true},  {4, 0, true},  {15, 0, false},
      {15, 1, true},  {2, 0, true},  {6, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << int{c.flags} << " lit " << int{c.lit});
    EXPECT_EQ(IsBlendPass(c.flags, c.lit), c.blend);
    EXPECT_EQ(DrawnInPass(MeshPass::Blended, c.flags, c.lit, 1), c.blend);
    // The opaque pass takes what the lit blended pass would not, whatever the lit mode.
    EXPECT_EQ(DrawnInPass(MeshPass::Opaque, c.flags, c.lit, 1), (c.flags & 7) == 0);
    // A last argument of 0 keeps the mesh out of both passes.
    EXPECT_FALSE(DrawnInPass(MeshPass::Opaque, c.flags, c.lit, 0));
    EXPECT_FALSE(DrawnInPass(MeshPass::Blended, c.flags, c.lit, 0));
  }
}

TEST(Culling, DistanceSqXZ) {
  EXPECT_EQ(DistanceSqXZ(1, 2, 4, 6), 25.0);
  EXPECT_EQ(DistanceSqXZ(-3, 0, 0, -4), 25.0);
  // Not rounded to single precision: 2^24 + 1 survives.
  EXPECT_EQ(DistanceSqXZ(4096, 1, 0, 0), 16777217.0);
}

#if TARVEX_MESH_CULLING
MeshPart Sphere(float x, float z, float radius, uint8_t visibility) {
  MeshPart mesh{};
  mesh.sphereCentre = {x, 123.0f, z};  // y plays no part
  mesh.sphereRadius = radius;
  mesh.visibility = visibility;
  return mesh;
}

TEST(Culling, VisibilityUpdate) {
  const Float3 eye{0, 0, 0};
  const Float3 ahead{0, 0, 1};
  const float pz = CullRadius;  // test point: CullRadius ahead of the eye
  const float reach = 1.0f + CullRadius;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<MeshPart> meshes = {
      Sphere(reach, pz, 1, 0),                                               // exactly at the edge: visible
      Sphere(std::nextafter(reach, 1000.0f), pz, 1, 1),                      // a hair farther: culled
      Sphere(0, 0, 0, 0),                                                    // the eye itself
      Sphere(1000, 1000, 1, 2),                                              // always drawn
      Sphere(0, -70, 1, 1),                                                  // behind the eye
      Sphere(nan, 0, 1, 1),                                                  // a broken sphere is culled
  };
  UpdateVisibility(meshes.data(), static_cast<uint32_t>(meshes.size()), eye, ahead, false);
  // Visibility 2 is left as it is, while 0 and 1 become 1 for shown and 0 for culled. The edge
  // sphere, at distance CullRadius + 1 with radius 1, is kept.
  const uint8_t culled[] = {1, 0, 1, 2, 0, 0};
  for (size_t k = 0; k < meshes.size(); ++k) EXPECT_EQ(meshes[k].visibility, culled[k]) << k;

  // With the last argument true, every mesh whose visibility is not 2 becomes 1.
  UpdateVisibility(meshes.data(), static_cast<uint32_t>(meshes.size()), eye, ahead, true);
  const uint8_t off[] = {1, 1, 1, 2, 1, 1};
  for (size_t k = 0; k < meshes.size(); ++k) EXPECT_EQ(meshes[k].visibility, off[k]) << k;
  for (const MeshPart& mesh : meshes) EXPECT_TRUE(MeshShown(mesh));
}

TEST(Culling, LookingStraightDownTestsAroundTheEye) {
  const Float3 eye{10, 50, -10};
  std::vector<MeshPart> meshes = {Sphere(10 + 70, -10, 1, 0), Sphere(10, -10 - 72, 1, 1)};
  // Ahead has no horizontal part, so the test point is the eye's own x and z: a sphere 70 away is
  // kept and one 72 away is culled.
  UpdateVisibility(meshes.data(), 2, eye, {0, -1, 0}, false);
  EXPECT_EQ(meshes[0].visibility, 1);
  EXPECT_EQ(meshes[1].visibility, 0);
  EXPECT_FALSE(MeshShown(meshes[1]));
}
#else
TEST(Culling, WithoutCullingEveryMeshIsShown) {
  MeshPart mesh{};
  EXPECT_TRUE(MeshShown(mesh));
}
#endif

}  // namespace
