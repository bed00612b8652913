/*
 * Builds the byte fixtures the converter's tests feed in and compare against: spawn records,
 * visual files of header, texture, vertices and indices chunks, and the exact output expected once
 * meshes are placed. Inputs and expectations share the same payload writers. ExpectOutput rebuilds
 * each child from the header fields, TexturePayload, VerticesPayload of ReferenceTransform-moved
 * positions and IndicesPayload, and ChildSize gives the size both sides agree on. CompareOutput
 * then checks real output byte for byte, except at the listed float offsets, which may differ by
 * one unit in the last place. RunDravik runs the built program in a folder and captures its
 * console through a file beside it.
 */
#include "SpawnFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// For a section of S and a name of N characters, the bytes from the leading U16 through
// scriptVersion take 2 + (S+1) + (N+1) + 2 + 24 + 10 + 4 = 44 + S + N. The visual's two markers
// follow 29 bytes later, and every record ends in the same five bytes.
ByteWriter RecordPayload(const SpawnObject& object) {
  ByteWriter w;
  w.U16(1).TextZ(object.section).TextZ(object.name).U16(0);
  for (float v : object.position) w.F32(v);
  for (float v : object.rotation) w.F32(v);
  w.Zeros(10).U16(object.ver).U16(object.scriptVersion).Zeros(25);
  w.U32(0x01020304);
  if (!object.visual.empty()) w.U32(0xFFFFFFFF).U32(0xFFFFFFFF).TextZ(object.visual);
  return w.U32(0).U8(7);
}

ByteWriter SpawnFile(const std::vector<SpawnObject>& objects) {
  ByteWriter w;
  for (size_t i = 0; i < objects.size(); ++i) w.Chunk(static_cast<uint32_t>(i), RecordPayload(objects[i]));
  return w;
}

// The header's box does not follow the positions: even at scale 1 the points reach 9 while the box
// stays at the ±1 defaults.
VisualMesh TriangleMesh(float scale, uint32_t format) {
  VisualMesh mesh;
  mesh.format = format;
  mesh.positions = {{1 * scale, 2 * scale, 3 * scale}, {4 * scale, -5 * scale, 6 * scale}, {-7 * scale, 8 * scale, -9 * scale}};
  mesh.indices = {0, 1, 2};
  return mesh;
}

// Four bytes and ten floats give the 44 bytes a header must have.
ByteWriter HeaderPayload(const VisualMesh& mesh) {
  ByteWriter w;
  w.U8(4).U8(1).U16(3);
  w.F32(mesh.boxMin.x).F32(mesh.boxMin.y).F32(mesh.boxMin.z);
  w.F32(mesh.boxMax.x).F32(mesh.boxMax.y).F32(mesh.boxMax.z);
  w.F32(mesh.centre.x).F32(mesh.centre.y).F32(mesh.centre.z);
  return w.F32(mesh.radius);
}

ByteWriter TexturePayload(const VisualMesh& mesh) { return ByteWriter().TextZ(mesh.texture).TextZ(mesh.shader); }

// A format FindVertexLayout does not know still gets 32-byte records with the position at offset
// 0, so files with an unknown format can be built. The payload is 8 + count * recordSize bytes.
ByteWriter VerticesPayload(const VisualMesh& mesh) {
  const auto layout = FindVertexLayout(mesh.format);
  const uint32_t recordSize = layout ? layout->recordSize : 32;
  const uint32_t at = layout ? layout->positionOffset : 0;
  ByteWriter w;
  w.U32(mesh.format).U32(static_cast<uint32_t>(mesh.positions.size()));
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    std::vector<uint8_t> record(recordSize);
    // Record 1, byte 2 holds 31 + 14 + 1 = 46. The three position floats are then copied over the
    // pattern at the layout's offset.
    for (uint32_t j = 0; j < recordSize; ++j) record[j] = static_cast<uint8_t>(i * 31 + j * 7 + 1);
    std::memcpy(&record[at], &mesh.positions[i], sizeof(Point3));
    w.Bytes(record.data(), record.size());
  }
  return w;
}

