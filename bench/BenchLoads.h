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

#include "BenchTiming.h"
#include "Model.h"

namespace bench {

inline double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// LoadModel + FreeModel; negative when the file did not load.
inline double TimedLoad(const std::string& path) {
  auto start = Clock::now();
  Model* model = LoadModel(path.c_str());
  if (!model) return -1.0;
  FreeModel(model);
  delete model;
  return MsSince(start);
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

// Median of `runs` loads, each after OtherAllocations; negative on failure.
inline double RepeatedLoadMs(const std::string& path, size_t size, int runs) {
  OtherAllocations other(20261213);
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    if (!other.Between(path, size)) return -1.0;
    double ms = TimedLoad(path);
    if (ms < 0) return -1.0;
    times.push_back(ms);
  }
  return Median(times);
}

}  // namespace bench
