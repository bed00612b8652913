// Timing helpers shared by the load benchmarks.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}

#ifndef _WIN32
// read() of a whole file into `buffer`: the floors the loads are measured against.
inline bool ReadInto(const std::string& path, uint8_t* buffer, size_t size) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    ssize_t got = read(fd, buffer + done, size - done);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  close(fd);
  return done == size;
}
#endif

// Median milliseconds of `runs` calls of step; a failed step ends the benchmark.
template <typename Step>
double MedianMs(int runs, Step step) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    auto start = Clock::now();
    if (!step()) {
      std::fprintf(stderr, "run failed\n");
      std::exit(1);
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return Median(times);
}

}  // namespace bench