ByteWriter IndicesPayload(const VisualMesh& mesh) {
  ByteWriter w;
  w.U32(static_cast<uint32_t>(mesh.indices.size()));
  for (uint16_t index : mesh.indices) w.U16(index);
  return w;
}

ByteWriter VisualChunks(const VisualMesh& mesh) {
  ByteWriter w;
  w.Chunk(1, HeaderPayload(mesh)).Chunk(2, TexturePayload(mesh)).Chunk(3, VerticesPayload(mesh));
  return w.Chunk(4, IndicesPayload(mesh));
}

// The root header comes from the first mesh, and at(0) throws std::out_of_range on an empty list.
ByteWriter HierarchyVisual(const std::vector<VisualMesh>& meshes) {
  ByteWriter w;
  w.Chunk(1, HeaderPayload(meshes.at(0))).BeginChunk(9);
  for (size_t i = 0; i < meshes.size(); ++i) w.Chunk(static_cast<uint32_t>(i), VisualChunks(meshes[i]));
  return w.EndChunk();
}

// Four 8-byte chunk headers plus the four payloads. This is the size a child's own chunk header
// states, without its own 8 bytes, which callers add when summing.
uint32_t ChildSize(const VisualMesh& mesh) {
  return static_cast<uint32_t>(8 + HeaderPayload(mesh).Size() + 8 + TexturePayload(mesh).Size() + 8 +
                               VerticesPayload(mesh).Size() + 8 + IndicesPayload(mesh).Size());
}

std::string ProgressLine(uint32_t childSize) {
  return "\t\twriting blocks: sub-head, 01, 02, 03, 04. size is " + std::to_string(childSize);
}

// Turns about x first (y, z), then about y using the new z, then about z using the new y, and
// moves last. With rx = ry = π/2, (0,1,0) becomes about (0,0,1) and then about (-1,0,0).
Point3 ReferenceTransform(const Placement& placement, Point3 point) {
  const float rx = placement.rotation[0], ry = placement.rotation[1], rz = placement.rotation[2];
  const float sx = std::sin(rx), cx = std::cos(rx), sy = std::sin(ry), cy = std::cos(ry);
  const float sz = std::sin(rz), cz = std::cos(rz);
  const float y1 = point.y * cx - point.z * sx;
  const float z1 = point.y * sx + point.z * cx;
  const float x2 = point.x * cy - z1 * sy;
  const float z2 = point.x * sy + z1 * cy;
  const float x3 = x2 * cz - y1 * sz;
  const float y3 = x2 * sz + y1 * cz;
  return {x3 + placement.position[0], y3 + placement.position[1], z2 + placement.position[2]};
}

// With no rotation the sums skip ReferenceTransform so they match bit for bit. Otherwise bits 0, 1
// and 2 of the corner number pick boxMax for x, y and z; corner 5 is (maxX, minY, maxZ).
PlacedBounds ExpectBounds(const VisualMesh& mesh, const Placement& placement) {
  const float* p = placement.position;
  const float* r = placement.rotation;
  if (r[0] == 0 && r[1] == 0 && r[2] == 0) {
    // Exactly the sums, and a zero centre gives the position's own bits (-0 stays -0).
    auto moved = [&](float c, int i) { return c == 0 ? p[i] : c + p[i]; };
    return {{mesh.boxMin.x + p[0], mesh.boxMin.y + p[1], mesh.boxMin.z + p[2]},
            {mesh.boxMax.x + p[0], mesh.boxMax.y + p[1], mesh.boxMax.z + p[2]},
            {moved(mesh.centre.x, 0), moved(mesh.centre.y, 1), moved(mesh.centre.z, 2)}};
  }
  PlacedBounds bounds{};
  for (int corner = 0; corner < 8; ++corner) {
    const Point3 q = ReferenceTransform(placement, {corner & 1 ? mesh.boxMax.x : mesh.boxMin.x,
                                                    corner & 2 ? mesh.boxMax.y : mesh.boxMin.y,
                                                    corner & 4 ? mesh.boxMax.z : mesh.boxMin.z});
    // Corner 0 seeds both boxes so min and max start from a real corner, not the zeroed bounds.
    if (corner == 0) bounds.boxMin = bounds.boxMax = q;
    bounds.boxMin = {std::min(bounds.boxMin.x, q.x), std::min(bounds.boxMin.y, q.y), std::min(bounds.boxMin.z, q.z)};
    bounds.boxMax = {std::max(bounds.boxMax.x, q.x), std::max(bounds.boxMax.y, q.y), std::max(bounds.boxMax.z, q.z)};
  }
  bounds.centre = ReferenceTransform(placement, mesh.centre);
  return bounds;
}

