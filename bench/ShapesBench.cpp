// Load benchmark on the shapes of real models: OGF, chunked mesh and editor
// object at about a million vertices, each as 50 children, 500 children and
// one mesh (the editor object: one mesh group, cut into meshes of at most
// 65535 vertices by the weld). For each:
//   - repeated loads: LoadModel + FreeModel in this process, the program's
//     other allocations in between;
//   - first loads: a new process per run (bench_load_once), the page cache warm;
// beside the physical floor (read() into memory allocated and touched
// beforehand), read() into fresh memory (first in a new process), and Assimp's
// `assimp info FILE -r` on the same geometry as binary glTF (process start
// included, as for the first loads' processes).
//   bench_load_shapes [runs] [assimp runs] [shape filter]   (assimp runs 0: skip Assimp)
//   bench_load_shapes --write FOLDER                        (only writes the files)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchLoads.h"
#include "ChunkedMeshWriter.h"
#include "EditorObjectWriter.h"
#include "Model.h"
#include "OgfWriter.h"
#include "TestFiles.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::MedianMs;
using bench::ReadInto;

// Binary glTF 2.0 of a loaded model's meshes: positions, texture coordinates,
// normals when the file carried them, 16-bit indices.
ByteWriter BinaryGltf(const Model& model, bool withNormals) {
  ByteWriter bin;
  std::string views, accessors, meshes;
  int viewCount = 0;
  // Adds a bufferView for a byte range of bin and returns its index, starting at 0; a comma comes
  // before every entry after the first.
  auto addView = [&](size_t offset, size_t length, int target) {
    if (viewCount) views += ",";
    views += "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(length) +
             ",\"target\":" + std::to_string(target) + "}";
    return viewCount++;
  };
  int accessorCount = 0;
  // Adds an accessor and returns its index the same way; extra goes in as it stands, so it must
  // begin with a comma when not empty.
  auto addAccessor = [&](int view, int componentType, size_t count, const char* type, const std::string& extra) {
    if (accessorCount) accessors += ",";
    accessors += "{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" + std::to_string(componentType) +
                 ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"" + extra + "}";
    return accessorCount++;
  };
  auto number = [](float f) {
    char text[32];
    // Nine significant digits print each float as text that parses back to the same float.
    std::snprintf(text, sizeof text, "%.9g", f);
    return std::string(text);
  };

  for (uint32_t m = 0; m < model.meshCount; ++m) {
    const MeshPart& mesh = model.meshes[m];
    // lo and hi start at vertices[0], so a mesh needs at least one vertex to be bounded; empty
    // meshes are skipped and get no glTF mesh.
    if (mesh.vertexCount == 0 || mesh.indexCount == 0) continue;
    Float3 lo = mesh.vertices[0].position, hi = lo;
    size_t at = bin.Size();
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
      const Float3& p = mesh.vertices[v].position;
      bin.F32(p.x).F32(p.y).F32(p.z);
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // In glTF, 5126 is float and 34962 a vertex buffer; the bounds go into the POSITION accessor,
    // where glTF requires them.
    int position = addAccessor(addView(at, bin.Size() - at, 34962), 5126, mesh.vertexCount, "VEC3",
                               ",\"min\":[" + number(lo.x) + "," + number(lo.y) + "," + number(lo.z) + "],\"max\":[" +
                                   number(hi.x) + "," + number(hi.y) + "," + number(hi.z) + "]");
    std::string attributes = "\"POSITION\":" + std::to_string(position);
    // Normals come from mesh.normals and are written only when asked, which Measure does for OGF
    // files loaded with the long header.
    if (withNormals) {
      at = bin.Size();
      for (uint32_t v = 0; v < mesh.vertexCount; ++v) bin.F32(mesh.normals[v].x).F32(mesh.normals[v].y).F32(mesh.normals[v].z);
      attributes += ",\"NORMAL\":" + std::to_string(addAccessor(addView(at, bin.Size() - at, 34962), 5126,
                                                                 mesh.vertexCount, "VEC3", ""));
    }
    at = bin.Size();
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) bin.F32(mesh.vertices[v].u).F32(mesh.vertices[v].v);
    attributes += ",\"TEXCOORD_0\":" +
                  std::to_string(addAccessor(addView(at, bin.Size() - at, 34962), 5126, mesh.vertexCount, "VEC2", ""));
    at = bin.Size();
    // Two bytes per index (code 5123, element-array target 34963); all meshes' views point into
    // one shared buffer, so each mesh's bytes follow the previous mesh's.
    for (uint32_t i = 0; i < mesh.indexCount; ++i) bin.U16(mesh.indices[i]);
    // After the indices bin is padded with zeros to a multiple of 4 so the next float view is
    // aligned: 1,000,001 indices take 2,000,002 bytes and get 2 bytes of padding.
    int indices = addAccessor(addView(at, bin.Size() - at, 34963), 5123, mesh.indexCount, "SCALAR", "");
    while (bin.Size() % 4) bin.U8(0);
    if (!meshes.empty()) meshes += ",";
    meshes += "{\"primitives\":[{\"attributes\":{" + attributes + "},\"indices\":" + std::to_string(indices) + "}]}";
  }

  std::string nodes, nodeList;
  int meshIndex = 0;
  // Counts the {"primitives" openings, one per mesh written, and emits one node per mesh, node i
  // naming mesh i, all in scene 0; pos steps past each match.
  for (size_t pos = 0; (pos = meshes.find("{\"primitives\"", pos)) != std::string::npos; ++pos, ++meshIndex) {
    if (meshIndex) {
      nodes += ",";
      nodeList += ",";
    }
    nodes += "{\"mesh\":" + std::to_string(meshIndex) + "}";
    nodeList += std::to_string(meshIndex);
  }
  // byteLength is bin's final size including padding; the JSON is then padded with spaces to a
  // multiple of 4, as GLB chunks need.
  std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + nodeList +
                     "]}],\"nodes\":[" + nodes + "],\"meshes\":[" + meshes + "],\"accessors\":[" + accessors +
                     "],\"bufferViews\":[" + views + "],\"buffers\":[{\"byteLength\":" + std::to_string(bin.Size()) +
                     "}]}";
  while (json.size() % 4) json += ' ';

  ByteWriter out;
  // A 12-byte header (magic, version 2, whole length), then each chunk as length, type and data;
  // the whole length adds both 8-byte chunk headers to the two chunk sizes.
  out.U32(0x46546C67).U32(2).U32(static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.Size()));
  out.U32(static_cast<uint32_t>(json.size())).U32(0x4E4F534A).Text(json);
  out.U32(static_cast<uint32_t>(bin.Size())).U32(0x004E4942).Bytes(bin.Data().data(), bin.Size());
  return out;
}

