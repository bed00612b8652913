/*
 * Texture lookup joins each root, name and extension into the shared texturePath and probes each
 * candidate by opening it. The same join builds the bump, height and nmap names, which are then
 * searched the same way. Candidates that do not fit are dropped, not cut short.
 */
#include "TextureLookup.h"

#include <cstdio>
#include <cstring>

char texturePath[PathBufferSize];

namespace {

// Joins up to three parts into out when the result fits; out is untouched otherwise.
bool Compose(char* out, size_t outSize, const char* a, const char* b, const char* c) {
  const size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
  // The sum must stay below outSize so the terminating NUL fits; copying lc + 1 bytes of c brings
  // that NUL along.
  if (la + lb + lc >= outSize) return false;
  std::memcpy(out, a, la);
  std::memcpy(out + la, b, lb);
  std::memcpy(out + la + lb, c, lc + 1);
  return true;
}

// Writes the candidate into texturePath and tries it; a candidate too long
// for the buffer is skipped without touching it.
bool TryCandidate(const char* a, const char* b, const char* c) {
  if (!Compose(texturePath, sizeof texturePath, a, b, c)) return false;
  return TextureFileOpens(texturePath);
}

}  // namespace

bool IsExcludedTextureName(const char* name) {
  return std::strstr(name, "prop_fake") != nullptr || std::strstr(name, "_fuflo") != nullptr;
}

bool TextureFileOpens(const char* path) {
#ifdef _WIN32
  FILE* file = std::fopen(path, "rb");
#else
  // Off Windows the path is copied with each backslash turned into a slash; a path too long for
  // the copy counts as not opening.
  char mapped[PathBufferSize];
  size_t length = std::strlen(path);
  if (length >= sizeof mapped) return false;
  for (size_t i = 0; i <= length; ++i) mapped[i] = path[i] == '\\' ? '/' : path[i];
  FILE* file = std::fopen(mapped, "rb");
#endif
  if (!file) return false;
  std::fclose(file);
  return true;
}

bool FindTextureFile(const char* roots, const char* name) {
  if (IsExcludedTextureName(name)) return false;
  // With a drive letter the name is tried bare only for the first extension; the other extensions
  // still take the root in front.
  const bool driveLetter = name[0] != '\0' && name[1] == ':';
  size_t offset = 0;
  // The first entry is tried even when empty (then the bare name is tried).
  do {
    const char* root = roots + offset;
    if (TryCandidate(driveLetter ? "" : root, name, TextureExtensions[0])) return true;
    for (size_t e = 1; e < 4; ++e) {
      if (TryCandidate(root, name, TextureExtensions[e])) return true;
    }
    // Bounded so that a list without its ending empty entry still ends.
    const size_t limit = PathBufferSize + 1 - offset;
    const void* end = std::memchr(root, '\0', limit);
    offset += (end ? static_cast<const char*>(end) - root : limit) + 1;
  } while (offset < RootEntryLimit && roots[offset] != '\0');
  return false;
}

void FitTextureSize(uint32_t maxSize, uint32_t* width, uint32_t* height) {
  // Example: 8192 x 2048 with maxSize 4096 takes one halving to 4096 x 1024, and the aspect ratio
  // is kept.
  while (*width > maxSize || *height > maxSize) {
    *width >>= 1;
    *height >>= 1;
  }
}

bool BumpMapName(const char* textureName, MapName& out) {
  out[0] = '\0';
  return Compose(out, sizeof out, textureName, "_bump", "");
}

bool HeightMapName(const char* textureName, MapName& out) {
  out[0] = '\0';
  return Compose(out, sizeof out, textureName, "_bump#", "");
}

bool NmapName(const char* textureName, MapName& out) {
  out[0] = '\0';
  const size_t length = std::strlen(textureName);
  // Example: "wood_dif" has length 8, so kept is 5, giving "wood_" then "nmap", or "wood_nmap".
  // The check on kept + 4 leaves room for the NUL.
  if (length < 3) return false;
  const size_t kept = length - 3;
  if (kept + 4 >= sizeof out) return false;
  std::memcpy(out, textureName, kept);
  std::memcpy(out + kept, "nmap", 5);
  return true;
}

NormalMapLookup FindNormalMapFile(const char* roots, const char* textureName) {
  MapName name;
  if (BumpMapName(textureName, name) && FindTextureFile(roots, name)) {
    // A name that already contains "nmap" marks the bump-named map as one to use as stored.
    return {true, std::strstr(name, "nmap") != nullptr};
  }
  if (NmapName(textureName, name) && FindTextureFile(roots, name)) return {true, true};
  return {false, false};
}

bool FindHeightMapFile(const char* roots, const char* textureName) {
  MapName name;
  return HeightMapName(textureName, name) && FindTextureFile(roots, name);
}