// A 44-byte root header chunk (byte 4, then 43 zeros) precedes a children chunk whose size is
// patched last. Each child i is ChildSize(mesh) bytes: the placed header, the texture unchanged,
// the vertices with placed positions, and the indices unchanged.
ExpectedOutput ExpectOutput(const std::vector<PlacedMesh>& children) {
  ExpectedOutput expected;
  ByteWriter w;
  w.U32(1).U32(44).U8(4).Zeros(43).U32(9).U32(0);
  uint32_t total = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    const VisualMesh& mesh = *children[i].mesh;
    w.U32(static_cast<uint32_t>(i)).U32(ChildSize(mesh));
    total += 8 + ChildSize(mesh);
    w.U32(1).U32(44).U8(4).U8(1).U16(3);
    const PlacedBounds bounds = ExpectBounds(mesh, children[i].placement);
    const size_t boundsAt = w.Size();
    for (const Point3& point : {bounds.boxMin, bounds.boxMax, bounds.centre}) w.F32(point.x).F32(point.y).F32(point.z);
    w.F32(mesh.radius);
    w.Chunk(2, TexturePayload(mesh));
    VisualMesh placed = mesh;
    for (Point3& point : placed.positions) point = ReferenceTransform(children[i].placement, point);
    // The first record follows the chunk's 8-byte header and its format and count fields, 16 bytes
    // in all.
    const size_t recordsAt = w.Size() + 16;
    w.Chunk(3, VerticesPayload(placed));
    // The mesh's format must be one FindVertexLayout knows, since its result is dereferenced.
    const auto layout = *FindVertexLayout(mesh.format);
    const float* r = children[i].placement.rotation;
    // Without rotation the positions and bounds are exact sums; turned ones may differ in the last place.
    if (r[0] != 0 || r[1] != 0 || r[2] != 0) {
      // The nine floats of box minimum, box maximum and centre; the radius is compared exactly.
      for (size_t k = 0; k < 9; ++k) expected.placedFloats.push_back(boundsAt + 4 * k);
      for (size_t v = 0; v < mesh.positions.size(); ++v)
        for (size_t k = 0; k < 3; ++k)
          expected.placedFloats.push_back(recordsAt + v * layout.recordSize + layout.positionOffset + 4 * k);
    }
    w.Chunk(4, IndicesPayload(mesh));
  }
  // 8 + 44 for the root header chunk plus the children chunk's 4-byte id lands on that chunk's
  // size field.
  w.PatchU32(56, total);
  expected.bytes = w.Data();
  return expected;
}

