/*
 * Joins a spawn and named files into one byte string, with a marker line before each file, and
 * splits such a string back. When splitting, only usable names and at most kMaxFiles files are
 * kept.
 */
#include "PackedLevel.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view kMarker = "\n##file ";
constexpr size_t kMaxFiles = 16;
constexpr size_t kMaxNameLength = 160;

// The name with '/' between its folders, or empty when it is unusable.
std::string CleanName(std::string_view name) {
  std::string clean;
  size_t start = 0;
  // The <= lets a trailing separator give an empty last part, so "a/" is rejected just as "" and
  // "a//b" are, while "a\b" comes out as "a/b".
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return {};
    for (char c : part)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ':') return {};
    // The converter's own files stay the converter's.
    if (clean.empty() && (part == kPackedSpawnName || part.substr(0, std::strlen(kPackedOutputName)) == kPackedOutputName)) return {};
    if (!clean.empty()) clean += '/';
    clean += part;
    start = end + 1;
  }
  // The length limit applies to the cleaned name, separators included.
  return clean.size() <= kMaxNameLength ? clean : std::string();
}

}  // namespace

std::vector<uint8_t> PackLevel(const PackedLevel& level) {
  std::vector<uint8_t> bytes = level.spawn;
  for (const PackedFile& file : level.files) {
    bytes.insert(bytes.end(), kMarker.begin(), kMarker.end());
    bytes.insert(bytes.end(), file.name.begin(), file.name.end());
    bytes.push_back('\n');
    bytes.insert(bytes.end(), file.bytes.begin(), file.bytes.end());
  }
  return bytes;
}

PackedLevel UnpackLevel(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  PackedLevel level;
  size_t at = all.find(kMarker);
  // Without any marker, min turns npos into size and the whole input becomes the spawn.
  level.spawn.assign(data, data + std::min(at, size));
  while (at != std::string_view::npos) {
    const size_t nameStart = at + kMarker.size();
    size_t nameEnd = all.find('\n', nameStart);
    // A name with no newline after it runs to the end of the input, and its file is empty.
    if (nameEnd == std::string_view::npos) nameEnd = size;
    const size_t bytesStart = std::min(nameEnd + 1, size);
    at = all.find(kMarker, bytesStart);
    const size_t bytesEnd = std::min(at, size);
    std::string name = CleanName(all.substr(nameStart, nameEnd - nameStart));
    // at already points at the next marker, so a skipped name or a seventeenth file does not stall
    // the loop.
    if (name.empty() || level.files.size() == kMaxFiles) continue;
    level.files.push_back({std::move(name), std::vector<uint8_t>(data + bytesStart, data + bytesEnd)});
  }
  return level;
}

