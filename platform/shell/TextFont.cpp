/*
 * Builds a bitmap font texture and draws strings as textured quads. CreateResources renders the
 * printable characters 32 to 126 with GDI into a 32-bit DIB, packs them into rows, records each
 * glyph's texture rectangle in glyphCoords, and copies the coverage into the alpha of a white
 * managed texture. DrawString wraps its work in a SavedStates object, which reads the device
 * states it will touch, sets fixed blending and sampling states, and draws pre-transformed quads
 * from a stack array in batches. The SavedStates destructor writes the caller's states back.
 * GetTextExtent uses the same glyph rectangles and advance as DrawString, so its size matches what
 * gets drawn.
 */
#include "TextFont.h"

#include <cstring>

namespace {

// Pre-transformed vertex: x and y are screen pixels, rhw is 1 so no transform applies, then the
// diffuse tint and a single texture coordinate pair; the layout must match kFontVertexFormat.
struct FontVertex {
  float x, y, z, rhw;
  DWORD colour;
  float u, v;
};
constexpr DWORD kFontVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// 64 quads need 384 vertices, which DrawString keeps on its stack and sends in one DrawPrimitiveUP
// call per full batch.
constexpr int kQuadsPerBatch = 64;

// The states DrawString changes, with the values it draws with; every one is
// read before and written back after, so the caller's settings survive.
struct StateValue {
  D3DRENDERSTATETYPE state;
  DWORD value;
};
// Alpha blending plus an alpha test that drops texels with alpha below 0x08. Depth, fog and
// lighting are turned off, so the text is drawn over the scene whatever its depth.
const StateValue kRenderStates[] = {
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_ALPHATESTENABLE, TRUE},
    {D3DRS_ALPHAREF, 0x08},
    {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_ZENABLE, D3DZB_FALSE},
    {D3DRS_ZWRITEENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_LIGHTING, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
};

struct StageValue {
  DWORD stage;
  D3DTEXTURESTAGESTATETYPE state;
  DWORD value;
};
// Stage 0 multiplies the texture by the vertex colour in both colour and alpha; disabling stage 1
// ends the cascade there.
const StageValue kStageStates[] = {
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_TEXCOORDINDEX, 0},
    {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
    {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
};

struct SamplerValue {
  gfx::SamplerState state;
  DWORD value;
};
// Point filtering, no mips and clamped addressing: each glyph rectangle is sampled texel for texel
// and never wraps into the opposite edge.
const SamplerValue kSamplerStates[] = {
    {gfx::SamplerState::MinFilter, D3DTEXF_POINT},
    {gfx::SamplerState::MagFilter, D3DTEXF_POINT},
    {gfx::SamplerState::MipFilter, D3DTEXF_NONE},
    {gfx::SamplerState::AddressU, D3DTADDRESS_CLAMP},
    {gfx::SamplerState::AddressV, D3DTADDRESS_CLAMP},
};

constexpr size_t kRenderStateCount = sizeof kRenderStates / sizeof kRenderStates[0];
constexpr size_t kStageStateCount = sizeof kStageStates / sizeof kStageStates[0];
constexpr size_t kSamplerStateCount = sizeof kSamplerStates / sizeof kSamplerStates[0];

// Restores state on scope exit. The arrays are indexed in parallel with the k*States tables, so
// adding an entry to a table saves and restores it automatically. Copying is deleted because the
// held interface references would be released twice.
class SavedStates {
 public:
  explicit SavedStates(gfx::Device* d) : device(d) {
    for (size_t i = 0; i < kRenderStateCount; ++i) device->GetRenderState(kRenderStates[i].state, &render[i]);
    for (size_t i = 0; i < kStageStateCount; ++i)
      device->GetTextureStageState(kStageStates[i].stage, kStageStates[i].state, &stage[i]);
    for (size_t i = 0; i < kSamplerStateCount; ++i) gfx::GetSamplerState(device, 0, kSamplerStates[i].state, &sampler[i]);
    // The Direct3D Get calls for texture, shaders, declaration and stream add a reference to what
    // they return; the destructor drops each one after setting it back.
    device->GetTexture(0, &texture);
    gfx::GetVertexFormat(device, &vertexFormat);
    gfx::GetStreamSource(device, 0, &stream, &streamStride);
#if TARVEX_GRAPHICS_API == 9
    device->GetVertexShader(&vertexShader);
    device->GetPixelShader(&pixelShader);
    device->GetVertexDeclaration(&declaration);
#else
    device->GetPixelShader(&pixelShader);
#endif
  }

  ~SavedStates() {
    for (size_t i = 0; i < kRenderStateCount; ++i) device->SetRenderState(kRenderStates[i].state, render[i]);
    for (size_t i = 0; i < kStageStateCount; ++i)
      device->SetTextureStageState(kStageStates[i].stage, kStageStates[i].state, stage[i]);
    for (size_t i = 0; i < kSamplerStateCount; ++i) gfx::SetSamplerState(device, 0, kSamplerStates[i].state, sampler[i]);
    device->SetTexture(0, texture);
    // Released only after SetTexture has taken its own reference, so the texture stays alive.
    if (texture) texture->Release();
#if TARVEX_GRAPHICS_API == 9
    // The declaration first: setting it replaces the vertex format, and a
    // format of 0 means the caller drew through the declaration.
    device->SetVertexDeclaration(declaration);
    if (declaration) declaration->Release();
    if (vertexFormat != 0) gfx::SetVertexFormat(device, vertexFormat);
    device->SetVertexShader(vertexShader);
    if (vertexShader) vertexShader->Release();
    device->SetPixelShader(pixelShader);
    if (pixelShader) pixelShader->Release();
#else
    gfx::SetVertexFormat(device, vertexFormat);
    device->SetPixelShader(pixelShader);
#endif
    // The stream goes back last with its original stride. When no stream was bound, stream is null
    // and nothing is released.
    gfx::SetStreamSource(device, 0, stream, streamStride);
    if (stream) stream->Release();
  }

  SavedStates(const SavedStates&) = delete;
  SavedStates& operator=(const SavedStates&) = delete;

 private:
  gfx::Device* device;
  DWORD render[kRenderStateCount] = {};
  DWORD stage[kStageStateCount] = {};
  DWORD sampler[kSamplerStateCount] = {};
  gfx::BaseTexture* texture = nullptr;
  DWORD vertexFormat = 0;
  gfx::VertexBuffer* stream = nullptr;
  UINT streamStride = 0;
#if TARVEX_GRAPHICS_API == 9
  IDirect3DVertexShader9* vertexShader = nullptr;
  IDirect3DPixelShader9* pixelShader = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
#else
  DWORD pixelShader = 0;
#endif
};

// Must run after SavedStates has captured the states, because it overwrites the same ones. Shaders
// are cleared so the fixed-function pipeline and the FVF draw the quads.
void SetDrawStates(gfx::Device* device, gfx::Texture* texture) {
  for (const StateValue& s : kRenderStates) device->SetRenderState(s.state, s.value);
  for (const StageValue& s : kStageStates) device->SetTextureStageState(s.stage, s.state, s.value);
  for (const SamplerValue& s : kSamplerStates) gfx::SetSamplerState(device, 0, s.state, s.value);
  device->SetTexture(0, texture);
#if TARVEX_GRAPHICS_API == 9
  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
#else
  device->SetPixelShader(0);
#endif
  gfx::SetVertexFormat(device, kFontVertexFormat);
}

}  // namespace

TextFont::TextFont(const char* face, DWORD height, DWORD flags) : heightPoints(height), fontFlags(flags) {
  // One byte short of the buffer, so the zero-initialised last byte always terminates the name. A
  // null face becomes an empty name.
  std::strncpy(faceName, face ? face : "", sizeof faceName - 1);
}

TextFont::~TextFont() { DestroyResources(); }

HRESULT TextFont::CreateResources(gfx::Device* newDevice) {
  // Releases any earlier texture so the call can be repeated, for example on a new device.
  DestroyResources();
  if (!newDevice) return D3DERR_INVALIDCALL;
  device = newDevice;

  // Larger fonts need a larger texture; a device that cannot take it gets the
  // glyphs drawn smaller and stretched back on screen.
  textureWidth = heightPoints > 60 ? 2048 : heightPoints > 30 ? 1024 : heightPoints > 15 ? 512 : 256;
  gfx::Caps caps = {};
  device->GetDeviceCaps(&caps);
  textScale = 1.0f;
  // Example: 70 points selects 2048. On a device with MaxTextureWidth 1024, textScale becomes 0.5,
  // the texture becomes 1024 wide, and the glyphs are rendered at half size. A cap of 0 is treated
  // as no limit.
  if (caps.MaxTextureWidth > 0 && textureWidth > caps.MaxTextureWidth) {
    textScale = static_cast<float>(caps.MaxTextureWidth) / static_cast<float>(textureWidth);
    textureWidth = caps.MaxTextureWidth;
  }
  textureHeight = textureWidth;

  // 16-bit A4R4G4B4 is tried first. If it fails, 8-bit-per-channel A8R8G8B8 is used, and format
  // records which one succeeded for the copy loop.
  HRESULT result = gfx::CreateTexture(device, textureWidth, textureHeight, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                      &texture);
  D3DFORMAT format = D3DFMT_A4R4G4B4;
  if (FAILED(result)) {
    format = D3DFMT_A8R8G8B8;
    result = gfx::CreateTexture(device, textureWidth, textureHeight, 1, 0, format, D3DPOOL_MANAGED, &texture);
  }
  if (FAILED(result)) {
    texture = nullptr;
    return result;
  }

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(textureWidth);
  info.bmiHeader.biHeight = -static_cast<LONG>(textureHeight);  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Memory DC compatible with the screen. Its LOGPIXELSY sets the point-to-pixel conversion below.
  HDC dc = CreateCompatibleDC(nullptr);
  DWORD* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
  // Every GDI object made so far is deleted, and the texture too, so a failure leaves the font
  // empty and DrawString refuses to draw.
  if (!dc || !bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    DestroyResources();
    return E_FAIL;
  }
  SetMapMode(dc, MM_TEXT);
  // Negative height asks for the character height rather than the cell height. Example: 12 points
  // at 96 dpi and textScale 1 gives -MulDiv(12, 96, 72) = -16. With textScale 0.5 the dpi becomes
  // 48, giving -8.
  const int pixelHeight = -MulDiv(static_cast<int>(heightPoints), static_cast<int>(GetDeviceCaps(dc, LOGPIXELSY) * textScale), 72);
  HFONT font = CreateFontA(pixelHeight, 0, 0, 0, (fontFlags & Bold) ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                           VARIABLE_PITCH, faceName);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkColor(dc, RGB(0, 0, 0));
  SetTextAlign(dc, TA_TOP);

  // Glyphs side by side in rows, one texel apart so filtering never bleeds.
  SIZE extent = {};
  GetTextExtentPoint32A(dc, " ", 1, &extent);
  // Example: a space 4 pixels wide gives a margin of 1 texel; narrower spaces give 0.
  spacing = static_cast<int>(extent.cx / 3);
  int x = spacing, y = 0;
  for (int c = FirstChar; c <= LastChar; ++c) {
    const char glyph = static_cast<char>(c);
    GetTextExtentPoint32A(dc, &glyph, 1, &extent);
    // When the glyph plus its right margin would pass the edge, the glyph starts a new row one
    // pixel below the current glyph's height.
    if (x + extent.cx + spacing > static_cast<int>(textureWidth)) {
      x = spacing;
      y += extent.cy + 1;
    }
    // When the rows run out, the rest of the characters keep all-zero rectangles, so they draw as
    // zero-size quads.
    if (y + extent.cy > static_cast<int>(textureHeight)) break;
    ExtTextOutA(dc, x, y, ETO_OPAQUE, nullptr, &glyph, 1, nullptr);
    // The stored rectangle includes the margin on both sides: u spans x - spacing to x + width +
    // spacing.
    float* coords = glyphCoords[c - FirstChar];
    coords[0] = static_cast<float>(x - spacing) / textureWidth;
    coords[1] = static_cast<float>(y) / textureHeight;
    coords[2] = static_cast<float>(x + extent.cx + spacing) / textureWidth;
    coords[3] = static_cast<float>(y + extent.cy) / textureHeight;
    x += extent.cx + 2 * spacing;
  }
  // GDI may batch its drawing, so this flush makes sure the DIB bits hold the glyphs before they
  // are read.
  GdiFlush();

  // White texels whose alpha is the glyph's coverage; the vertex colour tints them.
  D3DLOCKED_RECT locked;
  result = texture->LockRect(0, &locked, nullptr, 0);
  if (SUCCEEDED(result)) {
    for (UINT row = 0; row < textureHeight; ++row) {
      // A 32-bit DIB row has no padding, so rows are textureWidth DWORDs apart. The texture rows
      // use the driver's Pitch instead.
      const DWORD* source = bits + row * textureWidth;
      BYTE* target = static_cast<BYTE*>(locked.pBits) + row * locked.Pitch;
      for (UINT column = 0; column < textureWidth; ++column) {
        const DWORD pixel = source[column];
        // Taking the brightest of blue, green and red as coverage keeps antialiased edges even
        // when ClearType-style colour fringes appear.
        BYTE coverage = static_cast<BYTE>(pixel & 0xFF);
        const BYTE green = static_cast<BYTE>((pixel >> 8) & 0xFF);
        const BYTE red = static_cast<BYTE>((pixel >> 16) & 0xFF);
        if (green > coverage) coverage = green;
        if (red > coverage) coverage = red;
        if (format == D3DFMT_A4R4G4B4) {
          // Only the top four bits of coverage survive: 0xFF gives 0xFFFF and 0x80 gives 0x8FFF.
          // Colour is always full white.
          const WORD texel = static_cast<WORD>(((coverage >> 4) << 12) | 0x0FFF);
          std::memcpy(target + column * 2, &texel, 2);
        } else {
          const DWORD texel = (static_cast<DWORD>(coverage) << 24) | 0x00FFFFFF;
          std::memcpy(target + column * 4, &texel, 4);
        }
      }
    }
    texture->UnlockRect(0);
  }

  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(dc);
  // A failed lock also drops the texture, so a half-built font is never drawn.
  if (FAILED(result)) DestroyResources();
  return result;
}

// The glyphs live in a managed texture and the quads are drawn from user
// memory, so nothing here depends on the device surviving a reset; a font
// whose creation failed simply draws nothing.
HRESULT TextFont::RestoreResources() { return S_OK; }

HRESULT TextFont::ReleaseVolatile() { return S_OK; }

HRESULT TextFont::DestroyResources() {
  if (texture) texture->Release();
  texture = nullptr;
  // The device is only cleared, not released: CreateResources stored it without taking a
  // reference.
  device = nullptr;
  return S_OK;
}

HRESULT TextFont::GetTextExtent(const char* text, SIZE* size) const {
  if (!text || !size) return E_INVALIDARG;
  float width = 0.0f, lineWidth = 0.0f;
  // Every line is as tall as the space glyph's rectangle, converted back to screen pixels by
  // dividing by textScale.
  const float rowHeight = (glyphCoords[0][3] - glyphCoords[0][1]) * textureHeight / textScale;
  float height = rowHeight;
  // Width is the longest line and height counts the lines. Example: "ab\nc" is two rows tall and
  // as wide as "ab".
  for (const char* p = text; *p; ++p) {
    const int c = static_cast<unsigned char>(*p);
    if (c == '\n') {
      lineWidth = 0.0f;
      height += rowHeight;
      continue;
    }
    if (c < FirstChar || c > LastChar) continue;
    const float* coords = glyphCoords[c - FirstChar];
    // Advance is the rectangle width minus both margins, in screen pixels, which is the same step
    // DrawString takes.
    lineWidth += (coords[2] - coords[0]) * textureWidth / textScale - 2 * spacing / textScale;
    if (lineWidth > width) width = lineWidth;
  }
  size->cx = static_cast<LONG>(width);
  size->cy = static_cast<LONG>(height);
  return S_OK;
}

HRESULT TextFont::DrawString(float x, float y, DWORD colour, const char* text, DWORD flags) {
  // Also covers a font whose CreateResources failed or was never called.
  if (!device || !texture) return D3DERR_INVALIDCALL;
  if (!text) return E_INVALIDARG;

  // Declared before SetDrawStates so its destructor restores the caller's states on every return
  // path after this point.
  SavedStates saved(device);
  SetDrawStates(device, texture);

  FontVertex vertices[kQuadsPerBatch * 6];
  int quads = 0;
  HRESULT result = S_OK;
  // Sends the filled quads as two triangles each and keeps the last failing HRESULT, but drawing
  // continues with later batches.
  auto flush = [&]() {
    if (quads > 0) {
      const HRESULT drawn = device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, quads * 2, vertices, sizeof(FontVertex));
      if (FAILED(drawn)) result = drawn;
    }
    quads = 0;
  };

