// One object record of a spawn file and the search for its visual name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::span<const uint8_t>;

// Section names containing any of these words are not converted.
bool IsSkippedSection(std::string_view section);

// The NUL-terminated text starting at offset, or nothing when no NUL follows
// inside the payload.
std::optional<std::string_view> TerminatedText(Bytes payload, size_t offset);

struct RecordFields {
  float position[3];
  float rotation[3];
  uint16_t ver;
  uint16_t scriptVersion;
};

// Offset of the fields after the section name (S) and the name (N).
inline size_t FixedFieldsEnd(size_t sectionLength, size_t nameLength) { return 44 + sectionLength + nameLength; }
inline size_t VisualSearchStart(size_t sectionLength, size_t nameLength) { return 69 + sectionLength + nameLength; }

// Nothing when the payload is shorter than its fixed fields.
std::optional<RecordFields> ReadRecordFields(Bytes payload, size_t sectionLength, size_t nameLength);

// Forward search for two 0xFFFFFFFF markers from start, then backward for one
// over the whole payload. The name ends at a NUL or at the payload's end.
std::optional<std::string_view> FindVisualName(Bytes payload, size_t start);

// The files tried for a visual, in order; paths that would not fit the
// converter's 260-byte buffers are left out.
std::vector<std::string> VisualPaths(std::string_view prefix, std::string_view level, std::string_view visual);
