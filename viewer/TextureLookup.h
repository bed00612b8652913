// Finding texture files under the texture roots, the names of the normal,
// height and gloss maps, and the size a texture is created at.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Startup.h"

// The path of the file the last lookup found (or the last candidate tried).
// The overlay's status line reuses it, so read it straight after a lookup.
extern char texturePath[PathBufferSize];

inline constexpr const char* TextureExtensions[] = {".dds", ".tga", ".png", ".bmp"};

// Names holding "prop_fake" or "_fuflo" are never looked up.
bool IsExcludedTextureName(const char* name);

// Whether the file opens for reading; it is closed again at once. The one
// place where a lookup touches the disk: natively '\' is opened as '/'.
bool TextureFileOpens(const char* path);

// Tries every extension under the first root, then under the next, and so on;
// the first candidate that opens wins and stays in texturePath. A candidate
// that would not fit texturePath is not tried. roots is a TextureRoots list:
// NUL-terminated entries ended by an empty one; entries starting at byte
// RootEntryLimit or later are not reached.
bool FindTextureFile(const char* roots, const char* name);

// Halves width and height together until both are at most maxSize.
void FitTextureSize(uint32_t maxSize, uint32_t* width, uint32_t* height);

// Map names built from a texture name; each returns false (and leaves out
// empty) when the name would not fit a 260-byte path.
using MapName = char[PathBufferSize];
bool BumpMapName(const char* textureName, MapName& out);    // "%s_bump"
bool HeightMapName(const char* textureName, MapName& out);  // "%s_bump#", height and gloss maps
// The name without its last three characters followed by "nmap"
// (wood_dif gives wood_nmap). False for names shorter than three characters.
bool NmapName(const char* textureName, MapName& out);

struct NormalMapLookup {
  bool found;
  // The name looked up last contains "nmap": such a map is used as stored.
  bool underNmapName;
};

// "%s_bump" first; only when that is not found, the "nmap" name.
NormalMapLookup FindNormalMapFile(const char* roots, const char* textureName);

// "%s_bump#"; the height map of the effect path and the gloss map.
bool FindHeightMapFile(const char* roots, const char* textureName);
