// Texture creation from image files and surface copies for Direct3D 8.
//
// Filtering: D3DX_FILTER_NONE copies without scaling (outside the source is
// transparent black), POINT takes the nearest texel, and LINEAR, TRIANGLE,
// BOX and D3DX_DEFAULT all use a box filter. Mip levels the file does not
// hold are made from the level above: a 2x2 box average, or the nearest
// texel when the mip filter is NONE or POINT. Mirror and dither flags are
// accepted and ignored; palettes are neither read nor returned.
#include "d3dx8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "ImageDecode.h"
#include "PixelFormat.h"
#include "Resample.h"

namespace img = tarvex::image;

namespace {

// Only formats the image library can unpack or pack are mapped. Everything else, P8 included,
// becomes Unknown, which Usable and D3DXLoadSurfaceFromSurface both reject.
img::PixelFormat ToPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R8G8B8: return img::PixelFormat::R8G8B8;
    case D3DFMT_A8R8G8B8: return img::PixelFormat::A8R8G8B8;
    case D3DFMT_X8R8G8B8: return img::PixelFormat::X8R8G8B8;
    case D3DFMT_R5G6B5: return img::PixelFormat::R5G6B5;
    case D3DFMT_X1R5G5B5: return img::PixelFormat::X1R5G5B5;
    case D3DFMT_A1R5G5B5: return img::PixelFormat::A1R5G5B5;
    case D3DFMT_A4R4G4B4: return img::PixelFormat::A4R4G4B4;
    case D3DFMT_X4R4G4B4: return img::PixelFormat::X4R4G4B4;
    case D3DFMT_A8: return img::PixelFormat::A8;
    case D3DFMT_L8: return img::PixelFormat::L8;
    case D3DFMT_A8L8: return img::PixelFormat::A8L8;
    case D3DFMT_DXT1: return img::PixelFormat::DXT1;
    case D3DFMT_DXT3: return img::PixelFormat::DXT3;
    case D3DFMT_DXT5: return img::PixelFormat::DXT5;
    default: return img::PixelFormat::Unknown;
  }
}

// P8 maps here even though ToPixel has no way back from it. This lets a palette file's format be
// reported in image info, but Usable always fails on P8, so it is never chosen as a format.
D3DFORMAT ToD3D(img::PixelFormat format) {
  switch (format) {
    case img::PixelFormat::R8G8B8: return D3DFMT_R8G8B8;
    case img::PixelFormat::A8R8G8B8: return D3DFMT_A8R8G8B8;
    case img::PixelFormat::X8R8G8B8: return D3DFMT_X8R8G8B8;
    case img::PixelFormat::R5G6B5: return D3DFMT_R5G6B5;
    case img::PixelFormat::X1R5G5B5: return D3DFMT_X1R5G5B5;
    case img::PixelFormat::A1R5G5B5: return D3DFMT_A1R5G5B5;
    case img::PixelFormat::A4R4G4B4: return D3DFMT_A4R4G4B4;
    case img::PixelFormat::X4R4G4B4: return D3DFMT_X4R4G4B4;
    case img::PixelFormat::A8: return D3DFMT_A8;
    case img::PixelFormat::L8: return D3DFMT_L8;
    case img::PixelFormat::A8L8: return D3DFMT_A8L8;
    case img::PixelFormat::P8: return D3DFMT_P8;
    case img::PixelFormat::DXT1: return D3DFMT_DXT1;
    case img::PixelFormat::DXT3: return D3DFMT_DXT3;
    case img::PixelFormat::DXT5: return D3DFMT_DXT5;
    default: return D3DFMT_UNKNOWN;
  }
}

// Ok becomes D3D_OK, out of memory becomes E_OUTOFMEMORY, and every other decode status becomes
// D3DXERR_INVALIDDATA.
HRESULT FromStatus(img::DecodeStatus status) {
  if (status == img::DecodeStatus::Ok) return D3D_OK;
  return status == img::DecodeStatus::OutOfMemory ? E_OUTOFMEMORY : D3DXERR_INVALIDDATA;
}