// Runs a program, its output into `output` (when given); the wall time from
// start to exit in ms, negative when it fails.
double RunProcess(const std::vector<std::string>& args, std::string* output) {
  // The pipe is made before fork so the child inherits it; the child's stdout goes to the pipe
  // only when output is wanted, else to /dev/null, and stderr always to /dev/null.
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1.0;
  // Timing starts before fork, so the result covers process creation, exec, the program's run and
  // the wait.
  auto start = Clock::now();
  pid_t child = fork();
  if (child < 0) return -1.0;
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(output ? pipeEnds[1] : null, 1);
    dup2(null, 2);
    close(pipeEnds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execvp searches PATH for argv[0] and needs a null-terminated array, hence the nullptr pushed
    // last.
    execvp(argv[0], argv.data());
    // Reached only if exec fails; status 127 is nonzero, so the parent returns -1.
    _exit(127);
  }
  // The parent closes its write end so read returns 0 once the child has exited; with that end
  // open the loop would never end.
  close(pipeEnds[1]);
  char chunk[256];
  ssize_t got;
  // The pipe is drained before waitpid so a child with much output cannot block on a full pipe;
  // when output is null the child writes nothing here, and the read ends when the child exits.
  while ((got = read(pipeEnds[0], chunk, sizeof chunk)) > 0) {
    if (output) output->append(chunk, static_cast<size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  double ms = bench::MsSince(start);
  // Only a normal exit with status 0 returns the time; a signal, a nonzero status or a failed exec
  // gives -1.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1.0;
}

// The value after `key` in bench_load_once's output.
double Figure(const std::string& output, const std::string& key) {
  // The key is searched with a trailing space, so "first" cannot match "first-cpu": in "first
  // 12.5\nfirst-cpu 11.0\n", first-cpu is found at 11 and atof reads 11.0 from 21. A missing key
  // gives -1.
  size_t at = output.find(key + " ");
  return at == std::string::npos ? -1.0 : std::atof(output.c_str() + at + key.size() + 1);
}

struct Shape {
  std::string name;
  std::string file;  // the file name, its extension tells the kind
  // Builds the file's bytes on demand, so a shape's data exists only while main writes it.
  std::function<ByteWriter()> write;
};

// 50 children of 142 x 142 vertices: 1,008,200 vertices, 1,988,100 triangles;
// 500 of 45 x 45: 1,012,500; one of 1000 x 1000 (its 16-bit indices reach the
// first 65,536 vertices). Five materials shared by the meshes.
std::vector<Shape> Shapes() {
  // Each layout gives a mesh count and a grid side, and each of the three kinds is built in every
  // layout: nine shapes.
  struct Layout {
    const char* name;
    uint32_t meshes, side;
  };
  const Layout layouts[] = {{"50 children", 50, 142}, {"500 children", 500, 45}, {"one mesh", 1, 1000}};
  std::vector<Shape> shapes;
  for (const Layout& l : layouts) {
    std::string tag = std::to_string(l.meshes);
    // The lambdas capture l by value, so they stay valid after the loop ends and layouts goes out
    // of scope.
    shapes.push_back({std::string("OGF, ") + l.name, "shape-" + tag + ".ogf", [l] {
                        std::vector<ogf::Visual> children;
                        for (uint32_t n = 0; n < l.meshes; ++n) {
                          children.push_back(ogf::Grid(l.side, l.side, static_cast<float>(n)));
                          children.back().format = 0x112;
                          // n % 5 cycles through five texture names, so mesh 7 uses part2 and the
                          // meshes share five materials.
                          children.back().texture = "level\\part" + std::to_string(n % 5);
                        }
                        // A single mesh is written as one visual; more meshes are written as a
                        // hierarchy with bounds from (-1,-1,-1) to (1,1,1).
                        if (l.meshes == 1) return ogf::SingleVisual(ogf::HeaderKind::Long, children[0]);
                        return ogf::Hierarchy(ogf::HeaderKind::Long, {{-1, -1, -1}, {1, 1, 1}}, children);
                      }});
    shapes.push_back({std::string("chunked mesh, ") + l.name, "shape-" + tag + ".mesh", [l] {
                        std::vector<chunked::Mesh> meshes;
                        for (uint32_t n = 0; n < l.meshes; ++n) {
                          meshes.push_back(chunked::PackedGrid(l.side, l.side));
                          meshes.back().texture = "level\\chunk" + std::to_string(n % 5);
                        }
                        return chunked::ChildrenFile(meshes);
                      }});
    shapes.push_back({std::string("editor object, ") + l.name, "shape-" + tag + ".object", [l] {
                        std::vector<object::MeshGroup> groups;
                        std::vector<object::Surface> surfaces;
                        // Five surfaces, s0 to s4, each with its own texture; the groups name them
                        // by n % 5.
                        for (uint32_t n = 0; n < 5; ++n) {
                          surfaces.push_back({"s" + std::to_string(n), "default", "level\\object" + std::to_string(n)});
                        }
                        for (uint32_t n = 0; n < l.meshes; ++n) {
                          groups.push_back(object::Grid(l.side, l.side, "s" + std::to_string(n % 5)));
                        }
                        if (l.meshes == 1) {
                          // Surfaces of 63 cell rows each: at most 64,000 vertices per mesh.
                          object::MeshGroup& g = groups[0];
                          // The whole grid's faces are copied out of its first surface before the
                          // surfaces are cleared and rebuilt in slices.
                          std::vector<uint32_t> faces = g.surfaces[0].faces;
                          g.surfaces.clear();
                          // With side 1000: 63 × 2 × 999 = 125,874 faces per surface; 999 × 999 ×
                          // 2 = 1,996,002 faces make 16 surfaces, the last of 107,892, and 63 cell
                          // rows span 64 × 1000 = 64,000 points.
                          const size_t perSurface = size_t{63} * 2 * (l.side - 1);
                          for (size_t first = 0, n = 0; first < faces.size(); first += perSurface, ++n) {
                            // min clips the last slice at the end of the face list.
                            size_t last = std::min(faces.size(), first + perSurface);
                            g.surfaces.push_back({"s" + std::to_string(n % 5),
                                                  std::vector<uint32_t>(faces.begin() + static_cast<std::ptrdiff_t>(first),
                                                                        faces.begin() + static_cast<std::ptrdiff_t>(last))});
                          }
                        }
                        return object::ObjectFile(groups, &surfaces);
                      }});
  }
  return shapes;
}

// Writes bytes to folder/name; a failed open, a short write or a failed fclose, where buffered
// data is finally flushed, ends the program.
std::string Write(const std::string& folder, const std::string& name, const ByteWriter& bytes) {
  std::string path = folder + "/" + name;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out || std::fwrite(bytes.Data().data(), 1, bytes.Size(), out) != bytes.Size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

// The glTF goes beside the model as its path plus ".glb"; the model is freed before writing, since
// gltf already holds the bytes.
std::string WriteGltfOf(const std::string& modelPath, bool normals) {
  Model* model = LoadModel(modelPath.c_str());
  if (!model) {
    std::fprintf(stderr, "%s did not load\n", modelPath.c_str());
    std::exit(1);
  }
  std::string path = modelPath + ".glb";
  ByteWriter gltf = BinaryGltf(*model, normals);
  FreeModel(model);
  delete model;
  Write(std::filesystem::path(path).parent_path().string(), std::filesystem::path(path).filename().string(), gltf);
  return path;
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "%s failed\n", what.c_str());
  std::exit(1);
}

// loadOnce is the helper program started once per run for fresh reads and first loads.
void Measure(const Shape& shape, const std::string& path, const std::string& loadOnce, int runs, int assimpRuns) {
  const size_t size = ReadWholeFile(path).size();  // also brings the file into the page cache
  Model* check = LoadModel(path.c_str());
  if (!check) Fail(path);
  std::printf("\n%s: %.1f MB, %u meshes, %u vertices, %u indices; medians of %d runs\n", shape.name.c_str(),
              size / 1e6, check->meshCount, check->totalVertices, check->totalIndices, runs);
  // Only OGF files with the long header carry normals into the glTF.
  const bool normals = check->kind == OgfLongHeader;
  FreeModel(check);
  delete check;
  // The glTF is written only when assimp will run.
  std::string gltf = assimpRuns > 0 ? WriteGltfOf(path, normals) : "";

  std::unique_ptr<uint8_t[]> warm(new uint8_t[size]);
  std::memset(warm.get(), 1, size);
  double physical = MedianMs(runs, [&] { return ReadInto(path, warm.get(), size); });
  // The floor's buffer is freed before the repeated loads so it does not occupy the heap they
  // allocate from.
  warm.reset();
  // The repeated loads use the same run count, with other allocations between loads; the wall time
  // is negative when any read or load fails.
  const bench::LoadTime repeatedTime = bench::RepeatedLoads(path, size, runs);
  const double repeated = repeatedTime.wallMs;
  if (repeated < 0) Fail("repeated loads");

  std::vector<double> fresh, first, firstCpu, firstProcess;
  for (int r = 0; r < runs; ++r) {
    std::string out;
    // Each run starts two new processes, a fresh read and a first load; their figures are the
    // helper's own timings taken from its output, while wall covers the whole process from fork to
    // exit.
    if (RunProcess({loadOnce, path, "--fresh"}, &out) < 0) Fail("fresh read");
    fresh.push_back(Figure(out, "fresh"));
    out.clear();
    double wall = RunProcess({loadOnce, path}, &out);
    if (wall < 0) Fail("first load");
    first.push_back(Figure(out, "first"));
    firstCpu.push_back(Figure(out, "first-cpu"));
    firstProcess.push_back(wall);
  }
  // Medians of each series; the median of the first-load processor times is taken in the printf
  // below.
  const double freshMs = Median(fresh), firstMs = Median(first), processMs = Median(firstProcess);
  std::printf("  physical floor (read() into touched memory):  %8.2f ms\n", physical);
  std::printf("  read() into fresh memory, new process:        %8.2f ms\n", freshMs);
  std::printf("  repeated LoadModel + FreeModel:               %8.2f ms   %5.2f x floor (target <= 3); processor, all threads %.2f ms\n",
              repeated, repeated / physical, repeatedTime.cpuMs);
  std::printf("  first LoadModel + FreeModel, new process:     %8.2f ms   %5.2f x floor (target <= 5 with huge pages),"
              " %.2f x fresh read; processor, all threads %.2f ms\n", firstMs, firstMs / physical, firstMs / freshMs, Median(firstCpu));
  std::printf("  whole first-load process (start to exit):     %8.2f ms\n", processMs);
  if (assimpRuns > 0) {
    // Reads the glTF once so assimp, like the loader, finds its file in the page cache.
    ReadWholeFile(gltf);
    std::vector<double> assimp;
    for (int r = 0; r < assimpRuns; ++r) {
      double ms = RunProcess({"assimp", "info", gltf, "-r"}, nullptr);
      if (ms < 0) Fail("assimp");
      assimp.push_back(ms);
    }
    double a = Median(assimp);
    // Assimp's time covers its whole process, so it is compared with the whole first-load process
    // and with one repeated load.
    std::printf("  assimp info %s -r (%d runs):  %8.2f ms   %.1f x the first-load process, %.1f x a repeated load"
                " (target >= 10)\n", std::filesystem::path(gltf).filename().c_str(), assimpRuns, a, a / processMs,
                a / repeated);
    // The glTF is removed after its runs; without Assimp runs none was written.
    std::remove(gltf.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool writeOnly = argc > 2 && std::strcmp(argv[1], "--write") == 0;
  // Defaults are 7 runs and 3 assimp runs; text that is not a number gives 1 run and 0 assimp
  // runs.
  int runs = argc > 1 && !writeOnly ? std::max(1, std::atoi(argv[1])) : 7;
  int assimpRuns = argc > 2 && !writeOnly ? std::max(0, std::atoi(argv[2])) : 3;
  // Keeps the shapes whose name contains the filter: "one mesh" keeps three shapes, and "OGF"
  // keeps the three OGF ones.
  const std::string filter = argc > 3 && !writeOnly ? argv[3] : "";
  if (assimpRuns > 0 && std::system("command -v assimp >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "assimp not found (Debian package assimp-utils); Assimp runs skipped\n");
    assimpRuns = 0;
  }
  // bench_load_once is found beside this program's own executable through /proc/self/exe, so both
  // programs must sit in one folder.
  const std::string loadOnce = (std::filesystem::canonical("/proc/self/exe").parent_path() / "bench_load_once").string();
  ScratchDir scratch;
  const std::string dir = writeOnly ? std::string(argv[2]) : scratch.Path().string();
  for (const Shape& shape : Shapes()) {
    if (!filter.empty() && shape.name.find(filter) == std::string::npos) continue;
    // One shape on disk at a time: the page cache holds what is measured.
    std::string path = Write(dir, shape.file, shape.write());
    // With --write each file stays in the given folder and nothing is measured.
    if (writeOnly) continue;
    Measure(shape, path, loadOnce, runs, assimpRuns);
    // The file is removed after measuring so the next shape starts with only its own file on disk.
    std::remove(path.c_str());
  }
  return 0;
}
