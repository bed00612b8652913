/*
 * Sends a buffer to the decoder whose signature its leading bytes match, falls back to the TGA
 * decoder when none matches, and turns statuses into short text. The output image is reset before
 * decoding and again on any failure, so a failed call always leaves a default Image.
 */
#include "ImageDecode.h"

#include <cstring>

namespace tarvex::image {

const char* StatusText(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::Ok: return "ok";
    case DecodeStatus::NotRecognised: return "not a recognised image";
    case DecodeStatus::Truncated: return "image data ends early";
    case DecodeStatus::BadHeader: return "bad image header";
    case DecodeStatus::Unsupported: return "unsupported image variant";
    case DecodeStatus::TooLarge: return "image too large";
    case DecodeStatus::Corrupt: return "corrupt image data";
    case DecodeStatus::OutOfMemory: return "out of memory";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

DecodeStatus DecodeImage(const uint8_t* bytes, size_t size, const DecodeOptions& options, Image* out) {
  *out = Image{};
  DecodeStatus status;
  // Each test checks the length first, so the comparison never reads past the buffer.
  if (size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0) {
    status = DecodeDds(bytes, size, options, out);
  } else if (size >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0) {
    status = DecodePng(bytes, size, options, out);
  } else if (size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) {
    status = DecodeJpeg(bytes, size, options, out);
  } else if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    status = DecodeBmp(bytes, size, options, out);
  } else {
    // TGA has no signature; its decoder judges the header's plausibility.
    status = DecodeTga(bytes, size, options, out);
  }
  if (status != DecodeStatus::Ok) *out = Image{};
  return status;
}

}  // namespace tarvex::image
