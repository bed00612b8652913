// The application object's start values in one configuration (no window, no device).
#include <gtest/gtest.h>

#include <cstring>

#include "BuildOptions.h"
#include "Texts.h"
#include "ViewSettings.h"
#include "ViewerApp.h"

namespace {

void ExpectColour(const D3DCOLORVALUE& c, float r, float g, float b, float a) {
  EXPECT_EQ(c.r, r);
  EXPECT_EQ(c.g, g);
  EXPECT_EQ(c.b, b);
  EXPECT_EQ(c.a, a);
}

TEST(ViewerApp, StartValuesAfterConstruction) {
  viewSettings.effectPathOn = 1;  // a leftover the constructor clears where it owns the flag
  ViewerApp app;
  EXPECT_STREQ(app.windowTitle, texts::Caption);
  EXPECT_TRUE(app.usesDepthBuffer);
  EXPECT_EQ(app.showOverlay, 0);
  EXPECT_EQ(app.litMode, 0);
  EXPECT_EQ(app.timeOfDay, 0.0f);
  EXPECT_EQ(app.lightPreset, 0);
  EXPECT_EQ(app.greyAmbient, 0);
  EXPECT_EQ(app.torchOn, 0u);
  EXPECT_EQ(app.fieldOfViewDegrees, 67.5f);
  EXPECT_EQ(app.moveSpeed, options::GroundGrid ? 1.0f : 10.0f);
  EXPECT_EQ(app.maxTextureSize, 4096u);
  EXPECT_EQ(app.font, nullptr);
  EXPECT_EQ(app.vertexBuffer, nullptr);
  EXPECT_EQ(app.indexBuffer, nullptr);
  EXPECT_EQ(app.diffuseTextures, nullptr);
  if constexpr (!options::GroundGrid && options::LayerSet == options::Layers::None) {
    EXPECT_EQ(viewSettings.effectPathOn, 0);
  }
#if TARVEX_EFFECT_SHADING
  EXPECT_EQ(app.effect, nullptr);
  EXPECT_EQ(app.techniqueSelector, 0);
#endif
#if TARVEX_SKY_BOX
  EXPECT_EQ(app.skyIndex, 0);
  EXPECT_EQ(app.skyCubeTexture, nullptr);
#endif

  // 127/255 grey, opaque: the clear colour before any sky is loaded.
  EXPECT_EQ(app.skyColour[0], 0.49803925f);
  EXPECT_EQ(app.skyColour[2], 0.49803925f);
  EXPECT_EQ(app.skyColour[3], 1.0f);
  EXPECT_EQ(PackSkyColour(app.skyColour), 0xFF7F7F7Fu);

  ExpectColour(app.material.Diffuse, 1, 1, 1, 1);
  ExpectColour(app.material.Specular, 1, 1, 1, 1);
  ExpectColour(app.material.Emissive, 0, 0, 0, 0);
  EXPECT_EQ(app.material.Power, 8.0f);
  EXPECT_EQ(app.sunLight.Type, D3DLIGHT_DIRECTIONAL);
  ExpectColour(app.sunLight.Ambient, 0.7f, 0.7f, 0.7f, 1.0f);
  ExpectColour(app.sunLight.Specular, 0, 0, 0, 0);
  EXPECT_EQ(app.torchLight.Type, D3DLIGHT_SPOT);
  EXPECT_EQ(app.torchLight.Range, 13.0f);
  EXPECT_EQ(app.torchLight.Attenuation0, 1.0f);
  EXPECT_EQ(app.torchLight.Attenuation1, 0.0f);
  EXPECT_EQ(app.torchLight.Theta, 0.5235988f);
  EXPECT_EQ(app.torchLight.Phi, 0.7853982f);

  // The camera as its own constructor left it: the start view comes with the first reset.
  EXPECT_EQ(app.camera.eye.z, 0.0f);
  EXPECT_EQ(app.camera.lookAt.z, 1.0f);
#if TARVEX_GROUND_GRID
  // The grid configurations orbit; the keys act only after the first reset.
  EXPECT_EQ(app.camera.orbitRadius, 5.0f);
  EXPECT_EQ(app.camera.keyMovement, 0);
  EXPECT_EQ(app.axesBuffer, nullptr);
  EXPECT_EQ(app.gridBuffer, nullptr);
#endif
  EXPECT_EQ(app.layerMaps, nullptr);
  EXPECT_FALSE(app.triangleFramesBuilt);
}

TEST(ViewerApp, SkyColourPacking) {
  struct Case {
    float rgba[4];
    uint32_t packed;
  };
  const Case cases[] = {
      {{0.0f, 0.5f, 1.0f, 1.0f}, 0xFF0080FFu},    // 0.5 rounds up to 128
      {{-0.5f, 2.0f, 0.999f, 0.0f}, 0x0000FFFFu},  // clamped; 0.999 * 255 + 0.5 gives 255
      {{0.1f, 0.2f, 0.3f, 0.4f}, 0x661A334Du},
  };
  for (const Case& c : cases) EXPECT_EQ(PackSkyColour(c.rgba), c.packed);
}

}  // namespace
