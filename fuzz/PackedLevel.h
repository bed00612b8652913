// A level packed into one byte string: the spawn file, then each file around
// it (visuals, the configuration file) behind a line "\n##file <path>\n".
// The converter's fuzz target takes its inputs in this form; its seeds and
// regression inputs are kept in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct PackedFile {
  std::string name;  // relative, '/' or '\' between folders
  std::vector<uint8_t> bytes;
};

struct PackedLevel {
  std::vector<uint8_t> spawn;
  std::vector<PackedFile> files;
};

// What the converter reads and writes in the level's folder.
inline constexpr const char* kPackedSpawnName = "game.spawn";
inline constexpr const char* kPackedOutputName = "out.ogf";

std::vector<uint8_t> PackLevel(const PackedLevel& level);

// Files whose names are unusable (empty, absolute, "." or ".." folders,
// control characters, the converter's own file names) are left out.
PackedLevel UnpackLevel(const uint8_t* data, size_t size);

// Writes the level into folder (made when missing, left as it was found),
// runs the converter there as "Dravik game.spawn out.ogf" and checks what it
// promises: exit code 0, no temporary file left, a transcript that ends with
// the full size, an output whose every size is true, and a model read back
// from it that is safe to draw. Returns an empty string, or what was broken.
std::string ConvertPackedLevel(const uint8_t* data, size_t size, const std::filesystem::path& folder);
