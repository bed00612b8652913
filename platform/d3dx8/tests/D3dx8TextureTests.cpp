// The texture functions on a real Direct3D 8 device: files written here are
// loaded into textures, which are locked and read back.
#include <gtest/gtest.h>
#include <png.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ImageWriters.h"
#include "PixelFormat.h"
#include "d3dx8.h"

namespace {

namespace img = tarvex::image;
using img::testing::Bytes;
using img::testing::Pixels;

// Exercises the D3DX 8 texture functions on a real Direct3D 8 device. The fixture creates one
// window, one Direct3D object and one device for the whole suite, and if any is missing every test
// is skipped with the reason held in skip_. Each test writes image files built by the ImageWriters
// helpers into a temporary folder for this process. It then loads them with Load or other D3DX
// calls and reads texels back by locking surfaces, through Read or Raw. Expected values use the
// same pixel-format code the readers use. ToPixel names the format, Through models a format's
// quantisation, and Opaque and Average give forced alpha and rounded box means.
img::PixelFormat ToPixel(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8: return img::PixelFormat::A8R8G8B8;
    case D3DFMT_X8R8G8B8: return img::PixelFormat::X8R8G8B8;
    case D3DFMT_R5G6B5: return img::PixelFormat::R5G6B5;
    case D3DFMT_A1R5G5B5: return img::PixelFormat::A1R5G5B5;
    case D3DFMT_X1R5G5B5: return img::PixelFormat::X1R5G5B5;
    case D3DFMT_A4R4G4B4: return img::PixelFormat::A4R4G4B4;
    case D3DFMT_DXT1: return img::PixelFormat::DXT1;
    case D3DFMT_DXT3: return img::PixelFormat::DXT3;
    case D3DFMT_DXT5: return img::PixelFormat::DXT5;
    default: return img::PixelFormat::Unknown;
  }
}

// ARGB after a trip through `format`, as a texture of that format holds it.
std::vector<uint32_t> Through(img::PixelFormat format, const Pixels& p) {
  // The buffer and the pitch both come from the format's own size rules, so the unpack reads the
  // bytes exactly as the pack laid them out.
  std::vector<uint8_t> bytes(size_t(img::SurfaceBytes(format, p.width, p.height)));
  size_t pitch = size_t(img::RowBytes(format, p.width));
  img::PackFromArgb(format, p.argb.data(), p.width, p.height, bytes.data(), pitch);
  std::vector<uint32_t> back(p.argb.size());
  img::UnpackToArgb(format, bytes.data(), pitch, p.width, p.height, back.data());
  return back;
}

std::vector<uint32_t> Opaque(std::vector<uint32_t> argb) {
  // Forces alpha to 0xff, so 0x00123456 becomes 0xff123456. Tests use it where the loaded texture
  // has no alpha and reads back opaque.
  for (uint32_t& c : argb) c |= 0xff000000u;
  return argb;
}

// Takes the rounded mean of each byte channel, with k = 0 to 3 running from the low byte up.
// Adding n / 2 rounds halves up, so channel values 10, 10, 11, 11 give (42 + 2) / 4 = 11. Every
// caller passes four colours, so n is never 0.
uint32_t Average(std::initializer_list<uint32_t> colours) {
  uint32_t out = 0, n = uint32_t(colours.size());
  for (int k = 0; k < 4; ++k) {
    uint32_t sum = 0;
    for (uint32_t c : colours) sum += (c >> (8 * k)) & 0xff;
    out |= ((sum + n / 2) / n) << (8 * k);
  }
  return out;
}

