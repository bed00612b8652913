// libFuzzer target: the check of a compiled effect must never read outside the
// bytes it is given, whatever they are.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "EffectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read one byte past the end is caught.
  std::vector<uint8_t> bytes(data, data + size);
  fx::EffectFileIsSound(bytes.data(), bytes.size());
  if (size >= 8) fx::ShaderBytecodeIsSound(bytes.data() + 8, (bytes.size() - 8) & ~size_t{3});
  return 0;
}
