// libFuzzer target over the image decoders (ImageFuzzInput.h).
#include <cstddef>
#include <cstdint>

#include "ImageFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodeAsTextures(data, size);
  return 0;
}
