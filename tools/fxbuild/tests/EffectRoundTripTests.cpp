// The built "tarvex_dx.fx" through the platform's effect framework on a real
// device: it loads, every technique and parameter the viewer names is there
// with its type, and each technique draws what its name says.
#include <d3dx9.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The column arithmetic in the lighting tests divides by Width, so the expected values follow it.
constexpr UINT Width = 256;
constexpr UINT Height = 64;

// 48 bytes, matching the Elements offsets: position at 0, uv at 12, normal at 20 and a four-float
// tangent at 32.
struct Vertex {
  float x, y, z, u, v, nx, ny, nz, tx, ty, tz, tw;
};

// These must be the names of the recipes the builder writes.
const char* const Techniques[] = {
    "NormalMappingDirectionalLighting", "ParallaxNormalMappingDirectionalLighting",
    "NormalMappingPointLighting",       "ParallaxNormalMappingPointLighting",
    "NormalMappingSpotLighting",        "ParallaxNormalMappingSpotLighting",
};

class EffectRoundTrip : public ::testing::Test {
 protected:
  // One hidden window, device and effect serve every test in the suite. Draws go to their own
  // render targets, so the window's 64 by 64 size does not limit them.
  static void SetUpTestSuite() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "EffectRoundTrip";
    RegisterClassA(&wc);
    window_ = CreateWindowA("EffectRoundTrip", "effect", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                            wc.hInstance, nullptr);
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    // A missing window or Direct3D fills skip_, and SetUp then skips each test instead of failing
    // it.
    if (!window_ || !d3d_) {
      skip_ = "no window or no Direct3D 9";
      return;
    }
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // D3DFMT_UNKNOWN in windowed mode takes the desktop's format.
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    // Software vertex processing runs the vertex shaders on the CPU, whatever the card supports.
    if (FAILED(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                  &device_))) {
      skip_ = "no Direct3D 9 device";
      return;
    }
    // The path is relative to the working directory. A failed load leaves effect_ null, which
    // makes each test fail in SetUp rather than skip.
    if (FAILED(D3DXCreateEffectFromFileA(device_, "tarvex_dx.fx", nullptr, nullptr, 0, nullptr, &effect_, nullptr))) {
      effect_ = nullptr;
    }
  }

  // Released in the reverse order of creation. Nulling the pointers lets the suite be set up again
  // from a clean state.
  static void TearDownTestSuite() {
    if (effect_) effect_->Release();
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    if (window_) DestroyWindow(window_);
    effect_ = nullptr;
    device_ = nullptr;
    d3d_ = nullptr;
    window_ = nullptr;
  }

  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_NE(effect_, nullptr) << "tarvex_dx.fx does not load";
  }

  // A 2D texture filled by texel(x, y) -> ARGB.
  static IDirect3DTexture9* MakeTexture(UINT size, const std::function<uint32_t(UINT, UINT)>& texel) {
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(D3DXCreateTexture(device_, size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture))) return nullptr;
    D3DLOCKED_RECT locked;
    // Rows are stepped by Pitch, which may be wider than size * 4 bytes.
    texture->LockRect(0, &locked, nullptr, 0);
    for (UINT y = 0; y < size; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
      for (UINT x = 0; x < size; ++x) row[x] = texel(x, y);
    }
    texture->UnlockRect(0);
    return texture;
  }

  // Default light and material as the viewer sets them, with the specular
  // highlight off so that colours can be predicted; world = clip space.
  static void SetScene(const D3DXVECTOR3& eye) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    effect_->SetMatrix("worldMatrix", &identity);
    effect_->SetMatrix("worldInverseTransposeMatrix", &identity);
    // An identity world-view-projection makes the quad's vertex positions clip coordinates
    // directly.
    effect_->SetMatrix("worldViewProjectionMatrix", &identity);
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    const float none[4] = {0, 0, 0, 1};
    const float white[4] = {1, 1, 1, 1};
    const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float scaleBias[2] = {0.02f, -0.01f};
    effect_->SetValue("globalAmbient", ambient, 16);
    effect_->SetValue("scaleBias", scaleBias, 8);
    effect_->SetValue("material.ambient", white, 16);
    effect_->SetValue("material.diffuse", white, 16);
    effect_->SetValue("material.emissive", none, 16);
    effect_->SetValue("material.specular", none, 16);
    effect_->SetFloat("material.shininess", 90.0f);
    effect_->SetValue("light.ambient", none, 16);
    effect_->SetValue("light.diffuse", half, 16);
    effect_->SetValue("light.specular", none, 16);
    effect_->SetFloat("light.spotInnerCone", 0.17453294f);
    effect_->SetFloat("light.spotOuterCone", 0.5235988f);
    // Radius 3 instead of the starting 20, so the fall-off across the quad is large enough to
    // measure.
    effect_->SetFloat("light.radius", 3.0f);
    const float dir[3] = {0, 0, 1};  // into the screen, onto the quad
    const float pos[3] = {0, 0, -1};
    effect_->SetValue("light.dir", dir, 12);
    effect_->SetValue("light.pos", pos, 12);
    // The three floats are read from eye.x onward.
    effect_->SetValue("cameraPos", &eye.x, 12);
  }

  // Draws the full-screen quad (z 0.5, facing -z, u along x, v down) through
  // the technique and returns the target's ARGB texels, row by row.
  static std::vector<uint32_t> Draw(const char* technique, IDirect3DTexture9* colour, IDirect3DTexture9* normal,
                                    IDirect3DTexture9* height) {
    std::vector<uint32_t> pixels;
    IDirect3DSurface9* target = nullptr;
    // TRUE makes the target lockable, which the read-back below needs.
    if (FAILED(device_->CreateRenderTarget(Width, Height, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &target,
                                           nullptr))) {
      ADD_FAILURE() << "no render target";
      return pixels;
    }
    static const D3DVERTEXELEMENT9 Elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 20, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 32, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    device_->CreateVertexDeclaration(Elements, &declaration);
    // Strip order: top-left, top-right, bottom-left, bottom-right. The normal (0, 0, -1) faces the
    // eye, and the tangent is +x with w 1.
    const Vertex quad[4] = {
        {-1, 1, 0.5f, 0, 0, 0, 0, -1, 1, 0, 0, 1},
        {1, 1, 0.5f, 1, 0, 0, 0, -1, 1, 0, 0, 1},
        {-1, -1, 0.5f, 0, 1, 0, 0, -1, 1, 0, 0, 1},
        {1, -1, 0.5f, 1, 1, 0, 0, -1, 1, 0, 0, 1},
    };
    device_->SetRenderTarget(0, target);
    // With depth and culling off, neither z nor winding can drop the quad.
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Opaque blue has red 0, so any pixel the quad misses reads as red 0.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    EXPECT_TRUE(SUCCEEDED(effect_->SetTechnique(effect_->GetTechniqueByName(technique)))) << technique;
    device_->BeginScene();
    device_->SetVertexDeclaration(declaration);
    UINT passes = 0;
    // Flags 0 let the effect save the device state at Begin and restore it at End.
    EXPECT_TRUE(SUCCEEDED(effect_->Begin(&passes, 0)));
    for (UINT p = 0; p < passes; ++p) {
      effect_->BeginPass(p);
      // Set inside the pass, as the viewer does for each mesh.
      effect_->SetTexture("colorMapTexture", colour);
      effect_->SetTexture("normalMapTexture", normal);
      effect_->SetTexture("heightMapTexture", height);
      // The textures changed after BeginPass, so they reach the device only through CommitChanges.
      effect_->CommitChanges();
      device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
      effect_->EndPass();
    }
    effect_->End();
    device_->EndScene();
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(target->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      for (UINT y = 0; y < Height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
        pixels.insert(pixels.end(), row, row + Width);
      }
      target->UnlockRect();
    }
    IDirect3DSurface9* back = nullptr;
    if (SUCCEEDED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
      // Target 0 is pointed back at the back buffer so that the temporary target is not bound when
      // it is released.
      device_->SetRenderTarget(0, back);
      back->Release();
    }
    declaration->Release();
    target->Release();
    return pixels;
  }

  // ARGB texels: red in bits 16 to 23, alpha in bits 24 to 31.
  static int Red(const std::vector<uint32_t>& pixels, UINT x, UINT y) { return (pixels[y * Width + x] >> 16) & 0xFF; }
  static int Alpha(const std::vector<uint32_t>& pixels, UINT x, UINT y) { return pixels[y * Width + x] >> 24; }

  // Inline statics need no definitions outside the class.
  static inline HWND window_ = nullptr;
  static inline IDirect3D9* d3d_ = nullptr;
  static inline IDirect3DDevice9* device_ = nullptr;
  static inline ID3DXEffect* effect_ = nullptr;
  static inline std::string skip_;
};

