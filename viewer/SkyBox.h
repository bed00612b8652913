// The sky box geometry, the sky file search and the sky colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Lighting.h"
#include "Model.h"

// Position and uv (FVF 0x102).
struct SkyVertex {
  Float3 position;
  float u, v;
};
static_assert(sizeof(SkyVertex) == 20);

inline constexpr uint32_t SkyVertexFormat = 0x102;
inline constexpr uint32_t SkyQuadCount = 10;
inline constexpr uint32_t SkyVertexCount = 4 * SkyQuadCount;
inline constexpr uint8_t LastSkyNumber = 50;
inline constexpr uint32_t SkyNumberCount = LastSkyNumber + 1;

// The ten quads (two-triangle strips) of a box around (x, y, z): upper sides,
// top, bottom, then the lower sides stretched from face 3's edges.
void BuildSkyBoxVertices(float x, float y, float z, float width, float halfHeight, float depth,
                         SkyVertex (&out)[SkyVertexCount]);

// The sky slot (cube face) whose texture quad q shows.
uint32_t SkyQuadSlot(uint32_t quad);

// Sky file name for number n: 1..25 "sky\sky_%u_cube", 26..50
// "sky\sky_%u_dx9_cube" with n - 25, else "sky\sky_hdr_test_cube".
void SkyFileName(uint8_t n, char (&out)[32]);
// The texture name of sky material k (0..5): "sky\sky%u".
void SkyMaterialName(uint32_t k, char (&out)[16]);

// The numbers LoadSky tries, in order: from the requested one round the cycle
// 0..50, each once. A number above 50 names the same file as 0 and starts
// there. Returns the count written (always SkyNumberCount).
uint32_t SkySearchOrder(uint8_t requested, uint8_t (&out)[SkyNumberCount]);

struct SkySearch {
  bool found;
  uint8_t number;  // the number found, else where the search started
};

// Looks each number of SkySearchOrder up; the file found stays in texturePath.
SkySearch FindSkyFile(const char* roots, uint8_t requested);

// Bytes 124, 128, 140, 255 divided by 255.
inline constexpr ColourF FallbackSkyColour{0.48627454f, 0.5019608f, 0.54901963f, 1.0f};

// An A8R8G8B8 texel as a colour: each byte x (1/255 in single precision).
ColourF SkyColourFromTexel(uint32_t argb);

// Sky turn about y for the time of day: (hour x 15 - 45) degrees in radians.
float SkyTurnRadians(float hour);
