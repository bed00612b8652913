// Load benchmark over three kinds: an OGF of about a million vertices, a
// chunked mesh of one million packed vertices and an editor object of about
// 200,000 face corners. For each: LoadModel + FreeModel against the physical
// floor (read() of the file into a buffer allocated and touched beforehand),
// and Assimp's `assimp info FILE -r` on the same geometry written as binary glTF.
//   bench_load_formats [runs] [assimp runs]   (assimp runs 0: skip Assimp)
//   bench_load_formats --write FOLDER          (only writes the files)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchTiming.h"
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
  // Collects the binary chunk in bin; views, accessors and meshes gather the JSON array entries as
  // text and are joined into one JSON document at the end.
  ByteWriter bin;
  std::string views, accessors, meshes;
  int viewCount = 0;
  // Each call appends one glTF bufferView over bin's bytes from offset for length and returns its
  // index, 0 for the first call, 1 for the next; the comma goes before every entry but the first
  // so the array stays valid JSON.
  auto addView = [&](size_t offset, size_t length, int target) {
    if (viewCount) views += ",";
    views += "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(length) +
             ",\"target\":" + std::to_string(target) + "}";
    return viewCount++;
  };
  int accessorCount = 0;
  // Appends one accessor on a view and returns its index the same way; extra is pasted in as it
  // stands after the type, so it must be empty or begin with a comma, as the POSITION min/max text
  // does.
  auto addAccessor = [&](int view, int componentType, size_t count, const char* type, const std::string& extra) {
    if (accessorCount) accessors += ",";
    accessors += "{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" + std::to_string(componentType) +
                 ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"" + extra + "}";
    return accessorCount++;
  };
  auto number = [](float f) {
    char text[32];
    // Nine significant digits are enough for any float to read back as the same value, so the
    // written bounds match the stored positions exactly.
    std::snprintf(text, sizeof text, "%.9g", f);
    return std::string(text);
  };

  for (uint32_t m = 0; m < model.meshCount; ++m) {
    const MeshPart& mesh = model.meshes[m];
    // Skipped meshes get no accessors and no mesh entry; the skip also keeps the bounds below from
    // reading vertices[0] of a mesh with no vertices.
    if (mesh.vertexCount == 0 || mesh.indexCount == 0) continue;
    Float3 lo = mesh.vertices[0].position, hi = lo;
    size_t at = bin.Size();
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
      const Float3& p = mesh.vertices[v].position;
      bin.F32(p.x).F32(p.y).F32(p.z);
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // In glTF, 5126 means float components and 34962 a vertex-attribute buffer; a POSITION
    // accessor must carry min and max, hence the bounds gathered in the loop above.
    int position = addAccessor(addView(at, bin.Size() - at, 34962), 5126, mesh.vertexCount, "VEC3",
                               ",\"min\":[" + number(lo.x) + "," + number(lo.y) + "," + number(lo.z) + "],\"max\":[" +
                                   number(hi.x) + "," + number(hi.y) + "," + number(hi.z) + "]");
    std::string attributes = "\"POSITION\":" + std::to_string(position);
    // Normals are written only when the caller asks, and mesh.normals is then read for every
    // vertex.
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
    // Each index is written as 16 bits, matching component code 5123 and the element-array target
    // 34963 below.
    for (uint32_t i = 0; i < mesh.indexCount; ++i) bin.U16(mesh.indices[i]);
    // After this accessor bin is padded with zeros to a multiple of 4 so the next mesh's float
    // views start aligned: an indexCount of 3 takes 6 bytes and gets 2 bytes of padding.
    int indices = addAccessor(addView(at, bin.Size() - at, 34963), 5123, mesh.indexCount, "SCALAR", "");
    while (bin.Size() % 4) bin.U8(0);
    if (!meshes.empty()) meshes += ",";
    meshes += "{\"primitives\":[{\"attributes\":{" + attributes + "},\"indices\":" + std::to_string(indices) + "}]}";
  }

  std::string nodes, nodeList;
  int meshIndex = 0;
  // Every mesh entry begins with {"primitives", so counting those openings gives the number of
  // meshes written; node i names mesh i and all nodes go into scene 0, so three meshes give
  // nodeList "0,1,2".
  for (size_t pos = 0; (pos = meshes.find("{\"primitives\"", pos)) != std::string::npos; ++pos, ++meshIndex) {
    if (meshIndex) {
      nodes += ",";
      nodeList += ",";
    }
    nodes += "{\"mesh\":" + std::to_string(meshIndex) + "}";
    nodeList += std::to_string(meshIndex);
  }
  // The buffer's byteLength is bin's size after the last padding, the same size as the binary
  // chunk written below.
  std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + nodeList +
                     "]}],\"nodes\":[" + nodes + "],\"meshes\":[" + meshes + "],\"accessors\":[" + accessors +
                     "],\"bufferViews\":[" + views + "],\"buffers\":[{\"byteLength\":" + std::to_string(bin.Size()) +
                     "}]}";
  while (json.size() % 4) json += ' ';

  // GLB layout: a 12-byte header (magic, version 2, total length), then the JSON chunk and the
  // binary chunk, each led by an 8-byte length and type; 1,000 bytes of JSON and 40,000 of binary
  // give 12 + 8 + 1,000 + 8 + 40,000 = 41,028.
  ByteWriter out;
  out.U32(0x46546C67).U32(2).U32(static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.Size()));
  out.U32(static_cast<uint32_t>(json.size())).U32(0x4E4F534A).Text(json);
  out.U32(static_cast<uint32_t>(bin.Size())).U32(0x004E4942).Bytes(bin.Data().data(), bin.Size());
  return out;
}