TEST_F(EffectRoundTrip, EveryTechniqueIsThereAndValidates) {
  for (const char* name : Techniques) {
    D3DXHANDLE technique = effect_->GetTechniqueByName(name);
    ASSERT_NE(technique, nullptr) << name;
    // ValidateTechnique fails when the device cannot run the technique's shaders and states.
    EXPECT_TRUE(SUCCEEDED(effect_->ValidateTechnique(technique))) << name;
    D3DXTECHNIQUE_DESC desc;
    ASSERT_TRUE(SUCCEEDED(effect_->GetTechniqueDesc(technique, &desc)));
    EXPECT_GE(desc.Passes, 1u) << name;
  }
  // A name in the same pattern but with no recipe must not be found.
  EXPECT_EQ(effect_->GetTechniqueByName("NormalMappingAreaLighting"), nullptr);
}

TEST_F(EffectRoundTrip, EveryParameterHasItsType) {
  struct Expected {
    const char* name;
    D3DXPARAMETER_CLASS cls;
    D3DXPARAMETER_TYPE type;
    UINT rows, columns, bytes;
  };
  const Expected table[] = {
      {"worldMatrix", D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 4, 4, 64},
      {"worldInverseTransposeMatrix", D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 4, 4, 64},
      {"worldViewProjectionMatrix", D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 4, 4, 64},
      {"globalAmbient", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 16},
      {"scaleBias", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 2, 8},
      {"material.ambient", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 16},
      {"material.diffuse", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 16},
      {"material.emissive", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 16},
      {"material.specular", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 16},
      {"material.shininess", D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 4},
      {"light.ambient", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 16},
      {"light.diffuse", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 16},
      {"light.specular", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 16},
      {"light.spotInnerCone", D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 4},
      {"light.spotOuterCone", D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 4},
      {"light.radius", D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 4},
      {"light.dir", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 3, 12},
      {"light.pos", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 3, 12},
      {"cameraPos", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 3, 12},
      {"colorMapTexture", D3DXPC_OBJECT, D3DXPT_TEXTURE, 0, 0, sizeof(void*)},
      {"normalMapTexture", D3DXPC_OBJECT, D3DXPT_TEXTURE, 0, 0, sizeof(void*)},
      {"heightMapTexture", D3DXPC_OBJECT, D3DXPT_TEXTURE, 0, 0, sizeof(void*)},
  };
  for (const Expected& e : table) {
    D3DXHANDLE handle = effect_->GetParameterByName(nullptr, e.name);
    ASSERT_NE(handle, nullptr) << e.name;
    D3DXPARAMETER_DESC desc;
    ASSERT_TRUE(SUCCEEDED(effect_->GetParameterDesc(handle, &desc))) << e.name;
    EXPECT_EQ(desc.Class, e.cls) << e.name;
    EXPECT_EQ(desc.Type, e.type) << e.name;
    // Object parameters have no rows, columns or byte size to compare.
    if (e.cls != D3DXPC_OBJECT) {
      EXPECT_EQ(desc.Rows, e.rows) << e.name;
      EXPECT_EQ(desc.Columns, e.columns) << e.name;
      EXPECT_EQ(desc.Bytes, e.bytes) << e.name;
    }
  }
  for (const char* structure : {"material", "light"}) {
    D3DXPARAMETER_DESC desc;
    ASSERT_TRUE(SUCCEEDED(effect_->GetParameterDesc(effect_->GetParameterByName(nullptr, structure), &desc)));
    EXPECT_EQ(desc.Class, D3DXPC_STRUCT) << structure;
    EXPECT_EQ(desc.StructMembers, std::string(structure) == "light" ? 8u : 5u) << structure;
  }
  // Row-major in the file: what SetMatrix puts in comes back unchanged.
  D3DXMATRIX m, back;
  // The matrix holds 0 to 15 row by row, so any transposition on the way in or out changes the
  // result.
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i);
  effect_->SetMatrix("worldMatrix", &m);
  effect_->GetMatrix("worldMatrix", &back);
  EXPECT_EQ(std::memcmp(&m, &back, sizeof m), 0);
}

