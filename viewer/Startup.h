// Program-wide start-up state: the model path, the texture roots and the
// current model, and the device-free steps of the program entry.
#pragma once

#include <cstddef>

struct Model;

inline constexpr size_t PathBufferSize = 260;
// Entries of the roots list are reached through an 8-bit offset.
inline constexpr size_t RootEntryLimit = 256;

extern char modelPath[PathBufferSize];
// The raw bytes of the configuration file; one guard NUL past the 260 bytes
// keeps a full buffer terminated.
extern char TextureRoots[PathBufferSize + 1];
extern const char* textureRoots;
extern Model* currentModel;

inline constexpr const char* DefaultTextureRoot = "gamedata\\textures\\";

// Fills TextureRoots from "Corvex.cfg", else "Corvane.cfg" (current folder,
// raw bytes, at most 260), else the default root; points textureRoots at it.
// Entries that would start at byte 256 or later are dropped.
void ReadTextureRoots();

enum class StartupOutcome {
  Usage,     // empty command line
  BadModel,  // path too long or LoadModel gave no model
  Loaded,    // currentModel holds the model
};

// The model path within the command line. Windows quotes a path that holds a
// space, and file associations and drag and drop hand paths over quoted: one
// surrounding pair of double quotes (and blanks after the closing one) is not
// part of the path. A lone quote, or a quote inside, leaves the text as it is.
struct ModelPathText {
  const char* text;  // not terminated where the closing quote stands
  size_t length;
};
ModelPathText ModelPathOf(const char* commandLine);

// Steps 1 to 4 of the program entry, without the message boxes. An empty
// command line is the usage case; a path of 260 characters or more does not
// fit modelPath, and an empty pair of quotes names no file.
StartupOutcome PrepareStartup(const char* commandLine);