// `assimp info FILE -r`, output discarded; false when it fails.
bool RunAssimp(const std::string& path) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // The child's stdout and stderr go to /dev/null so assimp's report does not mix with the
    // benchmark's table.
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("assimp", "assimp", "info", path.c_str(), "-r", static_cast<char*>(nullptr));
    // Reached only when execlp fails, for example when assimp is not on PATH; the nonzero status
    // makes the parent return false.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Only a normal exit with status 0 counts as success; MedianMs ends the program on any other
  // outcome.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One input: the model file for LoadModel and the glTF copy of its geometry for assimp.
struct Case {
  const char* name;
  std::string path;
  std::string gltf;
};

void Measure(const Case& c, int runs, int assimpRuns) {
  const size_t size = ReadWholeFile(c.path).size();  // also brings the file into the page cache
  // One load before timing checks the file and supplies the counts for the heading; it is freed at
  // once so the timed runs start without it.
  Model* check = LoadModel(c.path.c_str());
  if (!check) {
    std::fprintf(stderr, "%s: the benchmark file did not load\n", c.name);
    std::exit(1);
  }
  std::printf("\n%s: %.1f MB, %u meshes, %u vertices, %u indices; median of %d runs\n", c.name, size / 1e6,
              check->meshCount, check->totalVertices, check->totalIndices, runs);
  FreeModel(check);
  delete check;

  // memset touches every page before timing, so the floor counts only the read and not first-touch
  // faults.
  std::unique_ptr<uint8_t[]> warm(new uint8_t[size]);
  std::memset(warm.get(), 1, size);
  // Both medians use the same run count, and their ratio is printed against the target of at most
  // 3.
  double physical = MedianMs(runs, [&] { return ReadInto(c.path, warm.get(), size); });
  double load = MedianMs(runs, [&] {
    Model* model = LoadModel(c.path.c_str());
    if (!model) return false;
    FreeModel(model);
    delete model;
    return true;
  });
  std::printf("  physical floor (read() into a touched buffer): %8.2f ms\n", physical);
  std::printf("  LoadModel + FreeModel:                         %8.2f ms   %.2f x floor (target <= 3)\n", load,
              load / physical);
  if (assimpRuns > 0) {
    // Reads the glTF once so assimp's runs also find it in the page cache.
    ReadWholeFile(c.gltf);
    double assimp = MedianMs(assimpRuns, [&] { return RunAssimp(c.gltf); });
    // rfind gives npos when the path has no slash, and npos + 1 wraps to 0, so the whole path is
    // printed.
    std::printf("  assimp info %s -r (%d runs):   %8.2f ms   %.1f x LoadModel (target >= 10)\n",
                c.gltf.substr(c.gltf.rfind('/') + 1).c_str(), assimpRuns, assimp, assimp / load);
  }
}