// The static members are set once by SetUpTestSuite and shared by every test. SetUp turns a
// missing device into a skip, so test bodies may use device_ without checking it.
class D3dx8Texture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process ID keeps concurrent runs from sharing files or deleting each other's.
    folder_ = std::filesystem::temp_directory_path() / ("d3dx8-tests-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder_);
    // A desktop of our own: its desktop process opens this run's X display,
    // whatever the shared Wine server was started with.
    std::string desktopName = "d3dx8-tests-" + std::to_string(GetCurrentProcessId());
    HDESK desktop = CreateDesktopA(desktopName.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    // If the desktop cannot be created, the thread stays on its current desktop.
    if (desktop) SetThreadDesktop(desktop);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "d3dx8-tests";
    RegisterClassA(&wc);
    // The window is never shown, since WS_VISIBLE is not set, and no test presents to it.
    window_ = CreateWindowA("d3dx8-tests", "d3dx8-tests", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                            wc.hInstance, nullptr);
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    // Returning here leaves device_ null, which SetUp turns into a skip for every test.
    if (!window_ || !d3d_) {
      skip_ = "no window or no Direct3D 8";
      return;
    }
    D3DDISPLAYMODE mode;
    // The windowed device's back buffer takes the format of the current desktop mode.
    d3d_->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = mode.Format;
    HRESULT hr = d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                    &pp, &device_);
    // The error text is kept so that every skipped test reports why the device could not be made.
    if (FAILED(hr)) skip_ = "no Direct3D 8 device: " + std::string(DXGetErrorDescription8(hr));
  }

  // Releases the device before the Direct3D object that created it. remove_all takes an error_code
  // so that a leftover file cannot throw out of teardown.
  static void TearDownTestSuite() {
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    if (window_) DestroyWindow(window_);
    device_ = nullptr;
    d3d_ = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  void SetUp() override {
    // Skipping in SetUp keeps the test body from running.
    if (!device_) GTEST_SKIP() << skip_;
  }

  static std::string Write(const std::string& name, const Bytes& bytes) {
    std::filesystem::path path = folder_ / name;
    // The ofstream is a temporary destroyed at the end of this statement, so the file is closed
    // and complete before the path reaches D3DX.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
  }

  // Checks the format against the current display mode with no usage flags. It asks about plain
  // textures unless another resource type is given.
  static bool Supports(D3DFORMAT format, D3DRESOURCETYPE type = D3DRTYPE_TEXTURE) {
    D3DDISPLAYMODE mode;
    device_->GetDisplayMode(&mode);
    return SUCCEEDED(d3d_->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, 0, type, format));
  }

  static D3DCAPS8 Caps() {
    D3DCAPS8 caps;
    device_->GetDeviceCaps(&caps);
    return caps;
  }

  // Texels of one surface as ARGB.
  static std::vector<uint32_t> Read(IDirect3DSurface8* surface) {
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    D3DLOCKED_RECT locked;
    // Locks the whole surface read-only. The pitch from the lock, not the width, steps between
    // rows.
    EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> argb(size_t(desc.Width) * desc.Height);
    EXPECT_TRUE(img::UnpackToArgb(ToPixel(desc.Format), static_cast<const uint8_t*>(locked.pBits),
                                  size_t(locked.Pitch), desc.Width, desc.Height, argb.data()));
    surface->UnlockRect();
    return argb;
  }
  static std::vector<uint32_t> Read(IDirect3DTexture8* texture, UINT level = 0) {
    IDirect3DSurface8* surface = nullptr;
    // GetSurfaceLevel hands back a reference, which is released once the texels are copied.
    EXPECT_EQ(texture->GetSurfaceLevel(level, &surface), D3D_OK);
    std::vector<uint32_t> argb = Read(surface);
    surface->Release();
    return argb;
  }
  // The bytes of one level, row by row without the pitch's padding.
  static Bytes Raw(IDirect3DTexture8* texture, UINT level) {
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(level, &desc);
    img::PixelFormat format = ToPixel(desc.Format);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    Bytes out;
    // RowCount gives how many stored rows the format has for this height, and RowBytes the bytes
    // used in one of them. The rest of each pitch is skipped.
    for (uint32_t row = 0; row < img::RowCount(format, desc.Height); ++row) {
      const auto* p = static_cast<const uint8_t*>(locked.pBits) + size_t(row) * locked.Pitch;
      out.insert(out.end(), p, p + img::RowBytes(format, desc.Width));
    }
    texture->UnlockRect(level);
    return out;
  }

  // By default the size and format come from the file, with one level, a point filter, no mip
  // filter, no colour key and the managed pool. Usage 0 and no palette are fixed.
  static HRESULT Load(const std::string& path, IDirect3DTexture8** texture, UINT width = D3DX_DEFAULT,
                      UINT height = D3DX_DEFAULT, UINT levels = 1, D3DFORMAT format = D3DFMT_UNKNOWN,
                      DWORD filter = D3DX_FILTER_POINT, DWORD mipFilter = D3DX_FILTER_NONE, D3DCOLOR key = 0,
                      D3DXIMAGE_INFO* info = nullptr, D3DPOOL pool = D3DPOOL_MANAGED) {
    return D3DXCreateTextureFromFileExA(device_, path.c_str(), width, height, levels, 0, format, pool, filter,
                                        mipFilter, key, info, nullptr, texture);
  }

  // Shared by all tests. skip_ holds the reason device_ is null.
  static inline std::filesystem::path folder_;
  static inline HWND window_ = nullptr;
  static inline IDirect3D8* d3d_ = nullptr;
  static inline IDirect3DDevice8* device_ = nullptr;
  static inline std::string skip_;
};

