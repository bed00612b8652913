/*
 * Builds the fixed sky-box vertex table, maps its quads to texture slots, forms and orders the sky
 * file names, and converts a texel or an hour into the values the sky needs. FindSkyFile walks the
 * order from SkySearchOrder, names each number through SkyFileName and stops at the first name
 * FindTextureFile finds, which leaves that file in texturePath.
 */
#include "SkyBox.h"

#include <cstdio>
#include <cstring>

#include "TextureLookup.h"

void BuildSkyBoxVertices(float x, float y, float z, float width, float halfHeight, float depth,
                         SkyVertex (&out)[SkyVertexCount]) {
  // The box is centred on x and z; the upper band runs from y to y + halfHeight, the lower band
  // from y - halfHeight to y.
  const float x0 = x - width / 2, x1 = x + width / 2;
  const float yT = y + halfHeight, yM = y, yB = y - halfHeight;
  const float z0 = z - depth / 2, z1 = z + depth / 2;
  // The lower-band vertices use texture coordinates of 0.01 and 0.99 in place of 0 and 1.
  const SkyVertex vertices[SkyVertexCount] = {
      {{x1, yT, z1}, 0, 0},        {{x1, yT, z0}, 1, 0},        {{x1, yM, z1}, 0, 1},        {{x1, yM, z0}, 1, 1},
      {{x0, yM, z1}, 1, 1},        {{x0, yM, z0}, 0, 1},        {{x0, yT, z1}, 1, 0},        {{x0, yT, z0}, 0, 0},
      {{x0, yT, z0}, 0, 0},        {{x1, yT, z0}, 1, 0},        {{x0, yT, z1}, 0, 1},        {{x1, yT, z1}, 1, 1},
      {{x1, yB, z1}, 1, 0.01f},    {{x1, yB, z0}, 0.99f, 0.99f}, {{x0, yB, z1}, 0.01f, 0.01f}, {{x0, yB, z0}, 0.01f, 0.99f},
      {{x0, yT, z1}, 0, 0},        {{x1, yT, z1}, 1, 0},        {{x0, yM, z1}, 0, 1},        {{x1, yM, z1}, 1, 1},
      {{x1, yT, z0}, 0, 0},        {{x0, yT, z0}, 1, 0},        {{x1, yM, z0}, 0, 1},        {{x0, yM, z0}, 1, 1},
      {{x0, yM, z1}, 0, 0},        {{x1, yM, z1}, 1, 0},        {{x0, yB, z1}, 0, 0.01f},    {{x1, yB, z1}, 1, 0.01f},
      {{x1, yM, z0}, 1, 1},        {{x0, yM, z0}, 0, 1},        {{x1, yB, z0}, 1, 0.99f},    {{x0, yB, z0}, 0, 0.99f},
      {{x1, yM, z1}, 1, 0},        {{x1, yM, z0}, 1, 1},        {{x1, yB, z1}, 0.99f, 0},    {{x1, yB, z0}, 0.99f, 1},
      {{x0, yB, z1}, 0.01f, 0},    {{x0, yB, z0}, 0.01f, 1},    {{x0, yM, z1}, 0, 0},        {{x0, yM, z0}, 0, 1},
  };
  std::memcpy(out, vertices, sizeof vertices);
}

// Quads 0 to 5 take the slot with their own number; quads 6 to 9 all take slot 3.
uint32_t SkyQuadSlot(uint32_t quad) { return quad < 6 ? quad : 3; }

void SkyFileName(uint8_t n, char (&out)[32]) {
  // Number 30 gives "sky\sky_5_dx9_cube"; 0 and numbers above 50 give the hdr test name.
  if (n >= 1 && n <= 25) {
    std::snprintf(out, sizeof out, "sky\\sky_%u_cube", static_cast<unsigned>(n));
  } else if (n >= 26 && n <= LastSkyNumber) {
    std::snprintf(out, sizeof out, "sky\\sky_%u_dx9_cube", static_cast<unsigned>(n - 25));
  } else {
    std::snprintf(out, sizeof out, "sky\\sky_hdr_test_cube");
  }
}

void SkyMaterialName(uint32_t k, char (&out)[16]) { std::snprintf(out, sizeof out, "sky\\sky%u", k); }

uint32_t SkySearchOrder(uint8_t requested, uint8_t (&out)[SkyNumberCount]) {
  // A request above 50 starts at 0; after 50 the count wraps to 0, so a request of 49 yields 49,
  // 50, 0, 1, ... 48.
  uint32_t n = requested > LastSkyNumber ? 0 : requested;
  for (uint32_t i = 0; i < SkyNumberCount; ++i) {
    out[i] = static_cast<uint8_t>(n);
    n = n + 1 > LastSkyNumber ? 0 : n + 1;
  }
  return SkyNumberCount;
}

SkySearch FindSkyFile(const char* roots, uint8_t requested) {
  uint8_t order[SkyNumberCount];
  SkySearchOrder(requested, order);
  char name[32];
  for (uint8_t n : order) {
    SkyFileName(n, name);
    if (FindTextureFile(roots, name)) return {true, n};
  }
  // Without a find, the number reported is the start of the order.
  return {false, order[0]};
}

ColourF SkyColourFromTexel(uint32_t argb) {
  // Scale is 1/255 in single precision, so byte 255 gives 1.0 and byte 0 gives 0.
  constexpr float Scale = 0.003921569f;
  return {static_cast<float>((argb >> 16) & 0xFF) * Scale, static_cast<float>((argb >> 8) & 0xFF) * Scale,
          static_cast<float>(argb & 0xFF) * Scale, static_cast<float>(argb >> 24) * Scale};
}

// Hour 3 gives 0 radians and hour 9 gives 90 degrees, about 1.5708.
float SkyTurnRadians(float hour) { return (hour * 15.0f - 45.0f) * 0.017453292f; }
