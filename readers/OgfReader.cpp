// OGF models: a sequence of {id, size, payload} chunks, either one visual at
// the top level or a hierarchy whose children container holds one sub-visual
// per child. Each visual with a texture chunk becomes one mesh.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "LoadSteps.h"
#include "ModelMemory.h"
#include "Readers.h"

static_assert(std::endian::native == std::endian::little, "vertex records are copied as they lie in the file");

namespace {

enum OgfChunkId : uint32_t {
  OgfHeaderChunk = 1,
  OgfTexture = 2,
  OgfVertices = 3,
  OgfIndices = 4,
  OgfBoundsOrLod = 6,
  OgfShortVertices = 7,
  OgfShortIndices = 8,
  OgfChildren = 9,
  OgfShortChildren = 17,
};

constexpr size_t OgfHeaderSize = 44;
constexpr size_t LodRangeSize = 28;
constexpr size_t BoundsSize = 24;
// No vertex format stores a record in fewer bytes; bounds the count of a
// format whose records cannot be read.
constexpr uint32_t SmallestVertexRecord = 32;

struct VertexLayout {
  uint32_t size, position, normal, uv;
};

bool LongHeaderLayout(uint32_t format, VertexLayout& layout) {
  switch (format) {
    case 1:
    case 0x12071980: layout = {60, 0, 12, 48}; return true;
    case 2:
    case 0x240e3300: layout = {64, 4, 16, 56}; return true;
    case 3: layout = {70, 6, 18, 62}; return true;
    case 4: layout = {76, 8, 20, 68}; return true;
    case 0x112: layout = {32, 0, 12, 24}; return true;
    default: return false;
  }
}

bool ShortHeaderLayout(uint32_t format, VertexLayout& layout) {
  switch (format) {
    case 1:
    case 0x12071980: layout = {36, 0, 12, 24}; return true;
    case 0x240e3300: layout = {64, 4, 16, 56}; return true;
    case 0x112: layout = {32, 0, 12, 24}; return true;
    default: return false;
  }
}

// Text up to the next NUL or the end of the cursor, whichever comes first.
#if defined(__SSE2__)
// Copies whole 16-byte units to an aligned destination without reading it first.
void StreamOut(void* to, const void* from, size_t bytes) {
  auto* out = static_cast<__m128i*>(to);
  const auto* in = static_cast<const __m128i*>(from);
  for (size_t k = 0; k < bytes / 16; ++k) _mm_stream_si128(out + k, _mm_load_si128(in + k));
}
#endif

std::string TakeName(ByteCursor& at) {
  const char* text = reinterpret_cast<const char*>(at.Data() + at.Offset());
  size_t window = at.Remaining();
  const void* nul = std::memchr(text, 0, window);
  size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : window;
  at.Skip(nul ? length + 1 : length);
  return std::string(text, length);
}

class OgfWalk {
 public:
  OgfWalk(ByteCursor file, Model& model, bool finish)
      : file_(file), model_(model), longHeader_(model.kind == OgfLongHeader), finish_(finish) {}

  // False only when memory runs out; the end of the file just ends reading.
  bool Run() { return Walk() && FinishCounted(); }

 private:
  bool Walk() {
    const uint32_t container = longHeader_ ? OgfChildren : OgfShortChildren;
    uint32_t child = 0;  // numbering runs on across containers
    ByteCursor& at = file_;
    uint32_t id = 0, size = 0;
    if (!at.ChunkHeader(id, size)) return true;
    for (;;) {
      if (id == container) {
        // The children follow the container's header directly; its size plays no part.
        if (!at.ChunkHeader(id, size)) return true;
        for (;;) {
          if (id == child) {
            if (!ReadOgfChunks(at.Offset(), size)) return false;
            ++child;
            if (!at.Skip(size) || !at.ChunkHeader(id, size)) return true;
          } else if (id == container) {
            if (!at.ChunkHeader(id, size)) return true;
          } else {
            break;
          }
        }
      }
      // In 64 bits: for a size near 2^32, size + 8 must not wrap to an empty range.
      if (!ReadOgfChunks(at.Offset() - 8, uint64_t{size} + 8)) return false;
      if (!at.Skip(size) || !at.ChunkHeader(id, size)) return true;
    }
  }

  // The counted meshes take no more chunks: a new one is counted or the file ended.
  bool FinishCounted() {
    if (!finish_) return true;
    for (; finished_ < model_.meshCount; ++finished_) {
      uint32_t bound = finished_ + 1 == model_.meshCount ? indexBound_ : UINT32_MAX;
      if (!FinishMesh(model_.meshes[finished_], model_.kind, bound, false)) return false;
    }
    indexBound_ = UINT32_MAX;
    return true;
  }