TEST_F(D3dx8Texture, ImageInfoDescribesEveryKind) {
  // The pattern is 8 by 4, so a swapped width and height would show.
  Pixels p = img::testing::Pattern(8, 4, true);
  struct Case {
    const char* name;
    Bytes file;
    UINT width, height, mips;
    D3DFORMAT format;
    D3DRESOURCETYPE type;
    D3DXIMAGE_FILEFORMAT kind;
  } cases[] = {
      {"dxt1.dds", img::testing::WriteDds(img::PixelFormat::DXT1, 8, 4, 4, false), 8, 4, 4, D3DFMT_DXT1,
       D3DRTYPE_TEXTURE, D3DXIFF_DDS},
      {"cube.dds", img::testing::WriteDds(img::PixelFormat::A8R8G8B8, 4, 4, 1, true), 4, 4, 1, D3DFMT_A8R8G8B8,
       D3DRTYPE_CUBETEXTURE, D3DXIFF_DDS},
      {"a.tga", img::testing::WriteTga(p, 32, true, false), 8, 4, 1, D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_TGA},
      {"a.bmp", img::testing::WriteBmp(p, 8, false), 8, 4, 1, D3DFMT_P8, D3DRTYPE_TEXTURE, D3DXIFF_BMP},
      {"b.bmp", img::testing::WriteBmp(p, 24, false), 8, 4, 1, D3DFMT_R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_BMP},
      {"a.png", img::testing::WritePng(p, PNG_COLOR_TYPE_RGB), 8, 4, 1, D3DFMT_R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_PNG},
      // The content decides, not the name.
      {"jpeg.tga", img::testing::WriteJpeg(p, 90), 8, 4, 1, D3DFMT_X8R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_JPG},
  };
  // Each file reports its own stored format: P8 for the 8-bit BMP, R8G8B8 for the 24-bit BMP and
  // RGB PNG, and X8R8G8B8 for the JPEG. The DDS cases also report their mip count and cube type.
  for (const Case& c : cases) {
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileA(Write(c.name, c.file).c_str(), &info), D3D_OK) << c.name;
    EXPECT_EQ(info.Width, c.width) << c.name;
    EXPECT_EQ(info.Height, c.height) << c.name;
    EXPECT_EQ(info.Depth, 1u) << c.name;
    EXPECT_EQ(info.MipLevels, c.mips) << c.name;
    EXPECT_EQ(info.Format, c.format) << c.name;
    EXPECT_EQ(info.ResourceType, c.type) << c.name;
    EXPECT_EQ(info.ImageFileFormat, c.kind) << c.name;
  }
  D3DXIMAGE_INFO info{};
  // Two stray bytes and a missing file both give the invalid-data error. Only a null path is an
  // invalid call.
  EXPECT_EQ(D3DXGetImageInfoFromFileA(Write("text.dds", Bytes{'h', 'i'}).c_str(), &info), D3DXERR_INVALIDDATA);
  EXPECT_EQ(D3DXGetImageInfoFromFileA((folder_ / "missing.tga").string().c_str(), &info), D3DXERR_INVALIDDATA);
  EXPECT_EQ(D3DXGetImageInfoFromFileA(nullptr, &info), D3DERR_INVALIDCALL);
}

