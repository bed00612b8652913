// libFuzzer target over the spawn converter. Each input is a packed level
// (PackedLevel.h): it is unpacked into a scratch folder of this process and
// converted by the converter's own entry point; the output is checked and
// read back with LoadModel.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "PackedLevel.h"

namespace {

std::filesystem::path folder;

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

std::filesystem::path ScratchFolder() {
  // Memory-backed when available: every input writes a few files.
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  folder = std::filesystem::path(base) / ("tarvex-spawn-fuzz-" + std::to_string(getpid()));
  std::atexit(RemoveScratch);
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path level = ScratchFolder();
  const std::string fault = ConvertPackedLevel(data, size, level);
  if (!fault.empty()) {
    std::fprintf(stderr, "converter broke a promise: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