TEST_F(EffectRoundTrip, TechniquesLightAsTheirNamesSay) {
  // White RGB with alpha 128, so the output alpha shows whether the colour map's alpha comes
  // through.
  IDirect3DTexture9* white = MakeTexture(4, [](UINT, UINT) { return 0x80FFFFFFu; });  // alpha 128
  // 0x80 red and green with 0xFF blue encode a tangent-space normal of about (0, 0, 1).
  IDirect3DTexture9* flatNormal = MakeTexture(1, [](UINT, UINT) { return 0x008080FFu; });
  IDirect3DTexture9* noHeight = MakeTexture(1, [](UINT, UINT) { return 0u; });
  ASSERT_TRUE(white && flatNormal && noHeight);
  SetScene(D3DXVECTOR3(0, 0, -2));
  const UINT cx = Width / 2, cy = Height / 2;

  // Directional, straight onto the quad: global ambient 0.2 + diffuse 0.5 everywhere.
  std::vector<uint32_t> lit = Draw("NormalMappingDirectionalLighting", white, flatNormal, noHeight);
  ASSERT_EQ(lit.size(), Width * Height);
  // (0.2 ambient + 0.5 diffuse) x 255 = 178.5. The material is white and N.L is 1.
  EXPECT_NEAR(Red(lit, cx, cy), 178, 4);
  // A directional light gives a corner pixel the same value as the centre.
  EXPECT_NEAR(Red(lit, 4, 4), 178, 4);
  EXPECT_NEAR(Alpha(lit, cx, cy), 128, 2);  // the colour map's alpha is kept

  // The sun below the horizon has no direction (0, 0, 0): it lights nothing, and nothing turns NaN.
  const float noDirection[3] = {0, 0, 0};
  effect_->SetValue("light.dir", noDirection, 12);
  std::vector<uint32_t> dark = Draw("NormalMappingDirectionalLighting", white, flatNormal, noHeight);
  // Only the global ambient is left: 0.2 x 255 = 51.
  EXPECT_NEAR(Red(dark, cx, cy), 51, 3);
  EXPECT_NEAR(Red(dark, 4, 4), 51, 3);
  // Puts the light direction back for the point and spot draws.
  SetScene(D3DXVECTOR3(0, 0, -2));

  // Point light 1.5 in front of the quad's centre, radius 3: global ambient + 0.5 x (1 - d/3) x N.L.
  const auto pointRed = [](UINT column) {
    // The column's centre in quad x: column 8 gives x = -0.934 and d = 1.767, so (0.2 + 0.5 x
    // 0.411 x 0.849) x 255 = 95. The light at z -1 stands 1.5 from the quad at z 0.5.
    const double x = -1.0 + (column + 0.5) * 2.0 / Width, d = std::sqrt(x * x + 1.5 * 1.5);
    return static_cast<int>((0.2 + 0.5 * (1.0 - d / 3.0) * (1.5 / d)) * 255.0);
  };
  std::vector<uint32_t> point = Draw("NormalMappingPointLighting", white, flatNormal, noHeight);
  for (UINT column : {8u, 64u, cx, 200u}) EXPECT_NEAR(Red(point, column, cy), pointRed(column), 4) << column;

  // Spot along +z from the same place: the full diffuse within 10 degrees off
  // the axis at any distance, nothing but the global ambient beyond 30.
  const auto spotRed = [](UINT column) {
    const double x = -1.0 + (column + 0.5) * 2.0 / Width, d = std::sqrt(x * x + 1.5 * 1.5);
    // Inside the inner cone there is no fall-off, so the centre gives (0.2 + 0.5) x 255 = 178.
    return static_cast<int>((0.2 + 0.5 * (1.5 / d)) * 255.0);
  };
  std::vector<uint32_t> spot = Draw("NormalMappingSpotLighting", white, flatNormal, noHeight);
  EXPECT_NEAR(Red(spot, cx, cy), spotRed(cx), 4);
  EXPECT_NEAR(Red(spot, cx + 24, cy), spotRed(cx + 24), 4);  // x = 0.19: 7 degrees
  EXPECT_NEAR(Red(spot, Width - 8, cy), 51, 3);              // x = 0.94: 32 degrees
  // Between the cones, the fall-off must leave more than the ambient 51 and clearly less than the
  // full diffuse.
  const int between = Red(spot, cx + 80, cy);                // x = 0.63: 23 degrees
  EXPECT_GT(between, 60);
  EXPECT_LT(between, spotRed(cx + 80) - 20);

  white->Release();
  flatNormal->Release();
  noHeight->Release();
}