TEST_F(D3dx8Texture, LoadsTheTexelsOfEveryKind) {
  Pixels p = img::testing::Pattern(8, 4, true);
  struct Case {
    const char* name;
    Bytes file;
    D3DFORMAT format;
    std::vector<uint32_t> texels;
    int tolerance;
  } cases[] = {
      {"c.tga", img::testing::WriteTga(p, 24, true, true), D3DFMT_X8R8G8B8, Opaque(p.argb), 0},
      {"d.tga", img::testing::WriteTga(p, 32, false, false), D3DFMT_A8R8G8B8, p.argb, 0},
      {"c.bmp", img::testing::WriteBmp(p, 8, true), D3DFMT_X8R8G8B8, Opaque(p.argb), 0},
      {"d.bmp", img::testing::WriteBmp(p, 24, false), D3DFMT_X8R8G8B8, Opaque(p.argb), 0},
      {"c.png", img::testing::WritePng(p, PNG_COLOR_TYPE_RGBA), D3DFMT_A8R8G8B8, p.argb, 0},
      {"c.dds", img::testing::WriteDds(img::PixelFormat::A8R8G8B8, 8, 4, 1, false), D3DFMT_A8R8G8B8,
       img::testing::DdsLevelPixels(img::PixelFormat::A8R8G8B8, 8, 4, 0, 0).argb, 0},
  };
  // 24-bit and 8-bit sources load as X8R8G8B8 and read back with alpha 0xff, hence Opaque. The
  // 32-bit TGA, the RGBA PNG and the A8R8G8B8 DDS keep their alpha.
  for (const Case& c : cases) {
    IDirect3DTexture8* texture = nullptr;
    D3DXIMAGE_INFO info{};
    // The same call fills info, which must report the file's width.
    ASSERT_EQ(Load(Write(c.name, c.file), &texture, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN,
                   D3DX_FILTER_POINT, D3DX_FILTER_NONE, 0, &info),
              D3D_OK)
        << c.name;
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, c.format) << c.name;
    EXPECT_EQ(desc.Width, 8u) << c.name;
    EXPECT_EQ(desc.Height, 4u) << c.name;
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED) << c.name;
    EXPECT_EQ(texture->GetLevelCount(), 1u) << c.name;
    EXPECT_EQ(info.Width, 8u) << c.name;
    EXPECT_EQ(Read(texture), c.texels) << c.name;
    texture->Release();
  }

  // JPEG: lossy, so close rather than equal; always without alpha.
  Pixels smooth;
  smooth.width = 8;
  smooth.height = 8;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) smooth.argb.push_back(0xff000000u | (x * 16 << 16) | (y * 16 << 8) | 0x80);
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(Load(Write("e.jpg", img::testing::WriteJpeg(smooth, 95)), &texture), D3D_OK);
  D3DSURFACE_DESC desc;
  texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  std::vector<uint32_t> got = Read(texture);
  for (size_t i = 0; i < got.size(); ++i)
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int((got[i] >> shift) & 0xff), int((smooth.argb[i] >> shift) & 0xff), 16) << i;
  texture->Release();
}

TEST_F(D3dx8Texture, DxtFileKeepsItsBlocksAndMipLevels) {
  // Without DXT5 support on the device there is nothing to check.
  if (!Supports(D3DFMT_DXT5)) GTEST_SKIP() << "device has no DXT5 textures";
  Bytes file = img::testing::WriteDds(img::PixelFormat::DXT5, 8, 8, 4, false);
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(Load(Write("f.dds", file), &texture, D3DX_DEFAULT, D3DX_DEFAULT, 4, D3DFMT_UNKNOWN, D3DX_FILTER_POINT,
                 D3DX_FILTER_POINT),
            D3D_OK);
  ASSERT_EQ(texture->GetLevelCount(), 4u);
  D3DSURFACE_DESC desc;
  texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_DXT5);
  // Levels 8x8, 4x4, 2x2 and 1x1: 64, 16, 16 and 16 bytes after the header.
  size_t offset = 128;
  // Each level's raw bytes must equal the next run in the file. DDS places a 4-byte magic and a
  // 124-byte header first, hence the start at 128.
  for (UINT level = 0; level < 4; ++level) {
    Bytes raw = Raw(texture, level);
    EXPECT_EQ(raw, Bytes(file.begin() + ptrdiff_t(offset), file.begin() + ptrdiff_t(offset + raw.size()))) << level;
    offset += raw.size();
  }
  // 128 + 64 + 16 + 16 + 16 = 240, so the four levels account for the whole file.
  EXPECT_EQ(offset, file.size());
  texture->Release();

  // Made at half the size, the texture starts at the file's 4x4 level.
  ASSERT_EQ(Load(Write("f.dds", file), &texture, 4, 4, 3, D3DFMT_UNKNOWN, D3DX_FILTER_POINT, D3DX_FILTER_POINT),
            D3D_OK);
  ASSERT_EQ(texture->GetLevelCount(), 3u);
  offset = 128 + 64;
  for (UINT level = 0; level < 3; ++level) {
    Bytes raw = Raw(texture, level);
    EXPECT_EQ(raw, Bytes(file.begin() + ptrdiff_t(offset), file.begin() + ptrdiff_t(offset + raw.size()))) << level;
    offset += raw.size();
  }
  texture->Release();
}

TEST_F(D3dx8Texture, ConvertsToTheRequestedFormat) {
  Pixels p = img::testing::Pattern(8, 4, true);
  std::string path = Write("g.tga", img::testing::WriteTga(p, 32, false, false));
  for (D3DFORMAT format : {D3DFMT_A1R5G5B5, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_DXT1,
                           D3DFMT_DXT5}) {
    // Formats the device cannot hold are skipped without failing.
    if (!Supports(format)) continue;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(Load(path, &texture, D3DX_DEFAULT, D3DX_DEFAULT, 1, format), D3D_OK) << format;
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, format);
    // The expected texels pass through the same format, so the quantisation matches.
    EXPECT_EQ(Read(texture), Through(ToPixel(format), p)) << format;
    texture->Release();
  }
}

