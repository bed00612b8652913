// The textures the device hooks make and read, on a real device under Wine:
// written through the viewer's own functions, locked and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SkyBox.h"
#include "ViewerApp.h"

namespace {

class DeviceTextures : public ::testing::Test {
 protected:
  // Runs once for the whole suite. Any failure leaves device null, and SetUp then skips every test
  // instead of failing it.
  static void SetUpTestSuite() {
    // A desktop of our own: its desktop process opens this run's X display.
    const std::string name = "viewer-device-tests-" + std::to_string(GetCurrentProcessId());
    // If the desktop cannot be created, the thread stays on its current one.
    if (HDESK desktop = CreateDesktopA(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr)) {
      SetThreadDesktop(desktop);
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "viewer-device-tests";
    RegisterClassA(&wc);
    window = CreateWindowA(wc.lpszClassName, wc.lpszClassName, WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                           wc.hInstance, nullptr);
    direct3D = gfx::CreateDirect3D();
    if (!window || !direct3D) return;
    D3DDISPLAYMODE mode;
    direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    gfx::PresentParameters pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = mode.Format;
    // Software vertex processing on a windowed swap chain in the adapter's current display format.
    if (FAILED(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device))) {
      device = nullptr;
    }
  }

  static void TearDownTestSuite() {
    if (device) device->Release();
    if (direct3D) direct3D->Release();
    if (window) DestroyWindow(window);
    device = nullptr;
    direct3D = nullptr;
    window = nullptr;
  }

  void SetUp() override {
    if (!device) GTEST_SKIP() << "no window or no Direct3D device";
  }

  static inline HWND window = nullptr;
  static inline gfx::Direct3D* direct3D = nullptr;
  static inline gfx::Device* device = nullptr;
};

#if TARVEX_EFFECT_SHADING
TEST_F(DeviceTextures, FlatTextureHolds127InEveryLevel) {
  struct Case {
    UINT width, height, levels;
  };
  // Each size gets a full mip chain: 2×2 has 2 levels, 8×4 has 4 (widths 8, 4, 2, 1) and 1×1 has
  // one.
  for (const Case& c : {Case{2, 2, 2}, Case{8, 4, 4}, Case{1, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    gfx::Texture* texture = nullptr;
    ASSERT_TRUE(CreateFlatNormalTexture(device, c.width, c.height, &texture));
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->GetLevelCount(), c.levels);
    for (DWORD level = 0; level < c.levels; ++level) {
      D3DSURFACE_DESC desc;
      D3DLOCKED_RECT locked;
      ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
      ASSERT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
      int off = 0;
      for (UINT y = 0; y < desc.Height; ++y) {
        // Rows are stepped by the locked pitch, which may be larger than the width × 4 bytes
        // counted.
        const auto* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
        // Every byte of each 4-byte texel, alpha included, must be 127.
        for (UINT x = 0; x < desc.Width * 4; ++x) off += row[x] != 127;
      }
      texture->UnlockRect(level);
      EXPECT_EQ(off, 0) << "bytes other than 127 in level " << level << " (" << desc.Width << "x" << desc.Height
                        << ")";
    }
    texture->Release();
  }
}
#endif

TEST_F(DeviceTextures, SkyColourFromAFaceOfEveryFormatTheSkyLoadsIn) {
  // A face of one colour, in the file's own format or the texture-format key's A1R5G5B5.
  struct Case {
    const char* what;
    D3DFORMAT format;
    uint32_t texel;  // as the format stores it
    ColourF expected;
  };
  // Each expected colour comes from SkyColourFromTexel on the same colour written as A8R8G8B8.
  // X8R8G8B8 gets alpha 0xFF, and A1R5G5B5's single alpha bit and full or empty 5-bit fields
  // become 0xFF or 0x00.
  const Case cases[] = {
      {"A8R8G8B8", D3DFMT_A8R8G8B8, 0x80FF6633u, SkyColourFromTexel(0x80FF6633u)},
      {"X8R8G8B8 reads as opaque", D3DFMT_X8R8G8B8, 0x00336699u, SkyColourFromTexel(0xFF336699u)},
      {"A1R5G5B5 red", D3DFMT_A1R5G5B5, 0xFC00u, SkyColourFromTexel(0xFFFF0000u)},
      {"A1R5G5B5 clear blue", D3DFMT_A1R5G5B5, 0x001Fu, SkyColourFromTexel(0x000000FFu)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gfx::Texture* face = nullptr;
    // A single level in the managed pool, so it can be locked and written.
    ASSERT_EQ(D3DXCreateTexture(device, 8, 8, 1, 0, c.format, D3DPOOL_MANAGED, &face), D3D_OK);
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    ASSERT_EQ(face->GetLevelDesc(0, &desc), D3D_OK);
    ASSERT_EQ(desc.Format, c.format);
    ASSERT_EQ(face->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // The low 2 or 4 bytes of the little-endian texel are copied, matching the format's size.
    const size_t texelBytes = c.format == D3DFMT_A1R5G5B5 ? 2 : 4;
    for (UINT y = 0; y < desc.Height; ++y) {
      auto* row = static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
      for (UINT x = 0; x < desc.Width; ++x) std::memcpy(row + x * texelBytes, &c.texel, texelBytes);
    }
    face->UnlockRect(0);
    gfx::Surface* surface = nullptr;
    ASSERT_EQ(face->GetSurfaceLevel(0, &surface), D3D_OK);
    // Starting each channel at −1 exposes any channel that ReadSkyColour leaves unwritten.
    float colour[4] = {-1, -1, -1, -1};
    EXPECT_TRUE(ReadSkyColour(device, surface, colour));
    EXPECT_FLOAT_EQ(colour[0], c.expected.r);
    EXPECT_FLOAT_EQ(colour[1], c.expected.g);
    EXPECT_FLOAT_EQ(colour[2], c.expected.b);
    EXPECT_FLOAT_EQ(colour[3], c.expected.a);
    surface->Release();
    face->Release();
  }
}

}  // namespace
