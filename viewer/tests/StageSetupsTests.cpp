// The stage set-ups of the layer sets, run through a small model of the
// fixed-function texture stages (the platform's definitions of the
// operations), so the tests see the colour each set-up puts on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "StageSetups.h"

namespace {

using namespace stage_values;

struct Rgba {
  float r, g, b, a;
};

Rgba Unpack(uint32_t argb) {
  return {float((argb >> 16) & 0xFF) / 255, float((argb >> 8) & 0xFF) / 255, float(argb & 0xFF) / 255,
          float(argb >> 24) / 255};
}

float Clamp(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Device state of eight stages plus the render states the set-ups touch.
struct Device {
  std::array<std::array<uint32_t, 32>, 8> stage{};
  bool lighting = true, blend = false;
  uint32_t srcBlend = 2, destBlend = 1;

  Device() {
    for (uint32_t s = 0; s < 8; ++s) {
      stage[s][ColorOp] = s == 0 ? Modulate : Disable;
      stage[s][ColorArg1] = Texture, stage[s][ColorArg2] = Current;
      stage[s][AlphaOp] = s == 0 ? SelectArg1 : Disable;
      stage[s][AlphaArg1] = Texture, stage[s][AlphaArg2] = Current;
      stage[s][ResultArg] = Current, stage[s][TexCoordIndex] = s;
    }
  }
  void Install(const StageSetup& setup) {
    for (size_t i = 0; i < setup.count; ++i) {
      const StageState& s = setup.states[i];
      if (s.stage != RenderState) {
        stage[s.stage][s.state] = s.value;
      } else if (s.state == Lighting) {
        lighting = s.value != 0;
      } else if (s.state == AlphaBlendEnable) {
        blend = s.value != 0;
      } else if (s.state == SrcBlend) {
        srcBlend = s.value;
      } else if (s.state == DestBlend) {
        destBlend = s.value;
      }
    }
  }
  void Install(const ChosenSetups& setups) {
    Install(setups.first);
    Install(setups.second);
  }
};

// What one pixel gets: textures per stage, the vertex colours, the factor.
struct Inputs {
  Rgba texture[8];
  Rgba diffuse{1, 1, 1, 1}, specular{1, 1, 1, 1}, factor{1, 1, 1, 1};
};

Rgba Evaluate(const Device& d, const Inputs& in) {
  Rgba current = in.diffuse, temp{0, 0, 0, 0};
  for (uint32_t s = 0; s < 8 && d.stage[s][ColorOp] != Disable; ++s) {
    const auto& st = d.stage[s];
    auto arg = [&](uint32_t a) {
      Rgba v{};
      switch (a & 0x0F) {
        case Diffuse: v = in.diffuse; break;
        case Current: v = current; break;
        case Texture: v = in.texture[s]; break;
        case TFactor: v = in.factor; break;
        case Specular: v = in.specular; break;
        case Temp: v = temp; break;
      }
      if (a & AlphaReplicate) v = {v.a, v.a, v.a, v.a};
      return v;
    };
    auto op = [](uint32_t o, float a1, float a2, float a0) {
      switch (o) {
        case SelectArg1: return a1;
        case SelectArg2: return a2;
        case Modulate: return Clamp(a1 * a2);
        case AddSigned: return Clamp(a1 + a2 - 0.5f);
        case AddSigned2x: return Clamp(2 * (a1 + a2 - 0.5f));
        case MultiplyAdd: return Clamp(a1 + a2 * a0);
      }
      ADD_FAILURE() << "operation " << o;
      return 0.0f;
    };
    const Rgba c1 = arg(st[ColorArg1]), c2 = arg(st[ColorArg2]), c0 = arg(st[ColorArg0]);
    Rgba out;
    if (st[ColorOp] == DotProduct3) {
      const float dot = Clamp(4 * ((c1.r - 0.5f) * (c2.r - 0.5f) + (c1.g - 0.5f) * (c2.g - 0.5f) +
                                   (c1.b - 0.5f) * (c2.b - 0.5f)));
      out = {dot, dot, dot, dot};
    } else {
      out = {op(st[ColorOp], c1.r, c2.r, c0.r), op(st[ColorOp], c1.g, c2.g, c0.g), op(st[ColorOp], c1.b, c2.b, c0.b),
             current.a};
    }
    if (st[AlphaOp] != Disable && st[ColorOp] != DotProduct3) {
      out.a = op(st[AlphaOp], arg(st[AlphaArg1]).a, arg(st[AlphaArg2]).a, 0.0f);
    }
    (st[ResultArg] == Temp ? temp : current) = out;
  }
  if (!d.blend) return current;
  // Source alpha over a zero share of the frame buffer: colour x alpha.
  EXPECT_EQ(d.srcBlend, BlendSrcAlpha);
  EXPECT_EQ(d.destBlend, BlendZero);
  const float a = current.a;
  return {current.r * a, current.g * a, current.b * a, a};
}

void ExpectColour(const Rgba& actual, float r, float g, float b, float tolerance = 0.02f) {
  EXPECT_NEAR(actual.r, r, tolerance);
  EXPECT_NEAR(actual.g, g, tolerance);
  EXPECT_NEAR(actual.b, b, tolerance);
}

constexpr Rgba FlatNormal{0.5f, 0.5f, 1.0f, 0.0f};  // a re-packed flat normal map texel: alpha 0
constexpr Rgba Wood{0.4f, 0.2f, 0.1f, 1.0f};

// A full-set pixel: normal map at stages 0 and 3, diffuse texel at stage 2.
Inputs FullPixel(Rgba normal, uint32_t lightVector) {
  Inputs in;
  in.texture[0] = in.texture[3] = normal;
  in.texture[2] = Wood;
  in.diffuse = Unpack(lightVector);
  in.specular = Unpack(0xFF8080FFu);
  return in;
}

TEST(StageSetups, FullLayersLightTheDiffuseTexelByTheNormalMap) {
  Device d;
  d.Install(ChooseStageSetups(LayerSetKind::Full, 1, 1));
  // A flat normal lit straight on: a lighting term of about 1, the diffuse texel as it is.
  ExpectColour(Evaluate(d, FullPixel(FlatNormal, 0xFF8080FFu)), 0.4f, 0.2f, 0.1f);
  // A high normal-map alpha doubles the lit colour through the gloss stages.
  ExpectColour(Evaluate(d, FullPixel({0.5f, 0.5f, 1.0f, 1.0f}, 0xFF8080FFu)), 0.8f, 0.4f, 0.2f, 0.03f);
  // Hour 0: every light vector is 0xFF808080 and the surface renders dark.
  ExpectColour(Evaluate(d, FullPixel(FlatNormal, 0xFF808080u)), 0.0f, 0.0f, 0.0f);
  // The sun's colour tints the lighting term.
  Inputs tinted = FullPixel(FlatNormal, 0xFF8080FFu);
  tinted.factor = {0.5f, 1.0f, 1.0f, 1.0f};
  ExpectColour(Evaluate(d, tinted), 0.2f, 0.2f, 0.1f);
  // Layer mode 2: the signed sum instead of the product, and only stage 2 differs.
  Device d2;
  d2.Install(ChooseStageSetups(LayerSetKind::Full, 1, 2));
  ExpectColour(Evaluate(d2, FullPixel(FlatNormal, 0xFF8080FFu)), 0.9f, 0.7f, 0.6f);
  Device d1 = d;
  d1.stage[2][ColorOp] = AddSigned;
  EXPECT_EQ(d1.stage, d2.stage);
}

TEST(StageSetups, LayersOffLeaveNoLayerStageActive) {
  for (LayerSetKind set : {LayerSetKind::Full, LayerSetKind::Bump, LayerSetKind::Gloss}) {
    SCOPED_TRACE(static_cast<int>(set));
    Device d;
    d.Install(ChooseStageSetups(set, 1, 1));
    // Plain lit after the layers: the diffuse texel times the lit vertex colour.
    d.Install(ChooseStageSetups(set, 1, 0));
    Inputs in = FullPixel({0.9f, 0.9f, 0.9f, 1.0f}, 0xFF808080u);
    in.texture[0] = Wood;
    in.diffuse = {0.5f, 1.0f, 1.0f, 1.0f};
    d.blend = false;  // the gloss blend outlives the layers; the material states end it
    ExpectColour(Evaluate(d, in), 0.2f, 0.2f, 0.1f);
    EXPECT_TRUE(d.lighting);
    // Unlit: the texel unchanged, lighting off, stages above 0 off in colour and alpha.
    d.Install(ChooseStageSetups(set, 0, 1));
    ExpectColour(Evaluate(d, in), 0.4f, 0.2f, 0.1f);
    EXPECT_FALSE(d.lighting);
    const uint32_t top = set == LayerSetKind::Full ? 4 : 2;
    for (uint32_t s = 1; s <= top; ++s) {
      EXPECT_EQ(d.stage[s][ColorOp], Disable);
      EXPECT_EQ(d.stage[s][AlphaOp], Disable);
    }
  }
}

TEST(StageSetups, GlossLayerDrawsByDiffuseAlpha) {
  Device d;
  d.Install(ChooseStageSetups(LayerSetKind::Gloss, 1, 1));
  EXPECT_TRUE(d.blend);
  Inputs in;
  in.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};  // the lit vertex colour
  in.texture[1] = Unpack(0x00404040u);    // a greyed gloss texel: alpha 0
  in.texture[0] = Wood;
  ExpectColour(Evaluate(d, in), 0.2f, 0.1f, 0.05f);
  in.texture[0].a = 0.5f;
  ExpectColour(Evaluate(d, in), 0.0f, 0.0f, 0.0f);
}

TEST(StageSetups, BumpSetNeverTouchesStagesThreeAndFour) {
  for (uint8_t lit : {0, 1}) {
    for (uint8_t layers : {0, 1, 2}) {
      const ChosenSetups chosen = ChooseStageSetups(LayerSetKind::Bump, lit, layers);
      EXPECT_EQ(chosen.second.count, 0u);
      for (size_t i = 0; i < chosen.first.count; ++i) {
        const StageState& s = chosen.first.states[i];
        EXPECT_TRUE(s.stage == RenderState || s.stage <= 2) << int(lit) << int(layers);
      }
    }
  }
}

TEST(StageSetups, FilteredStages) {
  EXPECT_EQ(FilteredStageCount(LayerSetKind::Full, 1), 5u);
  EXPECT_EQ(FilteredStageCount(LayerSetKind::Bump, 2), 3u);
  EXPECT_EQ(FilteredStageCount(LayerSetKind::Gloss, 1), 2u);
  EXPECT_EQ(FilteredStageCount(LayerSetKind::Full, 0), 1u);
}

}  // namespace