TEST_F(D3dx8Texture, DefaultMipChainIsBoxFiltered) {
  Pixels p = img::testing::Pattern(8, 4, true);
  std::string path = Write("h.tga", img::testing::WriteTga(p, 32, false, true));
  IDirect3DTexture8* texture = nullptr;
  // D3DX_DEFAULT for both the level count and the mip filter asks for a full chain. A8R8G8B8 keeps
  // the averages exact.
  ASSERT_EQ(Load(path, &texture, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_A8R8G8B8, D3DX_FILTER_POINT,
                 D3DX_DEFAULT),
            D3D_OK);
  // A device without mipmap support gives a single level.
  if (!(Caps().TextureCaps & D3DPTEXTURECAPS_MIPMAP)) {
    EXPECT_EQ(texture->GetLevelCount(), 1u);
  } else {
    ASSERT_EQ(texture->GetLevelCount(), 4u);  // 8x4, 4x2, 2x1, 1x1
    std::vector<uint32_t> level1 = Read(texture, 1);
    // Level 1 is 4 by 2, and its texel 0 averages the top-left 2 by 2 source block.
    EXPECT_EQ(level1[0], Average({p.At(0, 0), p.At(1, 0), p.At(0, 1), p.At(1, 1)}));
    // Index 7 of the 4-wide level is x = 3, y = 1, which covers source columns 6 and 7 and rows 2
    // and 3.
    EXPECT_EQ(level1[7], Average({p.At(6, 2), p.At(7, 2), p.At(6, 3), p.At(7, 3)}));
    std::vector<uint32_t> level2 = Read(texture, 2);
    // Level 2 is 2 by 1. Its texel 1 averages level 1's x = 2 to 3 and y = 0 to 1, which are
    // indices 2, 3, 6 and 7.
    EXPECT_EQ(level2[1], Average({level1[2], level1[3], level1[6], level1[7]}));
  }
  texture->Release();
}

TEST_F(D3dx8Texture, ScalesWithPointOrBoxFilter) {
  Pixels p = img::testing::Pattern(8, 8, true);
  std::string path = Write("i.tga", img::testing::WriteTga(p, 32, false, true));
  // Halving 8 by 8 to 4 by 4, box and linear must both give the 2 by 2 mean. Point must pick the
  // lower-right texel of each block, so x = 1, y = 0 takes (3, 1).
  for (DWORD filter : {DWORD(D3DX_FILTER_POINT), DWORD(D3DX_FILTER_BOX), DWORD(D3DX_FILTER_LINEAR)}) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(Load(path, &texture, 4, 4, 1, D3DFMT_A8R8G8B8, filter), D3D_OK);
    std::vector<uint32_t> texels = Read(texture);
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 4; ++x) {
        uint32_t want = filter == D3DX_FILTER_POINT ? p.At(2 * x + 1, 2 * y + 1)
                                                    : Average({p.At(2 * x, 2 * y), p.At(2 * x + 1, 2 * y),
                                                               p.At(2 * x, 2 * y + 1), p.At(2 * x + 1, 2 * y + 1)});
        EXPECT_EQ(texels[y * 4 + x], want) << "filter " << filter << " at " << x << "," << y;
      }
    }
    texture->Release();
  }
  // A size of 0 is the file's own: 8 wide.
  IDirect3DTexture8* texture = nullptr;
  // The height of 4 is used as given, so only the width comes from the file.
  ASSERT_EQ(Load(path, &texture, 0, 4), D3D_OK);
  D3DSURFACE_DESC desc;
  texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 8u);
  EXPECT_EQ(desc.Height, 4u);
  texture->Release();
}

