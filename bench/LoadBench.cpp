// Load benchmark: LoadModel + FreeModel on an OGF of about a million
// vertices, beside what merely reading the same file costs.
//   bench_load [runs]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "LoadSteps.h"
#include "Model.h"
#include "Readers.h"
#include "OgfWriter.h"
#include "TestFiles.h"

using bench::Clock;
using bench::Median;
using bench::MedianMs;
using bench::ReadInto;

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

  // 16 children of 256 x 256 vertices: 1,048,576 vertices in 60-byte records.
  std::vector<ogf::Visual> children;
  for (int n = 0; n < 16; ++n) {
    children.push_back(ogf::Grid(256, 256, static_cast<float>(n)));
    children.back().texture = "level\\part" + std::to_string(n);
  }
  ScratchDir dir;
  // The file is written once into the scratch folder; children is then cleared so the generated
  // visuals do not stay in memory during the runs.
  const std::string path = dir.Write("big.ogf", ogf::Hierarchy(ogf::HeaderKind::Long, {}, children)).string();
  children.clear();
  const size_t size = ReadWholeFile(path).size();  // also brings the file into the page cache

  Model* check = LoadModel(path.c_str());
  if (!check) {
    std::fprintf(stderr, "the benchmark file did not load\n");
    return 1;
  }
  std::printf("file: %.1f MB, %u meshes, %u vertices, %u indices; median of %d runs\n", size / 1e6, check->meshCount,
              check->totalVertices, check->totalIndices, runs);
  FreeModel(check);
  delete check;

  // warm is filled with 1s so its pages are mapped; after the floor runs it holds the file's
  // bytes, which the parse step below reads, so that step must come after the floor.
  std::unique_ptr<uint8_t[]> warm(new uint8_t[size]);
  std::memset(warm.get(), 1, size);
  double physical = MedianMs(runs, [&] { return ReadInto(path, warm.get(), size); });
  // A new, untouched buffer each run: its gap to the floor is the cost of faulting in fresh
  // memory.
  double fresh = MedianMs(runs, [&] {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
    return ReadInto(path, buffer.get(), size);
  });
  double load = MedianMs(runs, [&] {
    Model* model = LoadModel(path.c_str());
    if (!model) return false;
    FreeModel(model);
    delete model;
    return true;
  });

  // The same work from the touched buffer: what the loader itself adds.
  double parse = MedianMs(runs, [&] {
    // A Model on the stack: ClearModel first, the kind set by hand since no file is opened, and
    // FreeModel without delete; the && chain stops at the first step that fails.
    Model model;
    ClearModel(&model);
    model.kind = OgfLongHeader;
    bool ok = ReadOgf(ByteCursor(warm.get(), size), model) && ValidateModel(model) && PostProcessModel(model);
    FreeModel(&model);
    return ok;
  });

  // MB per second from bytes and ms: 63 MB in 21 ms gives 63 / 0.021 = 3,000 MB/s.
  auto rate = [&](double ms) { return size / 1e6 / (ms / 1e3); };
  std::printf("read() into a touched buffer (physical floor): %8.2f ms  %7.0f MB/s\n", physical, rate(physical));
  std::printf("read() into fresh memory:                      %8.2f ms  %7.0f MB/s\n", fresh, rate(fresh));
  std::printf("LoadModel + FreeModel:                         %8.2f ms  %7.0f MB/s\n", load, rate(load));
  std::printf("of which parsing from memory:                   %8.2f ms  %7.0f MB/s\n", parse, rate(parse));
  std::printf("LoadModel / physical floor: %.2f   LoadModel / fresh read: %.2f\n", load / physical, load / fresh);
  return 0;
}
