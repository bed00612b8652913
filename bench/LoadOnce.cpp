// One process's loads of a model file, for first-load figures (the load
// benchmark starts it once per run; under Wine it measures the Windows build):
//   bench_load_once FILE [REPEATS]   "first MS": the process's first LoadModel + FreeModel;
//                                     "repeated MS": median of REPEATS more, other allocations between;
//                                     each also as "...-cpu MS", the processor time of all its threads
//   bench_load_once FILE --fresh     "fresh MS": the file read into fresh memory, first in the process
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchLoads.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [REPEATS | --fresh]\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file || std::fseek(file, 0, SEEK_END) != 0) return 1;
  const long size = std::ftell(file);
  std::fclose(file);
  if (size < 0) return 1;

  if (argc > 2 && std::strcmp(argv[2], "--fresh") == 0) {
    auto start = bench::Clock::now();
    if (!bench::ReadIntoFreshMemory(path, static_cast<size_t>(size))) return 1;
    std::printf("fresh %.3f\n", bench::MsSince(start));
    return 0;
  }
  bench::LoadTime first = bench::TimedLoad(path);
  if (first.wallMs < 0) return 1;
  std::printf("first %.3f\nfirst-cpu %.3f\n", first.wallMs, first.cpuMs);
  int repeats = argc > 2 ? std::atoi(argv[2]) : 0;
  if (repeats > 0) {
    bench::LoadTime repeated = bench::RepeatedLoads(path, static_cast<size_t>(size), repeats);
    if (repeated.wallMs < 0) return 1;
    std::printf("repeated %.3f\nrepeated-cpu %.3f\n", repeated.wallMs, repeated.cpuMs);
  }
  return 0;
}
