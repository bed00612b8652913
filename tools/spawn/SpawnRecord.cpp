/*
 * Reads the fields of one spawn object record and builds the files to try for its visual. Numbers
 * are read little-endian straight from the payload span, with no bounds checks of their own, so
 * callers confirm the length first: ReadRecordFields checks it against FixedFieldsEnd, and
 * FindVisualName bounds its loops by the payload size. Section names are tested against a fixed
 * word list before anything else is read. The visual name is found by scanning for 0xFFFFFFFF
 * markers rather than by a fixed offset. VisualPaths then turns it into up to three candidate file
 * paths.
 */
#include "SpawnRecord.h"

#include <cstring>

#include "FileIo.h"

namespace {

// Matched as substrings of the section name only, so "m_crow_big" is skipped through "m_crow" and
// "zone_mine" through "zone_", while an object named "barrel_actor" is still converted.
constexpr const char* kSkipWords[] = {
    "_barman", "_csky_", "_driver", "_fixer", "_leader", "_trader", "_zone", "actor", "bandit",
    "bloodsucker", "boar", "camp", "climable_object", "controller", "dog", "faction", "flesh",
    "graph_", "helic", "level_ch", "lights_hanging_lamp", "m_crow", "normal", "quest_", "respawn",
    "sim_", "smart_", "snork", "space_", "stalker", "strong", "weak", "zombie", "zone_",
};

// Little-endian: bytes 01 00 00 10 give 0x10000001. The caller must make sure at + 3 is inside the
// span.
uint32_t U32At(Bytes b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The bytes promote to int before the shift, so b[at + 1] << 8 keeps its high bits until the cast.
uint16_t U16At(Bytes b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// memcpy gives the IEEE bits to a float without breaking aliasing rules, so the value matches the
// file on a little-endian float layout.
float F32At(Bytes b, size_t at) {
  uint32_t bits = U32At(b, at);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Unlike TerminatedText, a missing NUL is not a failure here: the text runs to the payload's end.
// start must not be past the end.
std::string_view TextFrom(Bytes payload, size_t start) {
  size_t end = start;
  while (end < payload.size() && payload[end] != 0) ++end;
  return {reinterpret_cast<const char*>(payload.data()) + start, end - start};
}

}  // namespace

bool IsSkippedSection(std::string_view section) {
  for (const char* word : kSkipWords)
    if (section.find(word) != std::string_view::npos) return true;
  return false;
}

// An offset at or past the end skips the loop and gives nothing, as does text with no NUL after
// it.
std::optional<std::string_view> TerminatedText(Bytes payload, size_t offset) {
  for (size_t end = offset; end < payload.size(); ++end)
    if (payload[end] == 0) return std::string_view(reinterpret_cast<const char*>(payload.data()) + offset, end - offset);
  return std::nullopt;
}

std::optional<RecordFields> ReadRecordFields(Bytes payload, size_t sectionLength, size_t nameLength) {
  // 44 + S + N bytes guarantees that the last field read, the u16 at base + 42, lies inside the
  // payload. For example, with S + N = 16 the payload needs 60 bytes.
  if (payload.size() < FixedFieldsEnd(sectionLength, nameLength)) return std::nullopt;
  const size_t base = sectionLength + nameLength;
  RecordFields fields;
  // Position floats sit at base + 6, 10 and 14; rotation floats at base + 18, 22 and 26.
  for (int i = 0; i < 3; ++i) {
    fields.position[i] = F32At(payload, base + 6 + 4 * i);
    fields.rotation[i] = F32At(payload, base + 18 + 4 * i);
  }
  fields.ver = U16At(payload, base + 40);
  fields.scriptVersion = U16At(payload, base + 42);
  return fields;
}

std::optional<std::string_view> FindVisualName(Bytes payload, size_t start) {
  const size_t size = payload.size();
  // p + 8 < size keeps the first name byte readable. The first byte must be printable and not a
  // space, ';' or '['.
  for (size_t p = start; p + 8 < size; ++p) {
    const uint8_t first = payload[p + 8];
    if (U32At(payload, p) == 0xFFFFFFFF && U32At(payload, p + 4) == 0xFFFFFFFF && first > 0x20 && first != ';' &&
        first != '[')
      return TextFrom(payload, p + 8);
  }
  // The fallback ignores start and scans from the last full marker position down to offset 1.
  // Offset 0 is never tested, and size >= 6 keeps size - 5 at 1 or more, so the size_t loop cannot
  // wrap.
  if (size >= 6) {
    for (size_t p = size - 5; p >= 1; --p) {
      const uint8_t first = payload[p + 4];
      if (U32At(payload, p) == 0xFFFFFFFF && first >= 0x21 && first <= 0x7F) return TextFrom(payload, p + 4);
    }
  }
  return std::nullopt;
}

// The order is meshes, then levels/<level>, then the bare relative name. With prefix "data\gfx\"
// the first becomes "data\gfx\..\meshes\v.ogf". A prefix that pushes a path past kMaxPathLength
// leaves only the shorter ones.
std::vector<std::string> VisualPaths(std::string_view prefix, std::string_view level, std::string_view visual) {
  const std::string p(prefix), l(level), v(visual);
  std::vector<std::string> paths;
  for (std::string path : {p + "..\\meshes\\" + v + ".ogf", p + "..\\levels\\" + l + "\\" + v + ".ogf", v + ".ogf"})
    if (path.size() <= kMaxPathLength) paths.push_back(std::move(path));
  return paths;
}
