// Device-free half of the layer textures: candidate file names of the normal
// and gloss maps, the re-pack decision of each layer set and the texel rules.
#pragma once

#include <cstddef>
#include <cstdint>


// The layer sets, numbered as the build options number them.
enum class LayerSetKind : uint8_t { None = 0, Full = 1, Bump = 2, Gloss = 3 };

// Candidate names are formed in a buffer of this size.
inline constexpr size_t LayerNameBufferSize = 256;
using LayerName = char[LayerNameBufferSize];

inline constexpr uint32_t DefaultGlossTexel = 0x00808080u;

// "%s_bump"; false when it does not fit the buffer.
bool FirstNormalMapCandidate(const char* textureName, LayerName& out);
// The name without its last three characters followed by "nmap" (wall_tex
// gives wall_nmap); false for a name shorter than three characters, which has
// no place for it, or one that does not fit.
bool SecondNormalMapCandidate(const char* textureName, LayerName& out);
// "%s_bump#"; false when it does not fit.
bool GlossMapCandidate(const char* textureName, LayerName& out);

// Whether a normal map loaded under candidateName is re-packed: the full set
// keeps maps of texture names holding "_tex" as stored, the bump set maps
// loaded under a name holding "nmap".
bool RepacksNormalMap(LayerSetKind set, const char* textureName, const char* candidateName);

// Blue into red, green and blue; alpha 0.
uint32_t GreyGlossTexel(uint32_t texel);