  const float startX = x;
  // Half-texel shift so that texels land on pixels.
  x -= 0.5f;
  y -= 0.5f;
  for (const char* p = text; *p; ++p) {
    const int c = static_cast<unsigned char>(*p);
    const float rowHeight = (glyphCoords[0][3] - glyphCoords[0][1]) * textureHeight / textScale;
    if (c == '\n') {
      x = startX - 0.5f;
      y += rowHeight;
      continue;
    }
    if (c < FirstChar || c > LastChar) continue;
    const float* t = glyphCoords[c - FirstChar];
    // Quad size is the whole glyph cell including margins, so neighbouring quads overlap by two
    // margins. The transparent margin texels keep this invisible.
    const float w = (t[2] - t[0]) * textureWidth / textScale;
    const float h = (t[3] - t[1]) * textureHeight / textScale;
    // Spaces add no quad but still advance the pen.
    if (c != ' ') {
      FontVertex* v = vertices + quads * 6;
      const FontVertex topLeft = {x, y, 0.9f, 1.0f, colour, t[0], t[1]};
      const FontVertex topRight = {x + w, y, 0.9f, 1.0f, colour, t[2], t[1]};
      const FontVertex bottomLeft = {x, y + h, 0.9f, 1.0f, colour, t[0], t[3]};
      const FontVertex bottomRight = {x + w, y + h, 0.9f, 1.0f, colour, t[2], t[3]};
      // Two triangles sharing the top-left/bottom-right diagonal. Culling is off, so the winding
      // order does not matter.
      v[0] = bottomLeft;
      v[1] = topLeft;
      v[2] = bottomRight;
      v[3] = topRight;
      v[4] = bottomRight;
      v[5] = topLeft;
      if (++quads == kQuadsPerBatch) flush();
    }
    x += w - 2 * spacing / textScale;
  }
  // Draws the partial last batch. Any failure from a batch is what gets returned.
  flush();
  (void)flags;
  return result;
}
