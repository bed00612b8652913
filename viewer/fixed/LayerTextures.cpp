/*
 * Builds the candidate file names of the normal and gloss maps by appending a suffix to a texture
 * name in a fixed buffer. Every builder leaves the buffer empty and returns false when the name
 * does not fit. RepacksNormalMap and GreyGlossTexel are pure rules that the loader applies to the
 * result.
 */
#include "LayerTextures.h"

#include <cstdio>
#include <cstring>

namespace {

bool Format(LayerName& out, const char* textureName, const char* suffix) {
  out[0] = '\0';
  const int written = std::snprintf(out, sizeof out, "%s%s", textureName, suffix);
  // A negative result is an encoding error, and one at or above the buffer size means truncation;
  // both leave an empty name rather than a cut one.
  if (written < 0 || static_cast<size_t>(written) >= sizeof out) {
    out[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace

bool FirstNormalMapCandidate(const char* textureName, LayerName& out) { return Format(out, textureName, "_bump"); }

bool SecondNormalMapCandidate(const char* textureName, LayerName& out) {
  // "%s_" with "nmap" over its last four characters.
  if (std::strlen(textureName) < 3 || !Format(out, textureName, "_")) return false;
  const size_t length = std::strlen(out);
  // The name has at least three characters plus "_", so the copy stays inside it: "wall_tex_" has
  // length 9, and writing at 5 gives "wall_nmap" with its terminator.
  std::memcpy(out + length - 4, "nmap", 5);
  return true;
}

bool GlossMapCandidate(const char* textureName, LayerName& out) { return Format(out, textureName, "_bump#"); }

bool RepacksNormalMap(LayerSetKind set, const char* textureName, const char* candidateName) {
  if (set == LayerSetKind::Full) return std::strstr(textureName, "_tex") == nullptr;
  if (set == LayerSetKind::Bump) return std::strstr(candidateName, "nmap") == nullptr;
  return false;
}

// Keeps the low byte only and repeats it in all three colour bytes: 0x123456 gives 0x56 × 0x010101
// = 0x565656.
uint32_t GreyGlossTexel(uint32_t texel) { return (texel & 0xFFu) * 0x010101u; }
