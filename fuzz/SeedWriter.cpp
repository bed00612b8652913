// Writes the fuzzing seeds: small files of every model kind from the fixture
// writers. Usage: fuzz_seeds FOLDER
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "SampleModels.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::vector<std::pair<std::string, ByteWriter>> seeds = SampleModels();

  for (const auto& [name, bytes] : seeds) {
    std::string path = std::string(argv[1]) + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(bytes.Data().data(), 1, bytes.Size(), out) != bytes.Size()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::fclose(out);
  }
  return 0;
}
