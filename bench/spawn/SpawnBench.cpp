// Converts a generated level of 20,000 objects over 200 visuals with the built
// converter and prints its median time divided by the median time of copying
// its output with cat. Usage: bench_spawn [runs] [folder to keep the level in]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

#include "SpawnFixtures.h"

namespace {

constexpr int kVisuals = 200;
constexpr int kObjects = 20000;

// Starts a program in the folder with its standard output going to a file;
// returns its exit code and adds its processor time (user and system) to cpu.
int RunProcess(const std::filesystem::path& folder, const std::vector<std::string>& argv, const std::string& stdoutFile,
               double& cpu) {
  // The child opens the output file before chdir, so a relative stdoutFile is taken from the
  // folder the benchmark started in. A failed open, chdir or execvp ends the child with 127, which
  // the caller sees as a nonzero exit code.
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || chdir(folder.c_str()) != 0) _exit(127);
    dup2(fd, 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // Returns -1 without touching cpu when fork fails, when the wait fails, or when the child ended
  // by a signal rather than by exit.
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return -1;
  // wait4 gives the child's usage as whole seconds plus microseconds, so user 1 s 250000 µs and
  // system 0 s 500000 µs give 1.75 s.
  cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  return WEXITSTATUS(status);
}

// Wall time on the steady clock, which does not jump when the system clock is set; around
// RunProcess it covers fork, exec and the wait.
double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sorts a copy and takes the element at size/2. Of 7 values that is index 3, the middle; of 6
// values it is also index 3, the upper of the two middle ones. runs is at least 1, so the vector
// is never empty here.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

VisualMesh RandomMesh(std::mt19937& rng) {
  static const uint32_t formats[] = {1, 2, 0x12071980, 0x240e3300, 3, 4, 0x112};
  std::uniform_real_distribution<float> coordinate(-5, 5);
  VisualMesh mesh;
  mesh.format = formats[rng() % std::size(formats)];
  // Gives 20 to 200 vertices, so every index fits in uint16_t. The fan below makes count - 2
  // triangles around vertex 0; for example, 20 vertices give 18 triangles and 54 indices.
  const uint32_t count = 20 + rng() % 181;
  for (uint32_t i = 0; i < count; ++i) mesh.positions.push_back({coordinate(rng), coordinate(rng), coordinate(rng)});
  for (uint32_t i = 1; i + 1 < count; ++i) mesh.indices.insert(mesh.indices.end(), {0, uint16_t(i), uint16_t(i + 1)});
  // The box matches the ±5 coordinate range, not the vertices actually drawn.
  mesh.boxMin = {-5, -5, -5};
  mesh.boxMax = {5, 5, 5};
  return mesh;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi turns a non-numeric argument into 0 and max raises it, or a negative count, to 1. With no
  // argument, 7 timed runs are made.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  ScratchDir scratch;
  struct Folder {
    std::filesystem::path path;
    const std::filesystem::path& Path() const { return path; }
    void Write(const std::string& name, const ByteWriter& bytes) const {
      std::filesystem::create_directories((path / name).parent_path());
      std::FILE* file = std::fopen((path / name).string().c_str(), "wb");
      if (!file || std::fwrite(bytes.Data().data(), 1, bytes.Size(), file) != bytes.Size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
        std::exit(1);
      }
    }
  } dir{argc > 2 ? std::filesystem::absolute(argv[2]) : scratch.Path()};
  // A fixed seed makes every run of the benchmark build the same level, so its timings stay
  // comparable.
  std::mt19937 rng(20130801);
  for (int v = 0; v < kVisuals; ++v) {
    char name[64];
    std::snprintf(name, sizeof name, "gamedata/meshes/bench/v%03d.ogf", v);
    // Every tenth visual is a hierarchy of three sub-visuals.
    if (v % 10 == 0)
      dir.Write(name, HierarchyVisual({RandomMesh(rng), RandomMesh(rng), RandomMesh(rng)}));
    else
      dir.Write(name, VisualChunks(RandomMesh(rng)));
  }
  std::uniform_real_distribution<float> place(-500, 500), angle(-3.14159f, 3.14159f);
  std::vector<SpawnObject> objects(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    SpawnObject& object = objects[i];
    char text[64];
    std::snprintf(text, sizeof text, "object_%05d", i);
    object.name = text;
    // Every 50th object, 400 in all, gets this section; the rest keep section as SpawnObject
    // constructs it.
    if (i % 50 == 0) object.section = "m_crow";
    std::snprintf(text, sizeof text, "bench\\v%03d", int(rng() % kVisuals));
    object.visual = text;
    for (int k = 0; k < 3; ++k) {
      object.position[k] = place(rng);
      object.rotation[k] = angle(rng);
    }
  }
  dir.Write("level.spawn", SpawnFile(objects));

  const std::filesystem::path console = dir.Path() / "console.txt";
  const std::filesystem::path discard = dir.Path() / "copy.txt";
  std::vector<double> convert, copy, convertCpu, copyCpu;
  // With the default 7 runs the converter starts 8 times, and only the last 7 times are kept.
  for (int run = 0; run <= runs; ++run) {  // run 0 warms the caches
    int code = 0;
    double cpu = 0;
    const double t =
        Seconds([&] { code = RunProcess(dir.Path(), {DRAVIK_PATH, "level.spawn", "out.ogf"}, console.string(), cpu); });
    if (code != 0) {
      std::fprintf(stderr, "converter failed with %d\n", code);
      return 1;
    }
    // The comma operator keeps each run's wall time and processor time paired.
    if (run) convert.push_back(t), convertCpu.push_back(cpu);
  }
  for (int run = 0; run <= runs; ++run) {
    int code = 0;
    double cpu = 0;
    // cat copies the out.ogf of the last converter run, so this loop has to come after the
    // converter's loop.
    const double t = Seconds([&] { code = RunProcess(dir.Path(), {"cat", "out.ogf"}, discard.string(), cpu); });
    if (code != 0) {
      std::fprintf(stderr, "cat failed with %d\n", code);
      return 1;
    }
    if (run) copy.push_back(t), copyCpu.push_back(cpu);
  }
  const auto outputSize = std::filesystem::file_size(dir.Path() / "out.ogf");
  const double convertMedian = Median(convert), copyMedian = Median(copy);
  std::printf("level: %d objects over %d visuals, spawn %ju bytes, output %ju bytes, %d runs\n", kObjects, kVisuals,
              std::uintmax_t(std::filesystem::file_size(dir.Path() / "level.spawn")), std::uintmax_t(outputSize), runs);
  // The ratio divides the two medians; it is not a median of per-run ratios.
  std::printf("converter median %.4f s, copy (cat) median %.4f s, ratio %.2f (target at most 3)\n", convertMedian,
              copyMedian, convertMedian / copyMedian);
  // Processor time is steadier than wall time on a busy machine.
  std::printf("processor time (user + system): converter median %.4f s, copy median %.4f s, ratio %.2f\n",
              Median(convertCpu), Median(copyCpu), Median(convertCpu) / Median(copyCpu));
  return 0;
}
