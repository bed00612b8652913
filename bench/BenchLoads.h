// Loads as a user meets them, shared by the load benchmarks and the
// first-load program: a process's first LoadModel + FreeModel, and repeated
// ones with the program's other allocations in between. Portable, so that
// the Windows build can be measured the same way.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <time.h>
#endif

#include "BenchTiming.h"
#include "Model.h"

namespace bench {

inline double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of the process, all its threads, in ms (0 where the system
// has no such clock): on a busy machine it shows what the load itself costs.
inline double ProcessCpuMs() {
#ifdef _WIN32
  return 0.0;
#else
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
#endif
}

struct LoadTime {
  double wallMs = -1.0;  // negative when the file did not load
  double cpuMs = 0.0;
};

// LoadModel + FreeModel.
inline LoadTime TimedLoad(const std::string& path) {
  auto start = Clock::now();
  double cpu = ProcessCpuMs();
  Model* model = LoadModel(path.c_str());
  if (!model) return {};
  FreeModel(model);
  delete model;
  return {MsSince(start), ProcessCpuMs() - cpu};
}

// The whole file into a buffer allocated for it, as a program reading it
// afresh would; false when it cannot be read.
inline bool ReadIntoFreshMemory(const std::string& path, size_t size) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size ? size : 1]);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::setvbuf(file, nullptr, _IONBF, 0);
  bool ok = std::fread(buffer.get(), 1, size, file) == size;
  std::fclose(file);
  return ok;
}

// What the rest of a program does between two loads: reads the file afresh
// and allocates, touches and frees blocks of assorted sizes, a few of which
// stay for a while.
class OtherAllocations {
 public:
  explicit OtherAllocations(uint32_t seed) : random_(seed) {}
  bool Between(const std::string& path, size_t size) {
    if (!ReadIntoFreshMemory(path, size)) return false;
    for (int i = 0; i < 6; ++i) {
      size_t bytes = size_t{1} << (12 + random_() % 12);  // 4 KiB to 8 MiB
      std::vector<uint8_t> block(bytes);
      std::memset(block.data(), static_cast<int>(i), bytes);
      if (random_() % 3 == 0) {
        if (held_.size() == 4) held_.erase(held_.begin());
        held_.push_back(std::move(block));
      }
    }
    return true;
  }

 private:
  std::mt19937 random_;
  std::vector<std::vector<uint8_t>> held_;
};

// Medians of `runs` loads, each after OtherAllocations.
inline LoadTime RepeatedLoads(const std::string& path, size_t size, int runs) {
  OtherAllocations other(20261213);
  std::vector<double> wall, cpu;
  for (int r = 0; r < runs; ++r) {
    if (!other.Between(path, size)) return {};
    LoadTime time = TimedLoad(path);
    if (time.wallMs < 0) return {};
    wall.push_back(time.wallMs);
    cpu.push_back(time.cpuMs);
  }
  return {Median(wall), Median(cpu)};
}

}  // namespace bench
