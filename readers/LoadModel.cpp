/*
 * Turns a model file into a Model: FileBytes supplies the bytes, the first chunk header picks the
 * kind through RecogniseModel, and ReadKind hands the bytes to that kind's reader. In the fused
 * way the model then goes through FinishModel, otherwise through ValidateModel and
 * PostProcessModel; both drop meshes without a valid material, discard triangles whose indices
 * pass the vertex count, give shape kinds bounds and flat normals, and end in CompleteModel. Flat
 * normals run four triangles at a time with SSE2 and can be spread over threads by mesh or by
 * triangle range. On any failure the partly built Model is released with FreeModel.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "FileBytes.h"
#include "ModelMemory.h"
#include "LoadSteps.h"
#include "Model.h"
#include "ModelOptions.h"
#include "ParallelWork.h"
#include "Readers.h"

namespace {

// A malloc'd copy including the terminator, released with free as FreeModel does; nullptr when
// allocation fails. `text` must not be null.
char* CopyText(const char* text) {
  size_t length = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

// The visibility byte exists only in culling builds; this keeps the
// post-processing free of preprocessor branches.
template <typename Mesh>
void SetVisibility(Mesh& mesh, uint8_t value) {
  if constexpr (requires { mesh.visibility; }) mesh.visibility = value;
}

// A plain substring match, so a texture named "maps\\terrain_a" counts; a null name never matches.
// CompleteModel gives such meshes visibility 2, the rest 0.
bool AlwaysDrawn(const MaterialSlot& material) {
  return (material.textureName && std::strstr(material.textureName, "terrain")) ||
         (material.shaderName && std::strstr(material.shaderName, "water"));
}

// Appends six materials named sky0 to sky5 under "sky\\", each with the shader "default"; false on
// the first allocation that fails.
bool AppendSkyMaterials(Model& model) {
  for (unsigned u = 0; u < 6; ++u) {
    char name[32];
    std::snprintf(name, sizeof name, "sky\\sky%u", u);
    // On failure GrowArray leaves the old array as it was, still owned by the model.
    auto* grown = static_cast<MaterialSlot*>(GrowArray(model.materials, sizeof(MaterialSlot), model.materialCount));
    if (!grown) return false;
    model.materials = grown;
    MaterialSlot& slot = grown[model.materialCount];
    slot.textureName = CopyText(name);
    slot.shaderName = CopyText("default");
    slot.textureLoaded = 0;
    // Counted at once so that FreeModel releases whichever text was made.
    ++model.materialCount;
    if (!slot.textureName || !slot.shaderName) return false;
  }
  return true;
}

// Dispatches on the kind RecogniseModel chose. Only the OGF, chunked and editor readers are told
// whether to finish meshes; the chunked mesh and DDS readers also get the path.
bool ReadKind(const FileBytes& file, const char* path, Model& model, bool finish) {
  switch (model.kind) {
    case OgfLongHeader:
    case OgfShortHeader:
      return ReadOgf(file.Cursor(), model, finish);
    case ChunkedMesh:
      return ReadChunkedMesh(file.Cursor(), path, model, finish);
    case EditorObject:
      return ReadEditorObject(file.Cursor(), model, finish);
    case RawMesh101:
    case RawMesh102:
      return ReadRawMesh(file.Cursor(), model);
    case DdsPicture:
      return ReadDdsPicture(file.Cursor(), path, model);
    case DsMesh:
      return ReadDsMesh(file.Cursor(), model);
    default:
      return false;
  }
}

}  // namespace

// Trace: id 1 with size 44 is a long OGF header, size 4 a short one, size 64 a chunked mesh, any
// other size Empty. Id 9 is a chunked mesh and 0x7777 an editor object. Above 0x7777 only
// DdsPicture and DsMesh are read, from 10 upwards only the two raw mesh ids; ids 0 and 2 to 8 are
// refused.
RecognisedFile RecogniseModel(uint32_t id, uint32_t size) {
  if (id > 0x7777) {
    if (id == DdsPicture || id == DsMesh) return {Recognition::Read, id};
    return {Recognition::Refused, 0};
  }
  if (id == 0x7777) return {Recognition::Read, EditorObject};
  if (id >= 10) {
    if (id == RawMesh101 || id == RawMesh102) return {Recognition::Read, id};
    return {Recognition::Refused, 0};
  }
  if (id == 9) return {Recognition::Read, ChunkedMesh};
  if (id == 1) {
    if (size == 44) return {Recognition::Read, OgfLongHeader};
    if (size == 4) return {Recognition::Read, OgfShortHeader};
    if (size == 64) return {Recognition::Read, ChunkedMesh};
    return {Recognition::Empty, 0};
  }
  return {Recognition::Refused, 0};
}

#if defined(__SSE2__)
namespace {
// SSE2 has only a signed 16-bit max: flipping the top bit keeps the order.
inline __m128i Flipped(__m128i x) { return _mm_xor_si128(x, _mm_set1_epi16(static_cast<short>(0x8000))); }
// Horizontal maximum of eight flipped lanes: swap 64-bit halves, then 32-bit pairs, then shift 16
// bits, leaving the maximum in lane 0; the final xor undoes the flip. Index 0xFFFF flips to 0x7FFF
// and index 0 to 0x8000, the lowest signed value.
inline uint32_t Largest(__m128i a) {
  a = _mm_max_epi16(a, _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 3, 2)));
  a = _mm_max_epi16(a, _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 3, 0, 1)));
  a = _mm_max_epi16(a, _mm_srli_epi32(a, 16));
  return static_cast<uint16_t>(_mm_cvtsi128_si32(a) ^ 0x8000);
}
}  // namespace
#endif

// Two accumulators take 16 indices per step, starting at a flipped zero so no lane can raise the
// result above the true maximum; the scalar loop covers what is left. For count 37 the vectors
// take 32 and the loop 5; count 0 returns 0.
uint32_t LargestIndex(const uint16_t* indices, uint32_t count) {
  uint32_t at = 0;
  uint32_t largest = 0;
#if defined(__SSE2__)
  __m128i a = _mm_set1_epi16(static_cast<short>(0x8000)), b = a;
  for (; at + 16 <= count; at += 16) {
    a = _mm_max_epi16(a, Flipped(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + at))));
    b = _mm_max_epi16(b, Flipped(_mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + at + 8))));
  }
  largest = Largest(_mm_max_epi16(a, b));
#endif
  for (; at < count; ++at) largest = indices[at] > largest ? indices[at] : largest;
  return largest;
}

// Copies `count` 16-bit indices from an unaligned byte source (2 * count bytes) and returns their
// maximum, with the same two-accumulator scheme as LargestIndex.
uint32_t CopyIndices(uint16_t* out, const uint8_t* in, uint32_t count) {
  uint32_t at = 0;
  uint32_t largest = 0;
#if defined(__SSE2__)
  __m128i a = _mm_set1_epi16(static_cast<short>(0x8000)), b = a;
  for (; at + 16 <= count; at += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * size_t{at}));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * size_t{at} + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 8), y);
    a = _mm_max_epi16(a, Flipped(x));
    b = _mm_max_epi16(b, Flipped(y));
  }
  largest = Largest(_mm_max_epi16(a, b));
#endif
  for (; at < count; ++at) {
    out[at] = ByteCursor::LoadU16(in + 2 * size_t{at});
    largest = out[at] > largest ? out[at] : largest;
  }
  return largest;
}

// Pointers and counts are cleared afterwards, so the mesh reads as empty and a later FreeModel
// releases nothing twice.
void ReleaseMeshArrays(MeshPart& mesh) {
  model_memory::Release(mesh.vertices);
  model_memory::Release(mesh.normals);
  model_memory::Release(mesh.indices);
  std::free(mesh.surfaceName);
  mesh.vertices = nullptr;
  mesh.normals = nullptr;
  mesh.indices = nullptr;
  mesh.surfaceName = nullptr;
  mesh.vertexCount = 0;
  mesh.indexCount = 0;
}

// Stable compaction: `drop` needs one entry per mesh. With meshes A, B, C and B dropped, C moves
// to slot 1, slot 2 is zeroed and meshCount becomes 2. Zeroing the tail leaves no stale second
// copy of a moved mesh's pointers.
void DropMeshes(Model& model, const std::vector<bool>& drop) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < model.meshCount; ++i) {
    MeshPart& mesh = model.meshes[i];
    if (drop[i]) {
      ReleaseMeshArrays(mesh);
      continue;
    }
    if (kept != i) model.meshes[kept] = mesh;
    ++kept;
  }
  for (uint32_t i = kept; i < model.meshCount; ++i) std::memset(&model.meshes[i], 0, sizeof(MeshPart));
  model.meshCount = kept;
}

// Every surface name is freed, kept mesh or not. A material index of 3 with three materials marks
// the mesh for dropping.
void KeepMeshesWithMaterials(Model& model) {
  std::vector<bool> drop(model.meshCount, false);
  bool any = false;
  for (uint32_t i = 0; i < model.meshCount; ++i) {
    MeshPart& mesh = model.meshes[i];
    std::free(mesh.surfaceName);
    mesh.surfaceName = nullptr;
    // A mesh without a material has nothing to be drawn with.
    drop[i] = mesh.materialIndex >= model.materialCount;
    any = any || drop[i];
  }
  if (any) DropMeshes(model, drop);
}

// A mesh without vertices loses its normals and vertex count; one with vertices but no normals
// gets a zeroed array, and failing that allocation is the only false. Then any triangle with an
// index at or past vertexCount is removed. Trace with four vertices and indices 0 1 2, 1 2 9, 2 3
// 0, 3: the middle triangle goes, the tail index 3 stays, indexCount becomes 7. With no vertices
// every index is out of range, so all go.
bool ValidateMesh(MeshPart& mesh, uint32_t indexBound) {
  if (!mesh.vertices) {
    model_memory::Release(mesh.normals);
    mesh.normals = nullptr;
    mesh.vertexCount = 0;
  } else if (!mesh.normals && mesh.vertexCount > 0) {
    mesh.normals = static_cast<Float3*>(model_memory::Take(size_t{mesh.vertexCount} * sizeof(Float3)));
    if (!mesh.normals) return false;
    std::memset(mesh.normals, 0, size_t{mesh.vertexCount} * sizeof(Float3));
  }
  if (!mesh.indices) mesh.indexCount = 0;
  const uint32_t count = mesh.indexCount;
  // Usually every index is in range: a bound from the reader or a
  // branch-free scan shows that, and the compaction below runs only when
  // something must go.
  if (count == 0) return true;
  // UINT32_MAX means the caller knows no bound, so the indices are scanned.
  if (indexBound == UINT32_MAX) indexBound = LargestIndex(mesh.indices, count);
  if (indexBound < mesh.vertexCount) return true;

  uint16_t* indices = mesh.indices;
  const uint32_t whole = count - count % 3;
  uint32_t out = 0;
  for (uint32_t at = 0; at < whole; at += 3) {
    const uint16_t* t = indices + at;
    if (t[0] >= mesh.vertexCount || t[1] >= mesh.vertexCount || t[2] >= mesh.vertexCount) continue;
    // `out` never passes `at`, so kept triangles slide down in place and keep their order.
    if (out != at) std::memmove(indices + out, t, 3 * sizeof(uint16_t));
    out += 3;
  }
  // A trailing one or two indices stay when they are in range; drawing uses
  // whole triangles only.
  bool tailInRange = true;
  for (uint32_t at = whole; at < count; ++at) tailInRange = tailInRange && indices[at] < mesh.vertexCount;
  if (tailInRange) {
    for (uint32_t at = whole; at < count; ++at) indices[out++] = indices[at];
  }
  mesh.indexCount = out;
  return true;
}

// The unfused path: every mesh is checked with a full index scan, and no bounds or normals are
// made here.
bool ValidateModel(Model& model) {
  KeepMeshesWithMaterials(model);
  for (uint32_t i = 0; i < model.meshCount; ++i) {
    if (!ValidateMesh(model.meshes[i], UINT32_MAX)) return false;
  }
  return true;
}

namespace {
// Only these two kinds get bounds and flat normals computed by this file.
bool KindNeedsShape(uint32_t kind) { return kind == EditorObject || kind == ChunkedMesh; }
}  // namespace

// The sphere encloses the box: centre at its middle, radius half its diagonal. Box (0,0,0) to
// (2,2,1) gives centre (1,1,0.5) and radius 1.5.
void SetMeshBox(MeshPart& mesh, const Float3& lo, const Float3& hi) {
  mesh.boundsMin = lo;
  mesh.boundsMax = hi;
  mesh.sphereCentre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
  float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
  mesh.sphereRadius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Validation comes first, so the bounds and normals below only ever follow indices that are in
// range.
bool FinishMesh(MeshPart& mesh, uint32_t kind, uint32_t indexBound, bool boundsSet, bool normals) {
  if (!ValidateMesh(mesh, indexBound)) return false;
  if (KindNeedsShape(kind)) {
    if (!boundsSet) ComputeMeshBounds(mesh);
    if (normals) ComputeFlatNormals(mesh);
  }
  return true;
}

// An empty mesh gets a zero box and a zero radius; otherwise lo and hi start at the first position
// and each further position goes to GrowBox.
void ComputeMeshBounds(MeshPart& mesh) {
  if (mesh.vertexCount == 0 || !mesh.vertices) {
    mesh.boundsMin = mesh.boundsMax = mesh.sphereCentre = {0.0f, 0.0f, 0.0f};
    mesh.sphereRadius = 0.0f;
    return;
  }
  Float3 lo = mesh.vertices[0].position;
  Float3 hi = lo;
  for (uint32_t i = 1; i < mesh.vertexCount; ++i) GrowBox(lo, hi, mesh.vertices[i].position);
  SetMeshBox(mesh, lo, hi);
}

namespace {

#if defined(__SSE2__)
// The positions of one corner of four triangles, as four x, four y, four z.
// Each load takes x, y, z and u of a vertex: within the vertex, never past it.
inline void GatherCorner(const MeshVertex* vertices, const uint16_t* t, int corner, __m128& x, __m128& y, __m128& z) {
  // Each load reads four floats from position.x onward; the transpose turns four vertices into x,
  // y and z registers across four triangles. `t` spans twelve indices.
  __m128 a = _mm_loadu_ps(&vertices[t[corner]].position.x);
  __m128 b = _mm_loadu_ps(&vertices[t[3 + corner]].position.x);
  __m128 c = _mm_loadu_ps(&vertices[t[6 + corner]].position.x);
  __m128 d = _mm_loadu_ps(&vertices[t[9 + corner]].position.x);
  _MM_TRANSPOSE4_PS(a, b, c, d);
  x = a, y = b, z = c;
}
#endif

// Three stack arrays of 256 floats each, 3 KiB in all.
constexpr uint32_t kNormalBlock = 256;

// The face normals of `count` (at most kNormalBlock) triangles from `t`, four
// at a time with the same float operations as ComputeFaceNormal.
void BlockNormals(const MeshVertex* vertices, const uint16_t* t, uint32_t count, float* nx, float* ny, float* nz) {
  uint32_t i = 0;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), largest = _mm_set1_ps(FLT_MAX);
  for (; i + 4 <= count; i += 4) {
    __m128 x0, y0, z0, x1, y1, z1, x2, y2, z2;
    GatherCorner(vertices, t + 3 * i, 0, x0, y0, z0);
    GatherCorner(vertices, t + 3 * i, 1, x1, y1, z1);
    GatherCorner(vertices, t + 3 * i, 2, x2, y2, z2);
    __m128 ax = _mm_sub_ps(x1, x0), ay = _mm_sub_ps(y1, y0), az = _mm_sub_ps(z1, z0);
    __m128 bx = _mm_sub_ps(x2, x0), by = _mm_sub_ps(y2, y0), bz = _mm_sub_ps(z2, z0);
    __m128 x = _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by));
    __m128 y = _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz));
    __m128 z = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
    __m128 lengthSq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    // Positive and finite; NaN fails both comparisons.
    __m128 usable = _mm_and_ps(_mm_cmpgt_ps(lengthSq, zero), _mm_cmple_ps(lengthSq, largest));
    // Unusable lanes take the square root of 1 instead, and the masks below turn their result into
    // (0, 1, 0), the same fallback as ComputeFaceNormal.
    __m128 safe = _mm_or_ps(_mm_and_ps(usable, lengthSq), _mm_andnot_ps(usable, one));
    __m128 scale = _mm_div_ps(one, _mm_sqrt_ps(safe));
    _mm_store_ps(nx + i, _mm_and_ps(usable, _mm_mul_ps(x, scale)));
    _mm_store_ps(ny + i, _mm_or_ps(_mm_and_ps(usable, _mm_mul_ps(y, scale)), _mm_andnot_ps(usable, one)));
    _mm_store_ps(nz + i, _mm_and_ps(usable, _mm_mul_ps(z, scale)));
  }
#endif
  // The last zero to three triangles, or every triangle without SSE2.
  for (; i < count; ++i) {
    Float3 n = ComputeFaceNormal(vertices[t[3 * i]].position, vertices[t[3 * i + 1]].position,
                                 vertices[t[3 * i + 2]].position);
    nx[i] = n.x, ny[i] = n.y, nz[i] = n.z;
  }
}

// Flat normals of triangles [first, end) in blocks: the normals first, then
// scattered in triangle order, each corner where `keep(vertex)` says so.
template <typename Keep>
void FlatNormalsOfRange(MeshPart& mesh, uint32_t first, uint32_t end, Keep keep) {
  // Aligned to 16 bytes because BlockNormals stores whole registers with _mm_store_ps at multiples
  // of four.
  alignas(16) float nx[kNormalBlock], ny[kNormalBlock], nz[kNormalBlock];
  Float3* normals = mesh.normals;
  for (; first < end; first += kNormalBlock) {
    const uint32_t count = end - first < kNormalBlock ? end - first : kNormalBlock;
    const uint16_t* t = mesh.indices + 3 * size_t{first};
    BlockNormals(mesh.vertices, t, count, nx, ny, nz);
    for (uint32_t j = 0; j < count; ++j) {
      Float3 n = {nx[j], ny[j], nz[j]};
      // A vertex shared with a later triangle is overwritten again, so the last triangle using a
      // vertex decides its normal.
      if (keep(t[3 * j + 2])) normals[t[3 * j + 2]] = n;
      if (keep(t[3 * j + 1])) normals[t[3 * j + 1]] = n;
      if (keep(t[3 * j])) normals[t[3 * j]] = n;
    }
  }
}

// A mesh this large is itself cut into triangle ranges.
constexpr uint32_t kSplitTriangles = 1u << 16;

// One large mesh's flat normals on several threads, bit for bit as
// ComputeFlatNormals: a vertex belongs to the last range that uses it, and
// only that range writes it, in triangle order, so the last triangle wins.
bool FlatNormalsSplit(MeshPart& mesh, unsigned threads) {
  const uint32_t triangles = mesh.indexCount / 3;
  // At most 255 ranges, so the mark r + 1 fits a byte and 0 stays free for an unused vertex. Eight
  // threads give 16 ranges; 100000 triangles then give 6250 per range.
  const uint32_t ranges = std::min<uint32_t>(2 * threads, 255);
  const uint32_t perRange = (triangles + ranges - 1) / ranges;
  // Zeroed by the value-initialising (); without memory the split fails rather than throwing.
  std::unique_ptr<uint8_t[]> owner(new (std::nothrow) uint8_t[mesh.vertexCount]());
  if (!owner) return false;
  auto rangeOf = [&](size_t r, uint32_t& first, uint32_t& end) {
    first = static_cast<uint32_t>(std::min<size_t>(r * perRange, triangles));
    end = static_cast<uint32_t>(std::min<size_t>(first + size_t{perRange}, triangles));
  };
  bool ok = parallel_work::ForEach(ranges, threads, [&](size_t r, unsigned) {
    uint32_t first, end;
    rangeOf(r, first, end);
    const auto mark = static_cast<uint8_t>(r + 1);
    // The first pass records in `owner` which range claims each vertex through RaiseTo; the second
    // pass lets each range write only vertices carrying its own mark, so no two threads write the
    // same normal.
    for (size_t at = 3 * size_t{first}; at < 3 * size_t{end}; ++at) parallel_work::RaiseTo(owner[mesh.indices[at]], mark);
    return true;
  });
  return ok && parallel_work::ForEach(ranges, threads, [&](size_t r, unsigned) {
           uint32_t first, end;
           rangeOf(r, first, end);
           const auto mark = static_cast<uint8_t>(r + 1);
           FlatNormalsOfRange(mesh, first, end, [&](uint16_t v) { return owner[v] == mark; });
           return true;
         });
}

}  // namespace

// Single-threaded, every corner written, over all whole triangles.
void ComputeFlatNormals(MeshPart& mesh) {
  FlatNormalsOfRange(mesh, 0, mesh.indexCount / 3, [](uint16_t) { return true; });
}

bool ComputeModelFlatNormals(Model& model) {
  uint64_t indices = 0;
  for (uint32_t i = 0; i < model.meshCount; ++i) indices += model.meshes[i].indexCount;
  // Threads are used only once the total index count reaches the shared threshold.
  const unsigned threads = indices >= parallel_work::Threshold() ? parallel_work::Threads() : 1;
  if (threads == 1) {
    for (uint32_t i = 0; i < model.meshCount; ++i) ComputeFlatNormals(model.meshes[i]);
    return true;
  }
  // Large meshes on all threads one after another, then the rest a mesh per thread.
  std::vector<uint32_t> rest;
  for (uint32_t i = 0; i < model.meshCount; ++i) {
    MeshPart& mesh = model.meshes[i];
    // Meshes of 65536 triangles or more are split over all threads one at a time; smaller ones go
    // to the list handed out a mesh per task.
    if (mesh.indexCount / 3 < kSplitTriangles) {
      rest.push_back(i);
    } else if (!FlatNormalsSplit(mesh, threads)) {
      return false;
    }
  }
  return parallel_work::ForEach(rest.size(), threads, [&](size_t r, unsigned) {
    ComputeFlatNormals(model.meshes[rest[r]]);
    return true;
  });
}

// The unfused path: shape kinds always get freshly computed bounds and flat normals.
bool PostProcessModel(Model& model) {
  if (KindNeedsShape(model.kind)) {
    for (uint32_t i = 0; i < model.meshCount; ++i) {
      ComputeMeshBounds(model.meshes[i]);
      ComputeFlatNormals(model.meshes[i]);
    }
  }
  return CompleteModel(model);
}

namespace {
// The readers of these kinds finish each mesh as they close it.
bool ReaderFinishesMeshes(uint32_t kind) {
  return kind == OgfLongHeader || kind == OgfShortHeader || kind == ChunkedMesh || kind == EditorObject;
}
}  // namespace

// The fused path: kinds outside ReaderFinishesMeshes get FinishMesh here with an index scan, and
// chunked meshes get their normals for the whole model at once.
bool FinishModel(Model& model) {
  KeepMeshesWithMaterials(model);
  if (!ReaderFinishesMeshes(model.kind)) {
    for (uint32_t i = 0; i < model.meshCount; ++i) {
      if (!FinishMesh(model.meshes[i], model.kind, UINT32_MAX, false)) return false;
    }
  }
  // The chunked mesh reader leaves the flat normals for here, where the
  // whole model can be spread over the cores.
  if (model.kind == ChunkedMesh && !ComputeModelFlatNormals(model)) return false;
  return CompleteModel(model);
}

// The visibility lookup relies on every mesh having a valid material index, which both paths
// ensure through KeepMeshesWithMaterials. Sky materials are appended after that pass.
bool CompleteModel(Model& model) {
  model.totalVertices = 0;
  model.totalIndices = 0;
  for (uint32_t i = 0; i < model.meshCount; ++i) {
    MeshPart& mesh = model.meshes[i];
    if constexpr (options::MeshCulling) {
      SetVisibility(mesh, AlwaysDrawn(model.materials[mesh.materialIndex]) ? 2 : 0);
    }
    model.totalVertices += mesh.vertexCount;
    model.totalIndices += mesh.indexCount;
  }

  for (uint32_t i = 0; i < model.materialCount; ++i) model.materials[i].textureLoaded = 0;

  if constexpr (options::SkyBox) {
    if (!AppendSkyMaterials(model)) return false;
  }
  return true;
}

Model* LoadModelWay(const char* path, LoadWay way) {
  FileBytes file;
  if (!file.Load(path)) return nullptr;
  Model* model = new (std::nothrow) Model;
  if (!model) return nullptr;
  ClearModel(model);
  const bool fused = way == LoadWay::Fused;
  bool ok = false;
  {
    // The arrays rarely outgrow the file that holds them; when they do, a
    // further arena follows.
    model_memory::LoadArena arena(fused ? file.Size() + file.Size() / 8 + (256 << 10) : 0);
    ByteCursor head = file.Cursor();
    uint32_t id = 0, size = 0;
    // A file too short for a chunk header fails the load. An Empty outcome leaves ok true, so the
    // cleared model goes through finishing with no meshes.
    ok = head.ChunkHeader(id, size);
    if (ok) {
      RecognisedFile found = RecogniseModel(id, size);
      if (found.outcome == Recognition::Refused) {
        ok = false;
      } else if (found.outcome == Recognition::Read) {
        model->kind = found.kind;
        ok = ReadKind(file, path, *model, fused);
      }
    }
    if (fused) {
      ok = ok && FinishModel(*model);
    } else {
      ok = ok && ValidateModel(*model) && PostProcessModel(*model);
    }
  }
  if (!ok) {
    // FreeModel releases whatever the reader built, then the Model itself is deleted.
    FreeModel(model);
    delete model;
    return nullptr;
  }
  return model;
}

Model* LoadModel(const char* path) { return LoadModelWay(path, LoadWay::Fused); }

// Leaves null arrays and zero counts, so a second call finds nothing to free; the Model itself is
// not deleted.
void FreeModel(Model* model) {
  if (!model) return;
  for (uint32_t i = 0; i < model->materialCount; ++i) {
    std::free(model->materials[i].textureName);
    std::free(model->materials[i].shaderName);
  }
  for (uint32_t i = 0; i < model->meshCount; ++i) ReleaseMeshArrays(model->meshes[i]);
  std::free(model->materials);
  std::free(model->meshes);
  model->materials = nullptr;
  model->meshes = nullptr;
  model->materialCount = 0;
  model->meshCount = 0;
}

// Every pointer and count becomes zero, which lets FreeModel run on a model a reader abandoned
// halfway.
void ClearModel(Model* model) { std::memset(model, 0, sizeof *model); }

// Grows to count + 1 elements and zeroes the new one: count 3 of 40 bytes reallocates to 160 and
// clears bytes 120 to 159. A size overflow or failed realloc returns nullptr and leaves the old
// array valid.
void* GrowArray(void* array, size_t elementSize, uint32_t count) {
  uint64_t elements = static_cast<uint64_t>(count) + 1;
  if (elementSize != 0 && elements > SIZE_MAX / elementSize) return nullptr;
  size_t oldBytes = static_cast<size_t>(count) * elementSize;
  auto* grown = static_cast<uint8_t*>(std::realloc(array, oldBytes + elementSize));
  if (!grown) return nullptr;
  std::memset(grown + oldBytes, 0, elementSize);
  return grown;
}

// An exact match on both names returns the existing index; otherwise copies are appended.
// UINT32_MAX means allocation failed.
uint32_t FindOrAddMaterial(Model* model, const char* textureName, const char* shaderName) {
  for (uint32_t i = 0; i < model->materialCount; ++i) {
    const MaterialSlot& m = model->materials[i];
    if (std::strcmp(m.textureName, textureName) == 0 && std::strcmp(m.shaderName, shaderName) == 0) return i;
  }
  char* texture = CopyText(textureName);
  char* shader = CopyText(shaderName);
  auto* grown = static_cast<MaterialSlot*>(GrowArray(model->materials, sizeof(MaterialSlot), model->materialCount));
  if (!texture || !shader || !grown) {
    std::free(texture);
    std::free(shader);
    // realloc may have moved the array even though the new slot goes unused, so the model must
    // take the new pointer.
    if (grown) model->materials = grown;
    return UINT32_MAX;
  }
  model->materials = grown;
  MaterialSlot& slot = grown[model->materialCount];
  slot.textureLoaded = 0;
  slot.textureName = texture;
  slot.shaderName = shader;
  return model->materialCount++;
}

// The normalised cross product (p1 - p0) x (p2 - p0). For p0 (0,0,0), p1 (1,0,0) and p2 (0,0,1) it
// is (0,-1,0).
Float3 ComputeFaceNormal(const Float3& p0, const Float3& p1, const Float3& p2) {
  float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
  float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
  float x = ay * bz - az * by;
  float y = az * bx - ax * bz;
  float z = ax * by - ay * bx;
  float lengthSq = x * x + y * y + z * z;
  // A zero-area (or non-finite) triangle has no direction; up keeps lighting defined.
  if (!(lengthSq > 0.0f) || !std::isfinite(lengthSq)) return {0.0f, 1.0f, 0.0f};
  float scale = 1.0f / std::sqrt(lengthSq);
  return {x * scale, y * scale, z * scale};
}