namespace {

float FloatAt(const std::vector<uint8_t>& bytes, size_t at) {
  float value;
  std::memcpy(&value, &bytes[at], sizeof value);
  return value;
}

// Distance in units in the last place between two finite floats.
int64_t UlpDistance(float a, float b) {
  // Negative patterns map to INT32_MIN - bits, so -0.0f and +0.0f both give 0 and the smallest
  // negative subnormal gives -1, one step from zero. The 64-bit result keeps the subtraction from
  // overflowing.
  auto ordered = [](float f) {
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits < 0 ? int64_t(INT32_MIN) - bits : int64_t(bits);
  };
  const int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

}  // namespace

std::string CompareOutput(const std::vector<uint8_t>& actual, const ExpectedOutput& expected) {
  std::ostringstream why;
  if (actual.size() != expected.bytes.size()) {
    why << "size " << actual.size() << ", expected " << expected.bytes.size();
    return why.str();
  }
  const std::set<size_t> placed(expected.placedFloats.begin(), expected.placedFloats.end());
  for (size_t i = 0; i < actual.size(); ++i) {
    // A listed offset is read as a float on both sides and accepted within one unit in the last
    // place. i += 3 with the loop's ++i then steps past its four bytes, so listed offsets must lie
    // at least four apart.
    if (placed.count(i)) {
      const float a = FloatAt(actual, i), e = FloatAt(expected.bytes, i);
      if (UlpDistance(a, e) > 1) {
        why << "placed float at " << i << ": " << a << ", expected " << e;
        return why.str();
      }
      i += 3;
      continue;
    }
    if (actual[i] != expected.bytes[i]) {
      why << "byte " << i << ": " << int(actual[i]) << ", expected " << int(expected.bytes[i]);
      return why.str();
    }
  }
  return {};
}

// Empty lines in the middle are kept; a last line without '\n' is kept only when it is not empty.
std::vector<std::string> RunResult::Lines() const {
  std::vector<std::string> lines;
  std::string line;
  for (char c : console) {
    if (c == '\n') {
#ifdef _WIN32
      // Standard output is in text mode there: each line ends in CR LF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
#endif
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef _WIN32
std::string QuoteArgument(const std::string& arg) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}
#endif

}  // namespace

// The console file sits beside the folder, not inside it, and is read back and removed after the
// run. exitCode stays -1 if the program never ran or, on POSIX, did not exit normally. On Windows
// a console file that cannot be created returns an empty result at once.
RunResult RunDravik(const std::filesystem::path& folder, const std::vector<std::string>& args, uint64_t fileSizeLimit,
                    [[maybe_unused]] bool unprivileged) {
  RunResult result;
  const std::filesystem::path consolePath = folder.parent_path() / (folder.filename().string() + "-console.txt");
#ifdef _WIN32
  std::string exe = DRAVIK_PATH;
  if (!exe.empty() && exe[0] == '/') {
    std::string drive = "Z:";  // a host path seen through Wine's drive for /
    drive += exe;
    exe = std::move(drive);
  }
  for (char& c : exe)
    if (c == '/') c = '\\';
  std::string command = QuoteArgument(exe);
  for (const std::string& arg : args) {
    command += ' ';
    command += QuoteArgument(arg);
  }
  // The handle is inheritable, and CreateProcessA is told to inherit handles, which together let
  // the child write its output and errors into the file.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileA(consolePath.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return result;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION process{};
  const std::string cwd = folder.string();
  if (CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(), &startup,
                     &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.exitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(out);
#else
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || chdir(folder.c_str()) != 0) _exit(127);
    if (fileSizeLimit) {
      // Writes past the limit then fail with an error instead of a signal.
      signal(SIGXFSZ, SIG_IGN);
      // An ignored signal and the resource limit both survive execv, so they apply to the
      // converter itself.
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    constexpr uid_t kNobody = 65534;
    // The group changes before the user because after setuid to nobody the process may no longer
    // call setgid. Failing either ends the child with 126 instead of running it as root.
    if (unprivileged && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
    dup2(fd, 1);
    dup2(fd, 2);
    std::vector<char*> argv{const_cast<char*>(DRAVIK_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(DRAVIK_PATH, argv.data());
    _exit(127);
  }
  int status = 0;
  // exitCode is set only on a normal exit; a fork failure or death by signal leaves -1.
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
#endif
  result.console = ReadText(consolePath);
  std::error_code ignored;
  std::filesystem::remove(consolePath, ignored);
  return result;
}