TEST_F(D3dx8Texture, OddSizesFollowTheDevicesPowerOfTwoRule) {
  Pixels p = img::testing::Pattern(5, 3, false);
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(Load(Write("j.bmp", img::testing::WriteBmp(p, 24, false)), &texture), D3D_OK);
  D3DSURFACE_DESC desc;
  texture->GetLevelDesc(0, &desc);
  DWORD caps = Caps().TextureCaps;
  // The size is rounded up only where POW2 is set without the conditional exception, which turns 5
  // by 3 into 8 by 4.
  bool pow2 = (caps & D3DPTEXTURECAPS_POW2) && !(caps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
  EXPECT_EQ(desc.Width, pow2 ? 8u : 5u);
  EXPECT_EQ(desc.Height, pow2 ? 4u : 3u);
  // Texels are compared only when the file's own size is kept.
  if (!pow2) {
    EXPECT_EQ(Read(texture), Opaque(p.argb));
  }
  texture->Release();
}

TEST_F(D3dx8Texture, ColourKeyBecomesTransparentBlack) {
  Pixels p = img::testing::Pattern(4, 4, false);
  // Texel 5 copies texel 0, so two texels match the key.
  p.argb[5] = p.argb[0];
  IDirect3DTexture8* texture = nullptr;
  // With no filter, texels map one to one. The key is texel 0's colour.
  ASSERT_EQ(Load(Write("k.tga", img::testing::WriteTga(p, 24, false, true)), &texture, D3DX_DEFAULT, D3DX_DEFAULT, 1,
                 D3DFMT_A8R8G8B8, D3DX_FILTER_NONE, D3DX_FILTER_NONE, p.argb[0]),
            D3D_OK);
  std::vector<uint32_t> texels = Read(texture);
  // Keyed texels become 0, transparent black, not just texels with alpha cleared.
  EXPECT_EQ(texels[0], 0u);
  EXPECT_EQ(texels[5], 0u);
  // A texel that does not match the key keeps its colour.
  EXPECT_EQ(texels[1], p.argb[1]);
  texture->Release();
}

TEST_F(D3dx8Texture, BadFilesAndArgumentsFailCleanly) {
  Bytes missingFace = img::testing::WriteDds(img::PixelFormat::DXT1, 4, 4, 1, true);
  missingFace[112] = 0x00;
  missingFace[113] = 0xfa;  // caps2 without the -Y face
  Bytes png = img::testing::WritePng(img::testing::Pattern(8, 8, false), PNG_COLOR_TYPE_RGB);
  // A PNG cut to half its length.
  png.resize(png.size() / 2);
  Bytes hugeTga = img::testing::TgaHeader(2, 40000, 40000, 32, 8);
  struct {
    const char* name;
    Bytes file;
  } files[] = {{"l.dds", missingFace}, {"l.png", png}, {"l.tga", hugeTga}, {"l.bmp", Bytes{'B', 'M', 1}}};
  for (auto& f : files) {
    // A non-null sentinel, so the test can see that a failed load writes null.
    IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(1);
    EXPECT_EQ(Load(Write(f.name, f.file), &texture), D3DXERR_INVALIDDATA) << f.name;
    EXPECT_EQ(texture, nullptr) << f.name;
  }
  std::string good = Write("m.tga", img::testing::WriteTga(img::testing::Pattern(4, 4, false), 24, false, false));
  IDirect3DTexture8* texture = nullptr;
  // A filter of 7 is an invalid call, not bad data.
  EXPECT_EQ(Load(good, &texture, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN, 7), D3DERR_INVALIDCALL);
  // A null device is an invalid call.
  EXPECT_EQ(D3DXCreateTextureFromFileExA(nullptr, good.c_str(), 0, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                         D3DX_FILTER_POINT, D3DX_FILTER_NONE, 0, nullptr, nullptr, &texture),
            D3DERR_INVALIDCALL);
  // A null output pointer is an invalid call.
  EXPECT_EQ(Load(good, nullptr), D3DERR_INVALIDCALL);
  // The description for an invalid call must not be empty.
  EXPECT_STRNE(DXGetErrorDescription8(D3DERR_INVALIDCALL), "");
}

TEST_F(D3dx8Texture, DefaultPoolTexturesAreUploaded) {
  IDirect3DTexture8* texture = nullptr;
  std::string path = Write("n.tga", img::testing::WriteTga(img::testing::Pattern(8, 8, true), 32, false, false));
  // The texture is in the default pool with a full box-filtered chain. Only its pool is checked,
  // and no texels are read back.
  ASSERT_EQ(Load(path, &texture, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DFMT_UNKNOWN, D3DX_FILTER_POINT,
                 D3DX_FILTER_BOX, 0, nullptr, D3DPOOL_DEFAULT),
            D3D_OK);
  D3DSURFACE_DESC desc;
  texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
  texture->Release();
}

TEST_F(D3dx8Texture, CubeMapFacesAndTheSkyColourReduction) {
  if (!(Caps().TextureCaps & D3DPTEXTURECAPS_CUBEMAP)) GTEST_SKIP() << "device has no cube maps";
  std::string path = Write("sky.dds", img::testing::WriteDds(img::PixelFormat::A8R8G8B8, 4, 4, 1, true));
  IDirect3DCubeTexture8* cube = nullptr;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXCreateCubeTextureFromFileExA(device_, path.c_str(), D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                             D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_NONE, 0, &info, nullptr,
                                             &cube),
            D3D_OK);
  EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
  // Each of the six faces must match what the writer stored for that face.
  for (UINT face = 0; face < 6; ++face) {
    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface), D3D_OK);
    std::vector<uint32_t> want = img::testing::DdsLevelPixels(img::PixelFormat::A8R8G8B8, 4, 4, face, 0).argb;
    EXPECT_EQ(Read(surface), want) << face;

    if (face == 3) {
      // The sky colour: face 3 reduced to one texel with the point filter.
      IDirect3DTexture8* one = nullptr;
      // A 1 by 1 target for reducing the face.
      ASSERT_EQ(D3DXCreateTexture(device_, 1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &one), D3D_OK);
      IDirect3DSurface8* target = nullptr;
      one->GetSurfaceLevel(0, &target);
      EXPECT_EQ(D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, surface, nullptr, nullptr, D3DX_FILTER_POINT, 0),
                D3D_OK);
      // Going from 4 by 4 to 1 by 1, the point filter must pick texel (2, 2), which is index 2 * 4
      // + 2 = 10.
      EXPECT_EQ(Read(target)[0], want[2 * 4 + 2]);  // the centre texel
      target->Release();
      one->Release();
    }
    // A face into a texture of the viewer's format setting (A1R5G5B5 or the default).
    for (D3DFORMAT format : {D3DFMT_UNKNOWN, D3DFMT_A1R5G5B5}) {
      IDirect3DTexture8* copy = nullptr;
      // D3DFMT_UNKNOWN must give A8R8G8B8, which is checked next. The expected texels go through
      // the resulting format with Through.
      ASSERT_EQ(D3DXCreateTexture(device_, 4, 4, 1, 0, format, D3DPOOL_MANAGED, &copy), D3D_OK);
      D3DSURFACE_DESC desc;
      copy->GetLevelDesc(0, &desc);
      EXPECT_EQ(desc.Format, format == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : format);
      IDirect3DSurface8* target = nullptr;
      copy->GetSurfaceLevel(0, &target);
      EXPECT_EQ(D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, surface, nullptr, nullptr, D3DX_FILTER_POINT, 0),
                D3D_OK);
      Pixels face4x4;
      face4x4.width = face4x4.height = 4;
      face4x4.argb = want;
      EXPECT_EQ(Read(target), Through(ToPixel(desc.Format), face4x4)) << face << " " << desc.Format;
      target->Release();
      copy->Release();
    }
    surface->Release();
  }
  cube->Release();

  // A plain picture is no cube map.
  std::string flat = Write("flat.tga", img::testing::WriteTga(img::testing::Pattern(4, 4, false), 24, false, false));
  // A flat image is rejected as invalid data, not as an invalid call.
  EXPECT_EQ(D3DXCreateCubeTextureFromFileExA(device_, flat.c_str(), D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                             D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_NONE, 0, nullptr, nullptr,
                                             &cube),
            D3DXERR_INVALIDDATA);
}