// Writes bytes to folder/name and returns the path; a failed open, a short write or a failed
// fclose ends the program, since buffered data may fail only when fclose flushes it.
std::string Write(const std::string& folder, const std::string& name, const ByteWriter& bytes) {
  std::string path = folder + "/" + name;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out || std::fwrite(bytes.Data().data(), 1, bytes.Size(), out) != bytes.Size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

// The glTF is made from what LoadModel returned, so both sides of the comparison hold the same
// geometry.
std::string WriteGltfOf(const std::string& folder, const std::string& modelPath, const std::string& name, bool normals) {
  Model* model = LoadModel(modelPath.c_str());
  if (!model) {
    std::fprintf(stderr, "%s did not load\n", modelPath.c_str());
    std::exit(1);
  }
  std::string path = Write(folder, name, BinaryGltf(*model, normals));
  FreeModel(model);
  delete model;
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  // --write needs a folder after it; a lone "--write" is taken as a run count, and atoi gives 0,
  // raised to 1.
  const bool writeOnly = argc > 2 && std::strcmp(argv[1], "--write") == 0;
  // Text that is not a number parses as 0: runs becomes 1, and assimpRuns stays 0, which skips
  // Assimp.
  int runs = argc > 1 && !writeOnly ? std::max(1, std::atoi(argv[1])) : 15;
  int assimpRuns = argc > 2 && !writeOnly ? std::max(0, std::atoi(argv[2])) : 5;
  if (assimpRuns > 0 && std::system("command -v assimp >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "assimp not found (Debian package assimp-utils); Assimp runs skipped\n");
    assimpRuns = 0;
  }
  ScratchDir scratch;
  // With --write the files go to the given folder and stay there; otherwise they go to the scratch
  // folder.
  const std::string dir = writeOnly ? std::string(argv[2]) : scratch.Path().string();
  std::vector<Case> cases;

  {  // 16 children of 256 x 256 vertices: 1,048,576 vertices in 60-byte records.
    std::vector<ogf::Visual> children;
    for (int n = 0; n < 16; ++n) {
      // 256 × 256 = 65,536 vertices per child, × 16 children = 1,048,576.
      children.push_back(ogf::Grid(256, 256, static_cast<float>(n)));
      children.back().texture = "level\\part" + std::to_string(n);
    }
    std::string path = Write(dir, "big.ogf", ogf::Hierarchy(ogf::HeaderKind::Long, {}, children));
    // Only the OGF case writes normals into its glTF.
    cases.push_back({"OGF", path, WriteGltfOf(dir, path, "big-ogf.glb", true)});
  }
  {  // 16 children of 250 x 250 packed vertices: 1,000,000.
    std::vector<chunked::Mesh> meshes;
    for (int n = 0; n < 16; ++n) {
      meshes.push_back(chunked::PackedGrid(250, 250));
      meshes.back().texture = "level\\chunk" + std::to_string(n);
    }
    std::string path = Write(dir, "big.mesh", chunked::ChildrenFile(meshes));
    cases.push_back({"chunked mesh", path, WriteGltfOf(dir, path, "big-mesh.glb", false)});
  }
  {  // 184 x 184 points, two faces per cell: 66,978 faces, 200,934 face corners.
    std::vector<object::Surface> surfaces = {{"grid", "default", "terrain\\grass"}};
    // 184 × 184 points make 183 × 183 = 33,489 cells; two faces each give 66,978 faces, and three
    // corners each give 200,934.
    std::string path = Write(dir, "big.object", object::ObjectFile({object::Grid(184, 184)}, &surfaces));
    cases.push_back({"editor object", path, WriteGltfOf(dir, path, "big-object.glb", false)});
  }

  // Write-only mode has already written the glTF copies as well, but measures nothing.
  if (writeOnly) return 0;
  for (const Case& c : cases) Measure(c, runs, assimpRuns);
  return 0;
}
