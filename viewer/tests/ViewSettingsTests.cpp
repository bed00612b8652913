/*
 * Tests the default view settings, the view aspect built from the back buffer, the screen and an
 * aspect preset, and a camera projection given the aspect of a minimised window.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FlyCamera.h"
#include "ViewSettings.h"

namespace {

TEST(ViewSettings, StartValues) {
  const ViewSettings s;
  EXPECT_EQ(s.mipmapsOn, 1u);
  EXPECT_EQ(s.gamma, 1.0f);
  EXPECT_EQ(s.filterMode, 0u);
  EXPECT_EQ(s.textureFormat, 0u);
  EXPECT_EQ(s.effectPathOn, 0);
  EXPECT_EQ(s.cullingOff, 0u);
  EXPECT_EQ(s.textureLod, 0u);
  EXPECT_EQ(s.browseIndex, 0);
  EXPECT_EQ(s.aspectPreset, 1);
  EXPECT_EQ(s.cameraInitialised, 0u);
}

TEST(ViewSettings, AspectFromBackBufferScreenAndPreset) {
  struct Case {
    const char* what;
    uint32_t width, height;
    int screenWidth, screenHeight, preset;
    float aspect;
  };
  // The aspect is back-buffer width/height × screen height/width × AspectPresetFactor(preset), and
  // that factor is 1 outside 0..5. So 800×400 on an 800×600 screen gives 2 × 0.75 = 1.5, and
  // preset 0 on 640×480 gives 1.333 × 0.75 × 1.25 = 1.25.
  const Case cases[] = {
      {"preset 1 on a 4:3 screen is the back buffer's own", 800, 600, 1024, 768, 1, 800.0f / 600.0f},
      {"preset 5 on a 5:4 screen", 1280, 1024, 1280, 1024, 5, 1.7777778f},
      {"preset 0 on a 4:3 screen", 640, 480, 640, 480, 0, 1.25f},
      {"a preset outside 0..5 applies no factor", 800, 400, 800, 600, 9, 1.5f},
      {"nor does a negative one", 800, 400, 800, 600, -1, 1.5f},
      {"preset 0 on a 16:9 screen", 800, 600, 1920, 1080, 0, 800.0f / 600.0f * (1080.0f / 1920.0f) * 1.25f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ViewAspect(c.width, c.height, c.screenWidth, c.screenHeight, c.preset), c.aspect, 1e-5) << c.what;
  }
  EXPECT_EQ(AspectPresetFactor(-1), 1.0f);
  EXPECT_EQ(AspectPresetFactor(3), 1.6f);
}

// A height of 0 gives a non-finite aspect; SetProjection then keeps the earlier 800/600 aspect, so
// the matrix stays finite.
TEST(ViewSettings, MinimisedWindowLeavesTheProjectionFinite) {
  FlyCamera camera;
  camera.SetProjection(1.0f, ViewAspect(800, 600, 1024, 768, 1), 0.1f, 350.0f);
  const float minimised = ViewAspect(800, 0, 1024, 768, 1);
  EXPECT_FALSE(std::isfinite(minimised));
  camera.SetProjection(1.0f, minimised, 0.1f, 350.0f);
  for (const auto& row : camera.projMatrix.m) {
    for (float f : row) EXPECT_TRUE(std::isfinite(f));
  }
  EXPECT_NEAR(camera.aspect, 800.0f / 600.0f, 1e-6);
}

}  // namespace