// A file that cannot be opened reports D3DXERR_INVALIDDATA. The file is read whole, 64 KiB at a
// time, and then decoded. headerOnly lets the decoder fill in dimensions and formats without
// texels.
HRESULT LoadImageFile(LPCSTR path, bool headerOnly, img::Image* image) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return D3DXERR_INVALIDDATA;
  std::vector<uint8_t> bytes;
  HRESULT hr = D3D_OK;
  try {
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
      // Reading stops once the running total would pass 2^31 bytes. The file is closed and the
      // call fails before any decoding.
      if (bytes.size() + got > (size_t(1) << 31)) {
        hr = D3DXERR_INVALIDDATA;  // no texture file is this large
        break;
      }
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  std::fclose(file);
  if (FAILED(hr)) return hr;
  img::DecodeOptions options;
  options.headerOnly = headerOnly;
  return FromStatus(img::DecodeImage(bytes.data(), bytes.size(), options, image));
}

// A null info pointer is ignored and Depth is always 1. kinds is indexed by image.kind, so its
// order, BMP, JPG, TGA, PNG then DDS, must match that enumeration.
void FillInfo(const img::Image& image, D3DXIMAGE_INFO* info) {
  if (!info) return;
  static const D3DXIMAGE_FILEFORMAT kinds[] = {D3DXIFF_BMP, D3DXIFF_JPG, D3DXIFF_TGA, D3DXIFF_PNG, D3DXIFF_DDS};
  info->Width = image.width;
  info->Height = image.height;
  info->Depth = 1;
  info->MipLevels = image.mipLevels;
  info->Format = ToD3D(image.fileFormat);
  info->ResourceType = image.cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
  info->ImageFileFormat = kinds[static_cast<int>(image.kind)];
}

// D3DX_DEFAULT is tested whole first, because masking would leave its low 16 bits, which match
// none of the cases. Otherwise only the low 16 bits choose the filter, so mirror and dither flags
// in the high bits drop out. An unknown filter returns false, which callers turn into
// D3DERR_INVALIDCALL.
bool ParseFilter(DWORD filter, img::ScaleFilter* out) {
  if (filter == D3DX_DEFAULT) {
    *out = img::ScaleFilter::Box;
    return true;
  }
  switch (filter & 0xffff) {
    case D3DX_FILTER_NONE: *out = img::ScaleFilter::None; return true;
    case D3DX_FILTER_POINT: *out = img::ScaleFilter::Point; return true;
    case D3DX_FILTER_LINEAR:
    case D3DX_FILTER_TRIANGLE:
    case D3DX_FILTER_BOX: *out = img::ScaleFilter::Box; return true;
    default: return false;
  }
}

// Counts halvings of the larger side down to 1. For 256x64 that is 256, 128, ..., 2, 1, which is 9
// levels.
UINT FullChain(UINT width, UINT height) {
  UINT levels = 1;
  for (UINT size = std::max(width, height); size > 1; size >>= 1) ++levels;
  return levels;
}

