// libFuzzer target over LoadModel for every model kind. Each input is written
// to <scratch>/dynamic/input.mesh and loaded by the path ".../dynamic\input.mesh",
// so that chunked-mesh name lists resolve beside it (and can name the input
// itself).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DrawableModel.h"
#include "Model.h"

namespace {

std::string folder;

void RemoveScratch() {
  std::remove((folder + "/dynamic/input.mesh").c_str());
  rmdir((folder + "/dynamic").c_str());
  rmdir(folder.c_str());
}

std::string ScratchFolder() {
  // Memory-backed when available: one file write per input.
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  folder = std::string(base) + "/tarvex-fuzz-" + std::to_string(getpid());
  if ((mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ||
      (mkdir((folder + "/dynamic").c_str(), 0700) != 0 && errno != EEXIST)) {
    std::abort();
  }
  std::atexit(RemoveScratch);
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = ScratchFolder();
  static const std::string file = base + "/dynamic/input.mesh";
  static const std::string path = base + "/dynamic\\input.mesh";
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) std::abort();
  if (size && std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);

  Model* model = LoadModel(path.c_str());
  if (!model) return 0;
  // What the renderer relies on; a breach is a finding.
  if (const char* fault = DrawableFault(*model)) {
    std::fprintf(stderr, "loaded model not drawable: %s\n", fault);
    std::abort();
  }
  FreeModel(model);
  delete model;
  return 0;
}