TEST_F(D3dx8Texture, DxtCubeFaceCopiesBlockForBlock) {
  // Skips unless the device has cube maps and DXT1 cube textures.
  if (!(Caps().TextureCaps & D3DPTEXTURECAPS_CUBEMAP) || !Supports(D3DFMT_DXT1, D3DRTYPE_CUBETEXTURE))
    GTEST_SKIP() << "device has no DXT1 cube maps";
  Bytes file = img::testing::WriteDds(img::PixelFormat::DXT1, 8, 8, 1, true);
  std::string path = Write("sky-dxt.dds", file);
  IDirect3DCubeTexture8* cube = nullptr;
  ASSERT_EQ(D3DXCreateCubeTextureFromFileExA(device_, path.c_str(), 8, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                             D3DX_FILTER_POINT, D3DX_FILTER_NONE, 0, nullptr, nullptr, &cube),
            D3D_OK);
  IDirect3DSurface8* face = nullptr;
  // NEGATIVE_X is face 1 in the cube face order.
  ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_X, 0, &face), D3D_OK);
  IDirect3DTexture8* copy = nullptr;
  ASSERT_EQ(D3DXCreateTexture(device_, 8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &copy), D3D_OK);
  IDirect3DSurface8* target = nullptr;
  copy->GetSurfaceLevel(0, &target);
  // DXT1 to DXT1 at the same size. An 8 by 8 DXT1 face is four 8-byte blocks, 32 bytes in all, so
  // face 1 lies from 128 + 32 to 128 + 64 and must be copied byte for byte.
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, face, nullptr, nullptr, D3DX_FILTER_POINT, 0), D3D_OK);
  // Face 1's four blocks follow face 0's in the file.
  EXPECT_EQ(Raw(copy, 0), Bytes(file.begin() + 128 + 32, file.begin() + 128 + 64));
  target->Release();
  copy->Release();
  face->Release();
  cube->Release();
}