  // Chunks within [start, start + byteCount), clamped to the file; a chunk
  // running past the range is cut at its end.
  bool ReadOgfChunks(size_t start, uint64_t byteCount) {
    ByteCursor rest = file_;
    ByteCursor range;
    if (!rest.Seek(start)) return true;
    rest.Sub(byteCount < rest.Remaining() ? static_cast<size_t>(byteCount) : rest.Remaining(), range);
    uint32_t id = 0, size = 0;
    while (range.ChunkHeader(id, size)) {
      size_t chunkStart = start + range.Offset() - 8;
      ByteCursor payload;
      range.Sub(size < range.Remaining() ? size : range.Remaining(), payload);
      if (!ReadChunk(id, chunkStart, payload)) return false;
    }
    return true;
  }

  bool ReadChunk(uint32_t id, size_t chunkStart, ByteCursor payload) {
    switch (id) {
      case OgfHeaderChunk: return Header(chunkStart, payload);
      case OgfTexture: return Texture(payload);
      case OgfVertices: return !longHeader_ || Vertices(payload);
      case OgfIndices: return !longHeader_ || Indices(payload);
      case OgfShortVertices: return longHeader_ || Vertices(payload);
      case OgfShortIndices: return longHeader_ || Indices(payload);
      case OgfBoundsOrLod:
        if (longHeader_) {
          FirstLevelOfDetail(payload);
        } else {
          Bounds(payload);
        }
        return true;
      default: return true;  // skipped by its size
    }
  }

  // Reserves the slot after the last counted mesh; a second header before the
  // next texture chunk takes the same slot again.
  bool Header(size_t chunkStart, ByteCursor payload) {
    auto* grown = static_cast<MeshPart*>(GrowArray(model_.meshes, sizeof(MeshPart), model_.meshCount));
    if (!grown) return false;
    model_.meshes = grown;
    slots_ = model_.meshCount + 1;
    if (!longHeader_) return true;

    const uint8_t* header = payload.Take(OgfHeaderSize);
    if (!header) return true;  // too short to hold a box: the slot keeps zero bounds
    MeshPart& slot = grown[model_.meshCount];
    slot.boundsMin = ByteCursor::LoadVec3(header + 4);
    slot.boundsMax = ByteCursor::LoadVec3(header + 16);
    slot.sphereCentre = BoxCentre(slot.boundsMin, slot.boundsMax);
    slot.sphereRadius = ByteCursor::LoadF32(header + 40);
    if (chunkStart == 0) model_.centre = slot.sphereCentre;
    return true;
  }

  bool Texture(ByteCursor payload) {
    if (slots_ <= model_.meshCount) {
      // No header reserved a slot: this visual has nowhere to go, and what
      // follows must not land in the previous mesh either.
      haveCurrent_ = false;
      return true;
    }
    if (!FinishCounted()) return false;
    ++model_.meshCount;
    haveCurrent_ = true;
    std::string texture = TakeName(payload);
    std::string shader = TakeName(payload);
    uint32_t material = FindOrAddMaterial(&model_, texture.c_str(), shader.c_str());
    if (material == UINT32_MAX) return false;
    model_.meshes[model_.meshCount - 1].materialIndex = material;
    return true;
  }

  bool Vertices(ByteCursor payload) {
    uint32_t format, count;
    if (!haveCurrent_ || !payload.U32(format) || !payload.U32(count)) return true;
    VertexLayout layout{};
    bool known = longHeader_ ? LongHeaderLayout(format, layout) : ShortHeaderLayout(format, layout);
    // A count beyond what the chunk holds keeps the whole records present.
    uint32_t recordSize = known ? layout.size : SmallestVertexRecord;
    size_t present = payload.Remaining() / recordSize;
    size_t records = count < present ? count : present;

    MeshPart& mesh = Current();
    model_memory::Release(mesh.vertices);
    model_memory::Release(mesh.normals);
    mesh.vertices = nullptr;
    mesh.normals = nullptr;
    mesh.vertexCount = 0;
    if (records == 0) return true;

    mesh.vertices = static_cast<MeshVertex*>(model_memory::Take(records * sizeof(MeshVertex)));
    mesh.normals = static_cast<Float3*>(model_memory::Take(records * sizeof(Float3)));
    if (!mesh.vertices || !mesh.normals) return false;
    mesh.vertexCount = static_cast<uint32_t>(records);
    if (!known) {
      // Nothing fills these; zeroed so that they hold defined values.
      std::memset(mesh.vertices, 0, records * sizeof(MeshVertex));
      std::memset(mesh.normals, 0, records * sizeof(Float3));
      return true;
    }

    const uint8_t* record = payload.TakeArray(records, layout.size);
    MeshVertex* vertex = mesh.vertices;
    Float3* normal = mesh.normals;
    size_t i = 0;
#if defined(__SSE2__)
    // In runs of a few kilobytes, written past the caches: the arrays are far
    // larger than the caches and nothing reads them before the load ends.
    constexpr size_t kRun = 128;  // a multiple of 4 keeps both arrays 16-byte aligned
    if (records >= kRun && reinterpret_cast<uintptr_t>(vertex) % 16 == 0 && reinterpret_cast<uintptr_t>(normal) % 16 == 0) {
      alignas(16) MeshVertex stagedVertices[kRun];
      alignas(16) Float3 stagedNormals[kRun];
      for (; i + kRun <= records; i += kRun) {
        for (size_t j = 0; j < kRun; ++j, record += layout.size) {
          std::memcpy(&stagedVertices[j].position, record + layout.position, sizeof(Float3));
          std::memcpy(&stagedVertices[j].u, record + layout.uv, 8);
          std::memcpy(&stagedNormals[j], record + layout.normal, sizeof(Float3));
        }
        StreamOut(vertex + i, stagedVertices, sizeof stagedVertices);
        StreamOut(normal + i, stagedNormals, sizeof stagedNormals);
      }
      _mm_sfence();
    }
#endif
    for (; i < records; ++i, record += layout.size) {
      MeshVertex v;
      std::memcpy(&v.position, record + layout.position, sizeof v.position);
      std::memcpy(&v.u, record + layout.uv, sizeof v.u);
      std::memcpy(&v.v, record + layout.uv + 4, sizeof v.v);
      vertex[i] = v;
      std::memcpy(&normal[i], record + layout.normal, sizeof(Float3));
    }
    return true;
  }

