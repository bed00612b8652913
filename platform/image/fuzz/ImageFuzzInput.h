// What the image fuzz target does with each input, shared with the replay of
// its regression inputs: the decoders on arbitrary bytes, then the pixel code
// over whatever decodes, as the texture loader would.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ImageDecode.h"
#include "Resample.h"

inline void DecodeAsTextures(const uint8_t* data, size_t size) {
  using namespace tarvex::image;
  DecodeOptions options;
  options.maxDimension = 1024;  // keeps single inputs within the fuzzer's memory limit
  Image image;
  for (bool headerOnly : {true, false}) {
    options.headerOnly = headerOnly;
    if (DecodeImage(data, size, options, &image) != DecodeStatus::Ok) return;
  }
  for (const Surface& s : image.surfaces) {
    if (uint64_t(s.width) * s.height > (1u << 16)) continue;
    std::vector<uint32_t> argb(size_t(s.width) * s.height);
    UnpackToArgb(image.format, image.data.data() + s.offset, s.pitch, s.width, s.height, argb.data());
    std::vector<uint32_t> half(size_t(std::max(1u, s.width / 2)) * std::max(1u, s.height / 2));
    HalveBox(argb.data(), s.width, s.height, half.data());
    std::vector<uint8_t> blocks(size_t(SurfaceBytes(PixelFormat::DXT5, s.width, s.height)));
    PackFromArgb(PixelFormat::DXT5, argb.data(), s.width, s.height, blocks.data(),
                 size_t(RowBytes(PixelFormat::DXT5, s.width)));
  }
}
