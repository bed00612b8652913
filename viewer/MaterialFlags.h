// Per-material drawing rules: the MaterialFlags byte, texture sharing between
// materials, the states of the blended pass and the texel rules of the maps.
#pragma once

#include <cstdint>

struct MaterialSlot;

namespace material_flags {
inline constexpr uint8_t AlphaTest = 1;
inline constexpr uint8_t BlendSrcAlpha = 2;    // source-alpha / inverse-source-alpha
inline constexpr uint8_t BlendAdditive = 4;    // one / inverse-source-alpha, unlit
inline constexpr uint8_t BlendSelfLight = 6;   // one / source-alpha, unlit
inline constexpr uint8_t LightMaterial = 8;    // drawn only in lit mode
}  // namespace material_flags

// The byte of one material; 0 when its texture is not loaded.
uint8_t ComputeMaterialFlags(uint32_t textureLoaded, const char* shaderName, const char* textureName);

// The first material (0 .. index) whose texture name equals material index's,
// byte for byte: that material owns the texture the others share.
uint32_t TextureOwner(const MaterialSlot* materials, uint32_t index);

enum class BlendFactor : uint8_t { One, SrcAlpha, InvSrcAlpha };

// What BeginMaterialStates sets for one mesh of the blended pass.
struct MaterialStates {
  bool alphaTest;
  uint32_t alphaReference;  // written for every mesh of the blended pass
  bool blend;
  BlendFactor source, destination;  // meaningful when blend is set
  bool lightingOff;
};

// 128 when the byte is exactly 1 (alpha test alone), else 0.
uint32_t AlphaReference(uint8_t flags);
MaterialStates DescribeMaterialStates(uint8_t flags);

// Texel rules of the maps, on A8R8G8B8 words.
inline constexpr uint32_t DefaultNormalTexel = 0x008080FFu;  // alpha 0, red 128, green 128, blue 255
inline constexpr uint32_t DefaultHeightTexel = 0u;
// (A, R, G, B) becomes (R, A, B, G).
uint32_t RepackNormalTexel(uint32_t texel);
// The alpha byte copied into all four bytes.
uint32_t RepackHeightTexel(uint32_t texel);
// Width or height of mip level `level`, never below one texel.
uint32_t MipLevelSize(uint32_t size, uint32_t level);
