/*
 * Derives each material's drawing byte from substrings of its shader and texture names, and finds
 * the earlier material that already owns a texture of the same name. AlphaReference and
 * DescribeMaterialStates turn that byte into the states of the blended pass: bit 1 means alpha
 * test and bits 2 and 4 choose the blend. Last come the texel rewrites for normal and height maps
 * and the mip-size rule.
 */
#include "MaterialFlags.h"

#include <cstring>

#include "Model.h"

namespace {

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

uint8_t ComputeMaterialFlags(uint32_t textureLoaded, const char* shaderName, const char* textureName) {
  if (textureLoaded == 0) return 0;
  const char* s = OrEmpty(shaderName);
  const char* t = OrEmpty(textureName);
  uint8_t flags = 0;
  // Alpha test is on unless the shader contains default or def_vertex, the texture contains
  // terrain, or the shader is exactly models\model or model.
  if (!Contains(s, "default") && !Contains(s, "def_vertex") && !Contains(t, "terrain") &&
      std::strcmp(s, "models\\model") != 0 && std::strcmp(s, "model") != 0) {
    flags |= 1;
  }
  if (Contains(s, "trans") || Contains(s, "wallmark") || Contains(s, "window") || Contains(s, "weapons")) flags |= 2;
  if (Contains(s, "lightplanes") || Contains(s, "water")) flags |= 4;
  // This sets both blend bits whatever trans or water chose. A name containing selflight also
  // contains light, so the next line adds 8 as well.
  if (Contains(s, "selflight") || Contains(s, "pautina")) flags |= 6;
  if (Contains(s, "light")) flags |= 8;
  // Overrides everything before it: a selflightl shader ends with alpha test alone, 1, even where
  // the earlier tests gave 15.
  if (Contains(s, "selflightl")) flags = 1;
  return flags;
}

uint32_t TextureOwner(const MaterialSlot* materials, uint32_t index) {
  const char* name = OrEmpty(materials[index].textureName);
  for (uint32_t j = 0; j < index; ++j) {
    // Null names compare as empty, so materials without a texture name share one owner; the first
    // match wins, and each call scans every earlier material.
    if (std::strcmp(OrEmpty(materials[j].textureName), name) == 0) return j;
  }
  return index;
}

// Only exactly 1 gets 128; 9, for example, gets 0.
uint32_t AlphaReference(uint8_t flags) { return flags == 1 ? 128u : 0u; }

MaterialStates DescribeMaterialStates(uint8_t flags) {
  MaterialStates states{};
  states.alphaTest = (flags & 1) != 0;
  states.alphaReference = AlphaReference(flags);
  // Only the two blend bits choose the case; with neither set, blend stays false and the function
  // returns early.
  switch (flags & 6) {
    case 2:
      states.source = BlendFactor::SrcAlpha;
      states.destination = BlendFactor::InvSrcAlpha;
      break;
    case 4:
      states.lightingOff = true;
      states.source = BlendFactor::One;
      states.destination = BlendFactor::InvSrcAlpha;
      break;
    case 6:
      states.lightingOff = true;
      states.source = BlendFactor::One;
      states.destination = BlendFactor::SrcAlpha;
      break;
    default:
      return states;
  }
  states.blend = true;
  return states;
}

uint32_t RepackNormalTexel(uint32_t texel) {
  // For example, 0x11223344 becomes 0x22114433.
  return ((texel >> 8) & 0x00FF00FFu) | ((texel & 0xFFFF00FFu) << 8);
}

// For example, an alpha of 0x80 gives 0x80808080.
uint32_t RepackHeightTexel(uint32_t texel) { return (texel >> 24) * 0x01010101u; }

uint32_t MipLevelSize(uint32_t size, uint32_t level) {
  // Shifting by 32 or more is undefined in C++, hence the guard. 256 at level 3 gives 32; at level
  // 9 or beyond it gives 1.
  const uint32_t shifted = level >= 32 ? 0 : size >> level;
  return shifted ? shifted : 1;
}
