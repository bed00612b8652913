// A texture font: the glyphs are drawn once with GDI into a texture and each
// string is drawn as alpha-blended textured quads in screen space.
#pragma once

#include "GraphicsApi.h"

class TextFont {
 public:
  enum Flags : DWORD { Bold = 1 };

  // heightPoints: character height in points at the screen's resolution.
  TextFont(const char* faceName, DWORD heightPoints, DWORD flags = 0);
  ~TextFont();
  TextFont(const TextFont&) = delete;
  TextFont& operator=(const TextFont&) = delete;

  // After the device is made: renders the glyph texture (managed pool).
  HRESULT CreateResources(gfx::Device* device);
  // After every device reset.
  HRESULT RestoreResources();
  // Before every device reset.
  HRESULT ReleaseVolatile();
  // Before the device goes.
  HRESULT DestroyResources();

  // One line at pixel position (x, y), colour 0xAARRGGBB; flags are reserved (0).
  HRESULT DrawString(float x, float y, DWORD colour, const char* text, DWORD flags = 0);
  // Width and height in pixels that DrawString covers for text.
  HRESULT GetTextExtent(const char* text, SIZE* size) const;

 private:
  static constexpr int FirstChar = 32;
  static constexpr int LastChar = 126;

  char faceName[LF_FACESIZE] = {};
  DWORD heightPoints;
  DWORD fontFlags;
  gfx::Device* device = nullptr;
  gfx::Texture* texture = nullptr;
  UINT textureWidth = 0;
  UINT textureHeight = 0;
  float textScale = 1.0f;
  float glyphCoords[LastChar - FirstChar + 1][4] = {};  // u0, v0, u1, v1
  int spacing = 0;
};