TEST_F(EffectRoundTrip, ParallaxMovesTheTextureByTheHeightMap) {
  // Dark on the left, bright from u = 0.75 on; the eye close to the quad so the view slants at the edge.
  IDirect3DTexture9* edge = MakeTexture(64, [](UINT x, UINT) { return x >= 48 ? 0xFFFFFFFFu : 0xFF000000u; });
  IDirect3DTexture9* flatNormal = MakeTexture(1, [](UINT, UINT) { return 0x008080FFu; });
  IDirect3DTexture9* high = MakeTexture(1, [](UINT, UINT) { return 0xFFFFFFFFu; });
  IDirect3DTexture9* noHeight = MakeTexture(1, [](UINT, UINT) { return 0u; });
  ASSERT_TRUE(edge && flatNormal && high && noHeight);
  // The eye stands 1 from the quad, so the view meets the quad's edges at a steep slant.
  SetScene(D3DXVECTOR3(0, 0, -0.5f));
  // The scale goes from 0.02 to 0.2, so the shift spans many pixels. A bias of 0 keeps a zero
  // height from moving anything.
  const float scaleBias[2] = {0.2f, 0.0f};
  effect_->SetValue("scaleBias", scaleBias, 8);

  const auto edgeColumn = [](const std::vector<uint32_t>& pixels) {
    for (UINT x = 0; x < Width; ++x) {
      // The first column with red above 30 is where black turns to lit white.
      if (Red(pixels, x, Height / 2) > 30) return static_cast<int>(x);  // black, then lit white
    }
    return -1;
  };
  for (const char* lighting : {"DirectionalLighting", "PointLighting", "SpotLighting"}) {
    const std::string plain = std::string("NormalMapping") + lighting;
    const std::string parallax = "Parallax" + plain;
    // The plain technique gets the full height map too, which shows that it does not use it.
    const int still = edgeColumn(Draw(plain.c_str(), edge, flatNormal, high));
    EXPECT_NEAR(still, 192, 2) << plain;
    // Height 0 with bias 0 moves nothing; full height moves the edge along the view.
    EXPECT_EQ(edgeColumn(Draw(parallax.c_str(), edge, flatNormal, noHeight)), still) << parallax;
    // The edge must move more than 8 columns, in either direction.
    EXPECT_GT(std::abs(edgeColumn(Draw(parallax.c_str(), edge, flatNormal, high)) - still), 8) << parallax;
  }
  edge->Release();
  flatNormal->Release();
  high->Release();
  noHeight->Release();
}

}  // namespace