TEST_F(D3dx8Texture, LoadSurfaceIntoAPartOfTheDestination) {
  Pixels p = img::testing::Pattern(4, 4, true);
  IDirect3DTexture8* source = nullptr;
  ASSERT_EQ(Load(Write("o.tga", img::testing::WriteTga(p, 32, false, true)), &source, D3DX_DEFAULT, D3DX_DEFAULT, 1,
                 D3DFMT_A8R8G8B8),
            D3D_OK);
  IDirect3DTexture8* dest = nullptr;
  // The 8 by 8 destination has no alpha, so everything read from it comes back with alpha 0xff.
  ASSERT_EQ(D3DXCreateTexture(device_, 8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &dest), D3D_OK);
  IDirect3DSurface8 *from = nullptr, *to = nullptr;
  source->GetSurfaceLevel(0, &from);
  dest->GetSurfaceLevel(0, &to);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(to->LockRect(&locked, nullptr, 0), D3D_OK);
  // Each row's 8 texels are 32 bytes set to 0x11, which read back as 0xff111111.
  for (int y = 0; y < 8; ++y) std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, 0x11, 32);
  to->UnlockRect();

  // RECTs exclude their right and bottom edges, so this copies a 2 by 2 block from source (1, 1)
  // to destination (4, 2).
  RECT srcRect = {1, 1, 3, 3}, dstRect = {4, 2, 6, 4};
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, &dstRect, from, nullptr, &srcRect, D3DX_FILTER_POINT, 0), D3D_OK);
  std::vector<uint32_t> texels = Read(to);
  // (4, 2) receives source (1, 1), and (5, 3) receives (2, 2), with alpha forced by the X8
  // destination.
  EXPECT_EQ(texels[2 * 8 + 4], p.At(1, 1) | 0xff000000u);
  EXPECT_EQ(texels[3 * 8 + 5], p.At(2, 2) | 0xff000000u);
  EXPECT_EQ(texels[2 * 8 + 3], 0xff111111u);  // outside the rectangle: untouched
  EXPECT_EQ(texels[0], 0xff111111u);

  // This rectangle runs past the edge of the 8 by 8 surface.
  RECT outside = {6, 6, 10, 10};
  EXPECT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, &outside, from, nullptr, nullptr, D3DX_FILTER_POINT, 0),
            D3DERR_INVALIDCALL);
  // A filter of 99 is an invalid call.
  EXPECT_EQ(D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, 99, 0), D3DERR_INVALIDCALL);
  from->Release();
  to->Release();
  source->Release();
  dest->Release();
}

TEST_F(D3dx8Texture, CreateTextureFillsInSizeLevelsAndFormat) {
  struct {
    UINT width, height, levels;
    D3DFORMAT format;
    UINT wantWidth, wantHeight, wantLevels;
    D3DFORMAT wantFormat;
  } cases[] = {
      {0, 0, 0, D3DFMT_UNKNOWN, 256, 256, 9, D3DFMT_A8R8G8B8},
      {2, 2, 0, D3DFMT_X8R8G8B8, 2, 2, 2, D3DFMT_X8R8G8B8},
      {D3DX_DEFAULT, 16, 1, D3DFMT_A8R8G8B8, 16, 16, 1, D3DFMT_A8R8G8B8},
      {32, 8, 3, D3DFMT_A1R5G5B5, 32, 8, 3, D3DFMT_A1R5G5B5},
  };
  // Without mipmap support every case expects a single level.
  bool mips = Caps().TextureCaps & D3DPTEXTURECAPS_MIPMAP;
  for (auto& c : cases) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device_, c.width, c.height, c.levels, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, c.wantWidth);
    EXPECT_EQ(desc.Height, c.wantHeight);
    EXPECT_EQ(desc.Format, c.wantFormat);
    EXPECT_EQ(texture->GetLevelCount(), mips ? c.wantLevels : 1u);
    texture->Release();
  }
}

}  // namespace