// For example, 300 gives 512. The cap stops p at 2^31, so a v above it cannot push the shift past
// the top bit to 0.
UINT NextPowerOfTwo(UINT v) {
  UINT p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

// What the device offers, read once per call.
class DeviceQuery {
 public:
  // ok_ holds only if all four queries succeed, and the chain stops at the first failure. d3d_,
  // once obtained, carries a reference the destructor releases even when a later query failed.
  explicit DeviceQuery(IDirect3DDevice8* device) {
    ok_ = SUCCEEDED(device->GetDeviceCaps(&caps)) && SUCCEEDED(device->GetDirect3D(&d3d_)) &&
          SUCCEEDED(device->GetCreationParameters(&params_)) && SUCCEEDED(device->GetDisplayMode(&mode_));
  }
  ~DeviceQuery() {
    if (d3d_) d3d_->Release();
  }
  DeviceQuery(const DeviceQuery&) = delete;
  DeviceQuery& operator=(const DeviceQuery&) = delete;

  bool Ok() const { return ok_; }
  // Usable means the device takes it and we can write its texels.
  bool Usable(D3DRESOURCETYPE type, DWORD usage, D3DFORMAT format) const {
    // The format is checked against the adapter and device type the device was created with, and
    // against the current display mode's format.
    return ToPixel(format) != img::PixelFormat::Unknown &&
           SUCCEEDED(d3d_->CheckDeviceFormat(params_.AdapterOrdinal, params_.DeviceType, mode_.Format, usage,
                                             type, format));
  }

  // caps is public so Requirements can read the texture capabilities and the maximum sizes
  // directly.
  D3DCAPS8 caps{};

 private:
  bool ok_ = false;
  IDirect3D8* d3d_ = nullptr;
  D3DDEVICE_CREATION_PARAMETERS params_{};
  D3DDISPLAYMODE mode_{};
};

// The requested format when the device takes it, else the nearest we know
// with or without alpha as the request (or the file) has it. Unknown means
// the file's own format; 24-bit and palette files become 32-bit.
D3DFORMAT ChooseFormat(const DeviceQuery& query, D3DRESOURCETYPE type, DWORD usage, D3DFORMAT wanted,
                       const img::Image* source) {
  // The list holds at most six entries: the request or up to two formats from the source, plus
  // four fallbacks at most.
  D3DFORMAT candidates[8];
  size_t count = 0;
  bool alpha;
  // For example, a request for R5G6B5 that the device refuses tries R5G6B5, then X8R8G8B8, R5G6B5
  // again, X1R5G5B5 and A8R8G8B8.
  if (wanted != D3DFMT_UNKNOWN) {
    candidates[count++] = wanted;
    alpha = img::HasAlpha(ToPixel(wanted)) || wanted == D3DFMT_P8;
  } else if (source) {
    // The file's own format is skipped when it is 24-bit or palette, so the decoded format in
    // source->format is the first tried.
    if (source->fileFormat != img::PixelFormat::R8G8B8 && source->fileFormat != img::PixelFormat::P8) {
      candidates[count++] = ToD3D(source->fileFormat);
    }
    candidates[count++] = ToD3D(source->format);
    alpha = img::HasAlpha(source->format);
  } else {
    // With no request and no image, the formats with alpha are tried.
    alpha = true;
  }
  static const D3DFORMAT withAlpha[] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
  static const D3DFORMAT opaque[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A8R8G8B8};
  const D3DFORMAT* fallback = alpha ? withAlpha : opaque;
  size_t fallbacks = alpha ? std::size(withAlpha) : std::size(opaque);
  for (size_t i = 0; i < fallbacks; ++i) candidates[count++] = fallback[i];
  for (size_t i = 0; i < count; ++i) {
    if (query.Usable(type, usage, candidates[i])) return candidates[i];
  }
  return D3DFMT_UNKNOWN;
}

// Size, level count and format as the device can make them.
HRESULT Requirements(const DeviceQuery& query, D3DRESOURCETYPE type, UINT* width, UINT* height, UINT* levels,
                     DWORD usage, D3DFORMAT* format, const img::Image* source) {
  // The chosen format goes back through *format, so callers create the texture in exactly the
  // format that was checked.
  D3DFORMAT chosen = ChooseFormat(query, type, usage, *format, source);
  if (chosen == D3DFMT_UNKNOWN) return D3DERR_INVALIDCALL;
  *format = chosen;
  bool cube = type == D3DRTYPE_CUBETEXTURE;
  bool blocks = img::IsBlockCompressed(ToPixel(chosen));
  DWORD caps = query.caps.TextureCaps;
  // Zero sizes become 1. Block-compressed formats round each side up to a multiple of 4, so 5x3
  // becomes 8x4.
  UINT w = std::max<UINT>(*width, 1), h = std::max<UINT>(*height, 1);
  if (blocks) {
    w = (w + 3) & ~3u;
    h = (h + 3) & ~3u;
  }
  bool wantsMips = *levels != 1;
  // Non-power-of-two sides are kept only when the device allows them conditionally and the texture
  // has one level and no block compression. Cube maps follow the cube flag alone.
  bool pow2 = cube ? (caps & D3DPTEXTURECAPS_CUBEMAP_POW2) != 0
                   : (caps & D3DPTEXTURECAPS_POW2) &&
                         (!(caps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || wantsMips || blocks);
  if (pow2) {
    w = NextPowerOfTwo(w);
    h = NextPowerOfTwo(h);
  }
  // Cube maps and square-only devices take the larger side for both sides.
  if (cube || (caps & D3DPTEXTURECAPS_SQUAREONLY)) w = h = std::max(w, h);
  if (query.caps.MaxTextureWidth) w = std::min<UINT>(w, query.caps.MaxTextureWidth);
  if (query.caps.MaxTextureHeight && !cube) h = std::min<UINT>(h, query.caps.MaxTextureHeight);
  // A cube's height is never clamped on its own; it follows the already clamped width.
  if (cube) h = w;
  UINT full = FullChain(w, h);
  // Zero or D3DX_DEFAULT asks for the full chain, and larger requests are cut to it. For example,
  // 300x200 on a power-of-two device becomes 512x256 with 10 levels; asking for 3 gives 3, and
  // asking for 20 gives 10.
  UINT n = (*levels == 0 || *levels == D3DX_DEFAULT) ? full : std::min(*levels, full);
  // A device without mipmapping for this resource type always gets a single level.
  if (!(caps & (cube ? D3DPTEXTURECAPS_MIPCUBEMAP : D3DPTEXTURECAPS_MIPMAP))) n = 1;
  *width = w;
  *height = h;
  *levels = n;
  return D3D_OK;
}

// Where the texels of one level go: a texture level or a cube face level.
struct LevelTarget {
  // Exactly one of texture and cube is set. Lock and Unlock use the texture when it is non-null,
  // and otherwise the cube face.
  IDirect3DTexture8* texture = nullptr;
  IDirect3DCubeTexture8* cube = nullptr;
  D3DCUBEMAP_FACES face = D3DCUBEMAP_FACE_POSITIVE_X;

  HRESULT Lock(UINT level, D3DLOCKED_RECT* rect) const {
    return texture ? texture->LockRect(level, rect, nullptr, 0) : cube->LockRect(face, level, rect, nullptr, 0);
  }
  void Unlock(UINT level) const {
    if (texture) {
      texture->UnlockRect(level);
    } else {
      cube->UnlockRect(face, level);
    }
  }
};

// A key of 0 turns keying off. A match must be exact, alpha included, and a matched texel becomes
// 0, which is transparent black.
void ApplyColourKey(std::vector<uint32_t>& argb, D3DCOLOR key) {
  if (key == 0) return;
  for (uint32_t& c : argb) {
    if (c == key) c = 0;
  }
}

// When raw is given, rows are copied as they are: RowBytes each, RowCount of them (block rows for
// DXTn), with the source and target pitches stepped separately. Otherwise the ARGB texels are
// packed into the format. The level is always unlocked once the lock has succeeded.
HRESULT WriteLevel(const LevelTarget& target, UINT level, img::PixelFormat format, UINT width, UINT height,
                   const uint32_t* argb, const uint8_t* raw, size_t rawPitch) {
  D3DLOCKED_RECT locked;
  HRESULT hr = target.Lock(level, &locked);
  if (FAILED(hr)) return hr;
  auto* dst = static_cast<uint8_t*>(locked.pBits);
  if (raw) {
    size_t rowBytes = size_t(img::RowBytes(format, width));
    for (uint32_t row = 0; row < img::RowCount(format, height); ++row) {
      std::memcpy(dst + size_t(row) * locked.Pitch, raw + size_t(row) * rawPitch, rowBytes);
    }
  } else {
    img::PackFromArgb(format, argb, width, height, dst, size_t(locked.Pitch));
  }
  target.Unlock(level);
  return D3D_OK;
}

// Fills every level of one face from the image: levels the file holds at
// the same size are taken from it (copied as they are when the format
// matches; a texture made smaller than the file starts at the file's level
// of that size), level 0 is otherwise scaled with `filter`, and the rest are
// made from the level above.
HRESULT FillLevels(const img::Image& image, UINT face, const LevelTarget& target, D3DFORMAT d3dFormat, UINT width,
                   UINT height, UINT levels, img::ScaleFilter filter, img::ScaleFilter mipFilter, D3DCOLOR key) {
  img::PixelFormat format = ToPixel(d3dFormat);
  UINT first = 0;  // the file's level that matches level 0, if any
  // first is the first file level whose size matches the texture's level 0. If none matches it
  // stays 0.
  for (UINT k = 0; k < image.mipLevels; ++k) {
    if (image.At(face, k).width == width && image.At(face, k).height == height) {
      first = k;
      break;
    }
  }
  try {
    std::vector<uint32_t> above;
    UINT aboveWidth = 0, aboveHeight = 0;
    bool aboveFromFile = false;  // `above` not unpacked yet: it is the file's level - 1
    for (UINT level = 0; level < levels; ++level) {
      // Each side halves per level but never drops below 1. For example, 256x64 at level 7 is 2x1.
      UINT w = std::max<UINT>(1, width >> level), h = std::max<UINT>(1, height >> level);
      UINT fileLevel = first + level;
      bool inFile = fileLevel < image.mipLevels && image.At(face, fileLevel).width == w &&
                    image.At(face, fileLevel).height == h;
      // Bytes are copied straight from the file only when the formats match and no colour key is
      // set, since a key must change texels.
      if (inFile && image.format == format && key == 0) {
        const img::Surface& s = image.At(face, fileLevel);
        HRESULT hr = WriteLevel(target, level, format, w, h, nullptr, image.Bits(face, fileLevel), s.pitch);
        if (FAILED(hr)) return hr;
        aboveFromFile = true;
        aboveWidth = w;
        aboveHeight = h;
        continue;
      }
      // A run of raw copies leaves above empty, so the last copied file level, fileLevel - 1, is
      // unpacked now to feed the next generated level.
      if (aboveFromFile) {
        above.assign(size_t(aboveWidth) * aboveHeight, 0);
        const img::Surface& s = image.At(face, fileLevel - 1);
        img::UnpackToArgb(image.format, image.Bits(face, fileLevel - 1), s.pitch, aboveWidth, aboveHeight,
                          above.data());
        aboveFromFile = false;
      }
      std::vector<uint32_t> current(size_t(w) * h);
      // A level the file holds is unpacked as it is. A level-0 size the file lacks is scaled from
      // the file's level 0. The colour key is applied before either use.
      if (inFile || level == 0) {
        UINT sourceLevel = inFile ? fileLevel : 0;
        const img::Surface& s = image.At(face, sourceLevel);
        std::vector<uint32_t> source(size_t(s.width) * s.height);
        img::UnpackToArgb(image.format, image.Bits(face, sourceLevel), s.pitch, s.width, s.height, source.data());
        ApplyColourKey(source, key);
        if (inFile) {
          current.swap(source);
        } else {
          img::Resample(filter, source.data(), s.width, s.height, current.data(), w, h);
        }
      } else if (mipFilter == img::ScaleFilter::Box) {
        img::HalveBox(above.data(), aboveWidth, aboveHeight, current.data());
      } else {
        img::Resample(img::ScaleFilter::Point, above.data(), aboveWidth, aboveHeight, current.data(), w, h);
      }
      HRESULT hr = WriteLevel(target, level, format, w, h, current.data(), nullptr, 0);
      if (FAILED(hr)) return hr;
      // The level just written becomes the source for the next one.
      above.swap(current);
      aboveWidth = w;
      aboveHeight = h;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return D3D_OK;
}

// Zero or D3DX_DEFAULT means the file's own size.
UINT Resolve(UINT requested, UINT fromFile) {
  return requested == 0 || requested == D3DX_DEFAULT ? fromFile : requested;
}

template <typename T>
void SafeRelease(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

}  // namespace

extern "C" {

// The image is decoded with headerOnly, so only the information fields are filled.
HRESULT WINAPI D3DXGetImageInfoFromFileA(LPCSTR pSrcFile, D3DXIMAGE_INFO* pSrcInfo) {
  if (!pSrcFile || !pSrcInfo) return D3DERR_INVALIDCALL;
  img::Image image;
  HRESULT hr = LoadImageFile(pSrcFile, true, &image);
  if (SUCCEEDED(hr)) FillInfo(image, pSrcInfo);
  return hr;
}

HRESULT WINAPI D3DXCheckTextureRequirements(IDirect3DDevice8* pDevice, UINT* pWidth, UINT* pHeight,
                                            UINT* pNumMipLevels, DWORD Usage, D3DFORMAT* pFormat, D3DPOOL Pool) {
  if (!pDevice) return D3DERR_INVALIDCALL;
  DeviceQuery query(pDevice);
  if (!query.Ok()) return D3DERR_INVALIDCALL;
  // A missing pointer reads as 0. For example, width 100 with height 0 gives 100x100, and neither
  // side known gives 256x256.
  UINT w = pWidth ? *pWidth : 0, h = pHeight ? *pHeight : 0;
  // Unknown sizes: 256, or the other side's size when only one is given.
  bool wKnown = w != 0 && w != D3DX_DEFAULT, hKnown = h != 0 && h != D3DX_DEFAULT;
  if (!wKnown) w = hKnown ? h : 256;
  if (!hKnown) h = wKnown ? w : 256;
  // A null level pointer asks for the full chain, and a null format pointer lets ChooseFormat pick
  // one.
  UINT levels = pNumMipLevels ? *pNumMipLevels : D3DX_DEFAULT;
  D3DFORMAT format = pFormat ? *pFormat : D3DFMT_UNKNOWN;
  HRESULT hr = Requirements(query, D3DRTYPE_TEXTURE, &w, &h, &levels, Usage, &format, nullptr);
  if (FAILED(hr)) return hr;
  if (pWidth) *pWidth = w;
  if (pHeight) *pHeight = h;
  if (pNumMipLevels) *pNumMipLevels = levels;
  if (pFormat) *pFormat = format;
  return D3D_OK;
}

HRESULT WINAPI D3DXCreateTexture(IDirect3DDevice8* pDevice, UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                                 D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture8** ppTexture) {
  if (!pDevice || !ppTexture) return D3DERR_INVALIDCALL;
  *ppTexture = nullptr;
  // The adjusted size, level count and format replace the arguments before CreateTexture is
  // called.
  HRESULT hr = D3DXCheckTextureRequirements(pDevice, &Width, &Height, &MipLevels, Usage, &Format, Pool);
  if (FAILED(hr)) return hr;
  return pDevice->CreateTexture(Width, Height, MipLevels, Usage, Format, Pool, ppTexture);
}

HRESULT WINAPI D3DXCreateTextureFromFileExA(IDirect3DDevice8* pDevice, LPCSTR pSrcFile, UINT Width, UINT Height,
                                            UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                            DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                            IDirect3DTexture8** ppTexture) {
  if (!pDevice || !pSrcFile || !ppTexture) return D3DERR_INVALIDCALL;
  *ppTexture = nullptr;
  img::ScaleFilter filter, mipFilter;
  if (!ParseFilter(Filter, &filter) || !ParseFilter(MipFilter, &mipFilter)) return D3DERR_INVALIDCALL;
  img::Image image;
  HRESULT hr = LoadImageFile(pSrcFile, false, &image);
  if (FAILED(hr)) return hr;
  DeviceQuery query(pDevice);
  if (!query.Ok()) return D3DERR_INVALIDCALL;
  // For example, a 300x200 file loaded with D3DX_DEFAULT sizes starts from 300x200, and
  // Requirements then adjusts it.
  UINT w = Resolve(Width, image.width), h = Resolve(Height, image.height), levels = MipLevels;
  D3DFORMAT format = Format;
  hr = Requirements(query, D3DRTYPE_TEXTURE, &w, &h, &levels, Usage, &format, &image);
  if (FAILED(hr)) return hr;

  // The default pool cannot be locked: fill a system-memory copy and upload it.
  bool staged = Pool == D3DPOOL_DEFAULT;
  IDirect3DTexture8* texture = nullptr;
  IDirect3DTexture8* fill = nullptr;
  // The staging copy matches the final texture's size, level count and format, but lives in system
  // memory with no usage flags.
  hr = pDevice->CreateTexture(w, h, levels, Usage, format, Pool, &texture);
  if (SUCCEEDED(hr) && staged) hr = pDevice->CreateTexture(w, h, levels, 0, format, D3DPOOL_SYSTEMMEM, &fill);
  if (SUCCEEDED(hr)) {
    if (!staged) fill = texture;
    LevelTarget target;
    target.texture = fill;
    // The level count is read from the created texture, so filling covers exactly the levels the
    // device made.
    hr = FillLevels(image, 0, target, format, w, h, fill->GetLevelCount(), filter, mipFilter, ColorKey);
  }
  if (SUCCEEDED(hr) && staged) hr = pDevice->UpdateTexture(fill, texture);
  // The staging texture is released on every path. The final texture is released on failure, and
  // *ppTexture is set only on success.
  if (staged) SafeRelease(fill);
  if (FAILED(hr)) {
    SafeRelease(texture);
    return hr;
  }
  // FillInfo ignores a null pSrcInfo, so the information is optional.
  FillInfo(image, pSrcInfo);
  *ppTexture = texture;
  return D3D_OK;
}

HRESULT WINAPI D3DXCreateTextureFromFileA(IDirect3DDevice8* pDevice, LPCSTR pSrcFile, IDirect3DTexture8** ppTexture) {
  // The defaults are file-sized, the full mip chain, managed pool, the file's format, box filters
  // and no colour key.
  return D3DXCreateTextureFromFileExA(pDevice, pSrcFile, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, ppTexture);
}

HRESULT WINAPI D3DXCreateCubeTextureFromFileExA(IDirect3DDevice8* pDevice, LPCSTR pSrcFile, UINT Size,
                                                UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                                DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                                D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                                IDirect3DCubeTexture8** ppCubeTexture) {
  if (!pDevice || !pSrcFile || !ppCubeTexture) return D3DERR_INVALIDCALL;
  *ppCubeTexture = nullptr;
  img::ScaleFilter filter, mipFilter;
  if (!ParseFilter(Filter, &filter) || !ParseFilter(MipFilter, &mipFilter)) return D3DERR_INVALIDCALL;
  img::Image image;
  HRESULT hr = LoadImageFile(pSrcFile, false, &image);
  if (FAILED(hr)) return hr;
  if (!image.cube) return D3DXERR_INVALIDDATA;  // cube maps come from DDS cube files only
  DeviceQuery query(pDevice);
  // The device must report cube map support, or the call fails before anything is created.
  if (!query.Ok() || !(query.caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP)) return D3DERR_INVALIDCALL;
  // The edge comes from the file's width, and height only carries the same value through
  // Requirements.
  UINT size = Resolve(Size, image.width), height = size, levels = MipLevels;
  D3DFORMAT format = Format;
  hr = Requirements(query, D3DRTYPE_CUBETEXTURE, &size, &height, &levels, Usage, &format, &image);
  if (FAILED(hr)) return hr;

  bool staged = Pool == D3DPOOL_DEFAULT;
  IDirect3DCubeTexture8* cube = nullptr;
  IDirect3DCubeTexture8* fill = nullptr;
  hr = pDevice->CreateCubeTexture(size, levels, Usage, format, Pool, &cube);
  // As with plain textures, a default-pool cube is filled through a system-memory copy and then
  // uploaded.
  if (SUCCEEDED(hr) && staged) hr = pDevice->CreateCubeTexture(size, levels, 0, format, D3DPOOL_SYSTEMMEM, &fill);
  if (SUCCEEDED(hr) && !staged) fill = cube;
  // All six faces are filled in enum order, 0 to 5, and the loop stops at the first failure.
  for (UINT face = 0; face < 6 && SUCCEEDED(hr); ++face) {
    LevelTarget target;
    target.cube = fill;
    target.face = static_cast<D3DCUBEMAP_FACES>(face);
    hr = FillLevels(image, face, target, format, size, size, fill->GetLevelCount(), filter, mipFilter, ColorKey);
  }
  if (SUCCEEDED(hr) && staged) hr = pDevice->UpdateTexture(fill, cube);
  if (staged) SafeRelease(fill);
  if (FAILED(hr)) {
    SafeRelease(cube);
    return hr;
  }
  FillInfo(image, pSrcInfo);
  *ppCubeTexture = cube;
  return D3D_OK;
}

HRESULT WINAPI D3DXLoadSurfaceFromSurface(IDirect3DSurface8* pDestSurface, const PALETTEENTRY* pDestPalette,
                                          const RECT* pDestRect, IDirect3DSurface8* pSrcSurface,
                                          const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect, DWORD Filter,
                                          D3DCOLOR ColorKey) {
  if (!pDestSurface || !pSrcSurface) return D3DERR_INVALIDCALL;
  img::ScaleFilter filter;
  if (!ParseFilter(Filter, &filter)) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC srcDesc, dstDesc;
  if (FAILED(pSrcSurface->GetDesc(&srcDesc)) || FAILED(pDestSurface->GetDesc(&dstDesc))) return D3DERR_INVALIDCALL;
  img::PixelFormat srcFormat = ToPixel(srcDesc.Format), dstFormat = ToPixel(dstDesc.Format);
  if (srcFormat == img::PixelFormat::Unknown || dstFormat == img::PixelFormat::Unknown) return D3DERR_INVALIDCALL;
  // whole[0] is the full source surface and whole[1] the full destination surface; they serve as
  // default rectangles and as bounds.
  RECT whole[2] = {{0, 0, LONG(srcDesc.Width), LONG(srcDesc.Height)}, {0, 0, LONG(dstDesc.Width), LONG(dstDesc.Height)}};
  RECT src = pSrcRect ? *pSrcRect : whole[0];
  RECT dst = pDestRect ? *pDestRect : whole[1];
  // A rectangle passes only if it is non-empty and lies within its surface.
  auto inside = [](const RECT& r, const RECT& bounds) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= bounds.right &&
           r.bottom <= bounds.bottom;
  };
  if (!inside(src, whole[0]) || !inside(dst, whole[1])) return D3DERR_INVALIDCALL;
  UINT srcW = UINT(src.right - src.left), srcH = UINT(src.bottom - src.top);
  UINT dstW = UINT(dst.right - dst.left), dstH = UINT(dst.bottom - dst.top);
  // Whether the destination rectangle covers the whole destination decides between packing
  // directly and merging below.
  bool dstWhole = std::memcmp(&dst, &whole[1], sizeof dst) == 0;

  D3DLOCKED_RECT srcLock, dstLock;
  // Both surfaces are locked whole. If the destination lock fails, the source is unlocked before
  // returning.
  if (FAILED(pSrcSurface->LockRect(&srcLock, nullptr, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
  if (FAILED(pDestSurface->LockRect(&dstLock, nullptr, 0))) {
    pSrcSurface->UnlockRect();
    return D3DERR_INVALIDCALL;
  }
  HRESULT hr = D3D_OK;
  const auto* srcBits = static_cast<const uint8_t*>(srcLock.pBits);
  auto* dstBits = static_cast<uint8_t*>(dstLock.pBits);
  // Bytes are copied straight across only for the same format, whole and equal-sized surfaces, and
  // no colour key.
  if (srcFormat == dstFormat && dstWhole && std::memcmp(&src, &whole[0], sizeof src) == 0 &&
      srcDesc.Width == dstDesc.Width && srcDesc.Height == dstDesc.Height && ColorKey == 0) {
    // Same layout, same size: the bytes as they are (DXTn blocks are not re-encoded).
    size_t rowBytes = size_t(img::RowBytes(srcFormat, srcDesc.Width));
    for (uint32_t row = 0; row < img::RowCount(srcFormat, srcDesc.Height); ++row) {
      std::memcpy(dstBits + size_t(row) * dstLock.Pitch, srcBits + size_t(row) * srcLock.Pitch, rowBytes);
    }
  } else {
    try {
      // The whole source is unpacked even for a sub-rectangle, and the rectangle is then cut out
      // row by row. For left 2, top 1 on an 8-wide surface, row y starts at (1 + y) * 8 + 2.
      std::vector<uint32_t> all(size_t(srcDesc.Width) * srcDesc.Height);
      img::UnpackToArgb(srcFormat, srcBits, size_t(srcLock.Pitch), srcDesc.Width, srcDesc.Height, all.data());
      std::vector<uint32_t> part(size_t(srcW) * srcH);
      for (UINT y = 0; y < srcH; ++y) {
        std::copy_n(all.begin() + ptrdiff_t((size_t(src.top) + y) * srcDesc.Width + size_t(src.left)), srcW,
                    part.begin() + ptrdiff_t(size_t(y) * srcW));
      }
      // Keying happens before scaling, so a box filter averages keyed texels in as transparent
      // black.
      ApplyColourKey(part, ColorKey);
      std::vector<uint32_t> scaled(size_t(dstW) * dstH);
      img::Resample(filter, part.data(), srcW, srcH, scaled.data(), dstW, dstH);
      if (dstWhole) {
        img::PackFromArgb(dstFormat, scaled.data(), dstW, dstH, dstBits, size_t(dstLock.Pitch));
      } else {
        // A part of the destination: merge into what it holds (DXTn blocks
        // around the edges of the rectangle are re-encoded).
        std::vector<uint32_t> target(size_t(dstDesc.Width) * dstDesc.Height);
        img::UnpackToArgb(dstFormat, dstBits, size_t(dstLock.Pitch), dstDesc.Width, dstDesc.Height, target.data());
        for (UINT y = 0; y < dstH; ++y) {
          std::copy_n(scaled.begin() + ptrdiff_t(size_t(y) * dstW), dstW,
                      target.begin() + ptrdiff_t((size_t(dst.top) + y) * dstDesc.Width + size_t(dst.left)));
        }
        img::PackFromArgb(dstFormat, target.data(), dstDesc.Width, dstDesc.Height, dstBits, size_t(dstLock.Pitch));
      }
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
  }
  // The surfaces are unlocked in reverse of the lock order, and hr carries any out-of-memory
  // failure.
  pDestSurface->UnlockRect();
  pSrcSurface->UnlockRect();
  return hr;
}

}  // extern "C"