  bool Indices(ByteCursor payload) {
    uint32_t count;
    if (!haveCurrent_ || !payload.U32(count)) return true;
    size_t present = payload.Remaining() / sizeof(uint16_t);
    size_t records = count < present ? count : present;

    MeshPart& mesh = Current();
    model_memory::Release(mesh.indices);
    mesh.indices = nullptr;
    mesh.indexCount = 0;
    if (records == 0) return true;
    mesh.indices = static_cast<uint16_t*>(model_memory::Take(records * sizeof(uint16_t)));
    if (!mesh.indices) return false;
    // The largest index comes with the copy: validation need not scan again.
    indexBound_ = CopyIndices(mesh.indices, payload.TakeArray(records, sizeof(uint16_t)), static_cast<uint32_t>(records));
    mesh.indexCount = static_cast<uint32_t>(records);
    return true;
  }

  // Keeps only the first level of detail: its triangles move to the front.
  void FirstLevelOfDetail(ByteCursor payload) {
    const uint8_t* range = payload.Take(LodRangeSize);
    if (!haveCurrent_ || !range) return;
    MeshPart& mesh = Current();
    uint64_t offset = ByteCursor::LoadU32(range + 20);
    uint64_t count = 3 * uint64_t{ByteCursor::LoadU16(range + 24)};
    // A range outside the index list (or before the indices arrived) cannot apply.
    if (offset + count > mesh.indexCount) return;
    if (count > 0) std::memmove(mesh.indices, mesh.indices + offset, static_cast<size_t>(count) * sizeof(uint16_t));
    mesh.indexCount = static_cast<uint32_t>(count);
  }

  void Bounds(ByteCursor payload) {
    const uint8_t* box = payload.Take(BoundsSize);
    if (!haveCurrent_ || !box) return;
    MeshPart& mesh = Current();
    mesh.boundsMin = ByteCursor::LoadVec3(box);
    mesh.boundsMax = ByteCursor::LoadVec3(box + 12);
    mesh.sphereCentre = BoxCentre(mesh.boundsMin, mesh.boundsMax);
    float dx = mesh.boundsMax.x - mesh.boundsMin.x;
    float dy = mesh.boundsMax.y - mesh.boundsMin.y;
    float dz = mesh.boundsMax.z - mesh.boundsMin.z;
    mesh.sphereRadius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
    if (model_.centre.x == 0.0f) model_.centre = mesh.sphereCentre;
  }

  // By position, not pointer: a later header may move the array.
  MeshPart& Current() { return model_.meshes[model_.meshCount - 1]; }

  static Float3 BoxCentre(const Float3& lo, const Float3& hi) {
    return {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
  }

  ByteCursor file_;
  Model& model_;
  const bool longHeader_;
  const bool finish_;
  uint32_t slots_ = 0;  // elements of model_.meshes, counted or reserved
  bool haveCurrent_ = false;  // the last counted mesh takes chunks 3, 4, 6, 7, 8
  uint32_t finished_ = 0;  // meshes before this one are finished
  uint32_t indexBound_ = UINT32_MAX;  // no index of the last counted mesh is larger, when known
};

}  // namespace

bool ReadOgf(ByteCursor file, Model& model, bool finish) {
  if (model.kind != OgfLongHeader && model.kind != OgfShortHeader) return false;
  return OgfWalk(file, model, finish).Run();
}
