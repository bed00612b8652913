/*
 * Parses separator-split key=value words (space, comma or semicolon) and records lit, hour and
 * layers when they are in range. Unknown keys and malformed words are skipped, and a null text
 * gives the default state.
 */
#include "ViewStateOverride.h"

#include <cstdlib>
#include <cstring>

ViewStateOverride ParseViewStateOverride(const char* text) {
  ViewStateOverride state;
  if (!text) return state;
  const char* p = text;
  while (*p) {
    while (*p == ' ' || *p == ',' || *p == ';') ++p;
    const char* word = p;
    while (*p && *p != ' ' && *p != ',' && *p != ';') ++p;
    const char* equals = static_cast<const char*>(std::memchr(word, '=', static_cast<size_t>(p - word)));
    // A word without '=' is skipped; at the end of the text the word is empty and the loop ends.
    if (!equals) continue;
    const size_t keyLength = static_cast<size_t>(equals - word);
    char* end = nullptr;
    const double value = std::strtod(equals + 1, &end);
    // Rejects an empty value, trailing characters before the separator, negatives and NaN, which
    // fails the comparison.
    if (end == equals + 1 || end != p || !(value >= 0.0)) continue;
    if (keyLength == 3 && std::strncmp(word, "lit", 3) == 0 && value <= 2.0) {
      state.hasLit = true;
      // Fractions are truncated: lit=1.7 stores 1.
      state.lit = static_cast<uint8_t>(value);
    } else if (keyLength == 4 && std::strncmp(word, "hour", 4) == 0 && value <= 24.0) {
      state.hasHour = true;
      state.hour = static_cast<float>(value);
    } else if (keyLength == 6 && std::strncmp(word, "layers", 6) == 0 && value <= 2.0) {
      state.hasLayers = true;
      state.layers = static_cast<uint8_t>(value);
    }
  }
  return state;
}
