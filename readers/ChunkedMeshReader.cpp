// Chunked mesh files: mesh children or single mesh chunks, with an optional
// name list that chains further files, all read into one model.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "FileBytes.h"
#include "LoadSteps.h"
#include "ModelMemory.h"
#include "Readers.h"

namespace {

enum MeshChunkId : uint32_t {
  TextureChunk = 2,
  VerticesChunk = 3,
  IndicesChunk = 4,
  PackedVerticesChunk = 5,
  ChildrenChunk = 9,
  SkipHeaderChunk = 15,
  NameListChunk = 16,
};

constexpr size_t kFullVertexSize = 32;
constexpr size_t kPackedVertexSize = 32;
constexpr size_t kPackedSkipRecord = 61;
constexpr float kPackedPositionScale = 1.0f / 2720.0f;
constexpr float kPackedUvScale = 1.0f / 2048.0f;
// Listed files are composed in a buffer of this size, NUL included.
constexpr size_t kPathBuffer = 260;

// Text up to the next NUL or the end of the cursor.
std::string TakeText(ByteCursor& at) {
  const char* text = reinterpret_cast<const char*>(at.Data() + at.Offset());
  size_t window = at.Remaining();
  const void* nul = std::memchr(text, 0, window);
  size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : window;
  at.Skip(nul ? length + 1 : length);
  return std::string(text, length);
}

std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    if (comma > start) names.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return names;
}

class ChunkedMeshLoad {
 public:
  ChunkedMeshLoad(const char* path, Model& model, bool finish) : firstPath_(path), model_(model), finish_(finish) {}

  bool Run(ByteCursor first) {
    ByteCursor file = first;
    FileBytes listed;
    std::vector<std::string> names;
    size_t next = 0;
    for (;;) {
      bool listFound = false;
      std::vector<std::string> list;
      if (!ReadFile(file, listFound, list)) return false;
      if (listFound) {
        // What follows a list depends only on the list, so meeting one again
        // would repeat the same files forever.
        for (const auto& seen : seenLists_) {
          if (!list.empty() && seen == list) return false;
        }
        seenLists_.push_back(list);
        names = std::move(list);
        next = 0;
      }
      if (next >= names.size()) break;
      char composed[kPathBuffer];
      if (!ComposePath(names[next++], composed) || !listed.Load(composed)) return false;
      file = listed.Cursor();
    }
    if (!FinishCounted()) return false;
    DropBrokenMeshes();
    // Something was cut short or refused and nothing is left to show.
    return !(damaged_ && model_.meshCount == 0);
  }

 private:
  // The first file's path with everything from "dynamic\" on replaced by the
  // name and ".mesh"; a path that does not fit cannot be opened.
  bool ComposePath(const std::string& name, char (&out)[kPathBuffer]) const {
    const char* folder = std::strstr(firstPath_, "dynamic\\");
    if (!folder) return false;
    size_t prefix = static_cast<size_t>(folder - firstPath_);
    size_t length = prefix + name.size() + 5;
    if (length >= kPathBuffer) return false;
    std::memcpy(out, firstPath_, prefix);
    std::memcpy(out + prefix, name.data(), name.size());
    std::memcpy(out + prefix + name.size(), ".mesh", 6);
    return true;
  }

  // Top-level chunks of one file. False only when memory runs out.
  bool ReadFile(ByteCursor file, bool& listFound, std::vector<std::string>& list) {
    uint32_t id = 0, size = 0;
    for (;;) {
      if (!NextHeader(file, id, size)) return true;
      if (id == NameListChunk) {
        ByteCursor payload = Payload(file, size);
        payload.Skip(4);
        list = SplitNames(TakeText(payload));
        listFound = true;
        return true;
      }
      if (id == SkipHeaderChunk) {
        // The chunks inside follow as top-level chunks.
        if (!file.Skip(16)) {
          damaged_ = true;
          return true;
        }
        continue;
      }
      if (id == ChildrenChunk) {
        if (!NextHeader(file, id, size)) return true;
        for (uint32_t child = 0; id == child; ++child) {
          size_t start = file.Offset();
          if (!ReadMeshChunks(file, start, size)) return false;
          if (!file.Seek(start) || !file.Skip(size)) {
            damaged_ = true;
            return true;
          }
          if (!NextHeader(file, id, size)) return true;
        }
        return true;  // a child out of order ends this file
      }
      size_t start = file.Offset() - 8;
      if (!ReadMeshChunks(file, start, uint64_t{size} + 8)) return false;
      if (!file.Seek(start + 8) || !file.Skip(size)) {
        damaged_ = true;
        return true;
      }
    }
  }

  // A header, or the end of the file (a partial header is a cut file).
  bool NextHeader(ByteCursor& file, uint32_t& id, uint32_t& size) {
    if (file.ChunkHeader(id, size)) return true;
    if (!file.AtEnd()) damaged_ = true;
    return false;
  }

  // The payload that follows a header, cut at the end of the file.
  ByteCursor Payload(ByteCursor& file, uint32_t size) {
    ByteCursor payload;
    if (!file.Sub(size, payload)) {
      file.Sub(file.Remaining(), payload);
      damaged_ = true;
    }
    return payload;
  }

  // Mesh chunks within [start, start + byteCount), clamped to the file; a
  // chunk running past the range is cut there. False when memory runs out.
  bool ReadMeshChunks(const ByteCursor& file, size_t start, uint64_t byteCount) {
    size_t available = file.Size() - start;
    size_t length = byteCount < available ? static_cast<size_t>(byteCount) : available;
    ByteCursor range(file.Data() + start, length);
    const uint32_t meshesBefore = model_.meshCount;
    uint32_t id = 0, size = 0;
    while (range.ChunkHeader(id, size)) {
      ByteCursor payload;
      bool whole = range.Sub(size, payload);
      if (!whole) {
        range.Sub(range.Remaining(), payload);
        damaged_ = true;
      }
      if (!ReadMeshChunk(id, payload, whole)) return false;
    }
    if (length < byteCount) {
      // The file ends inside this range: the mesh it started is incomplete.
      damaged_ = true;
      if (model_.meshCount > meshesBefore) broken_[model_.meshCount - 1] = true;
    }
    return true;
  }

  bool ReadMeshChunk(uint32_t id, ByteCursor payload, bool whole) {
    if (id == TextureChunk) {
      std::string texture = TakeText(payload);
      std::string shader = TakeText(payload);
      if (!FinishCounted()) return false;
      auto* meshes = static_cast<MeshPart*>(GrowArray(model_.meshes, sizeof(MeshPart), model_.meshCount));
      if (!meshes) return false;
      model_.meshes = meshes;
      broken_.push_back(!whole);
      MeshPart& mesh = meshes[model_.meshCount++];
      mesh.materialIndex = FindOrAddMaterial(&model_, texture.c_str(), shader.c_str());
      return mesh.materialIndex != UINT32_MAX;
    }
    if (id != VerticesChunk && id != IndicesChunk && id != PackedVerticesChunk) return true;
    // Mesh data before any texture chunk belongs to no mesh.
    if (model_.meshCount == 0) return true;
    MeshPart& mesh = model_.meshes[model_.meshCount - 1];
    bool complete = whole && (id == IndicesChunk ? ReadIndices(mesh, payload) : ReadVertices(id, mesh, payload));
    if (!complete) {
      if (outOfMemory_) return false;
      // The mesh cannot be completed: it goes at the end of the load.
      broken_[model_.meshCount - 1] = true;
      damaged_ = true;
    }
    return true;
  }

  bool ReadVertices(uint32_t id, MeshPart& mesh, ByteCursor payload) {
    uint32_t count = 0;
    if (id == PackedVerticesChunk) {
      uint8_t skipped = 0;
      if (!payload.U8(skipped) || !payload.Skip(size_t{skipped} * kPackedSkipRecord)) return false;
    } else if (!payload.Skip(4)) {
      return false;
    }
    if (!payload.U32(count)) return false;
    const uint8_t* records = payload.TakeArray(count, kFullVertexSize);
    if (!records) return false;

    model_memory::Release(mesh.vertices);
    model_memory::Release(mesh.normals);
    mesh.vertexCount = 0;
    boundsSet_ = false;
    mesh.vertices = static_cast<MeshVertex*>(model_memory::Take(size_t{count} * sizeof(MeshVertex) + 1));
    mesh.normals = static_cast<Float3*>(model_memory::Take(size_t{count} * sizeof(Float3) + 1));
    if (!mesh.vertices || !mesh.normals) {
      outOfMemory_ = true;
      return false;
    }
    mesh.vertexCount = count;
    // Only the vertices that triangles use get a normal later; reused memory
    // must not show another model's normals in the rest.
    std::memset(mesh.normals, 0, size_t{count} * sizeof(Float3));
    MeshVertex* out = mesh.vertices;
    if (id == PackedVerticesChunk) {
      static_assert(kPackedVertexSize == kFullVertexSize);
      uint32_t i = 0;
#if defined(__SSE2__)
      // x, y, z and u in one register; the conversion and product are exact
      // IEEE operations, so the bits match the scalar loop.
      const __m128 scale = _mm_setr_ps(kPackedPositionScale, kPackedPositionScale, kPackedPositionScale, kPackedUvScale);
      // The box grows in the same register (its fourth lane is unused); min
      // and max of (new, old) keep the old value on ties as the plain loop does.
      __m128 lo = _mm_setzero_ps(), hi = lo;
      for (; i < count; ++i) {
        const uint8_t* r = records + kPackedVertexSize * i;
        __m128i packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r));
        packed = _mm_insert_epi16(packed, ByteCursor::LoadU16(r + 28), 3);
        __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);
        __m128 converted = _mm_mul_ps(_mm_cvtepi32_ps(wide), scale);
        _mm_storeu_ps(&out[i].position.x, converted);
        out[i].v = static_cast<float>(static_cast<int16_t>(ByteCursor::LoadU16(r + 30))) * kPackedUvScale;
        lo = i == 0 ? converted : _mm_min_ps(converted, lo);
        hi = i == 0 ? converted : _mm_max_ps(converted, hi);
      }
      if (count > 0) {
        alignas(16) float low[4], high[4];
        _mm_store_ps(low, lo);
        _mm_store_ps(high, hi);
        SetMeshBox(mesh, {low[0], low[1], low[2]}, {high[0], high[1], high[2]});
        boundsSet_ = true;
      }
#endif
      for (; i < count; ++i) {
        const uint8_t* r = records + kPackedVertexSize * i;
        auto s16 = [r](int at) { return static_cast<float>(static_cast<int16_t>(ByteCursor::LoadU16(r + at))); };
        out[i].position = {s16(0) * kPackedPositionScale, s16(2) * kPackedPositionScale,
                           s16(4) * kPackedPositionScale};
        out[i].u = s16(28) * kPackedUvScale;
        out[i].v = s16(30) * kPackedUvScale;
      }
    } else {
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + kFullVertexSize * i;
        out[i].position = ByteCursor::LoadVec3(r);
        out[i].u = ByteCursor::LoadF32(r + 24);
        out[i].v = ByteCursor::LoadF32(r + 28);
      }
    }
    return true;
  }

  // The counted meshes take no more chunks: a new one starts or the load ends.
  bool FinishCounted() {
    if (!finish_) return true;
    for (; finished_ < model_.meshCount; ++finished_) {
      // A broken mesh is dropped at the end.
      if (broken_[finished_]) continue;
      bool current = finished_ + 1 == model_.meshCount;
      if (!FinishMesh(model_.meshes[finished_], model_.kind, current ? indexBound_ : UINT32_MAX, current && boundsSet_,
                      false)) {
        return false;
      }
    }
    indexBound_ = UINT32_MAX;
    boundsSet_ = false;
    return true;
  }

  // All (size - 4) / 2 indices are kept; a first value with its upper half
  // set gives the triangle count in its lower half.
  bool ReadIndices(MeshPart& mesh, ByteCursor payload) {
    uint32_t first = 0;
    if (!payload.U32(first)) return false;
    uint32_t count = static_cast<uint32_t>(payload.Remaining() / 2);
    const uint8_t* in = payload.TakeArray(count, 2);
    model_memory::Release(mesh.indices);
    mesh.indexCount = 0;
    mesh.indices = static_cast<uint16_t*>(model_memory::Take(size_t{count} * sizeof(uint16_t) + 1));
    if (!mesh.indices) {
      outOfMemory_ = true;
      return false;
    }
    // The largest index comes with the copy: validation need not scan again.
    indexBound_ = CopyIndices(mesh.indices, in, count);
    uint32_t used = count;
    if ((first >> 16) != 0) {
      // Never past the indices the chunk holds.
      uint32_t stated = 3 * (first & 0xFFFF);
      if (stated < used) used = stated;
    }
    mesh.indexCount = used;
    return true;
  }

  void DropBrokenMeshes() { DropMeshes(model_, broken_); }


  const char* firstPath_;
  Model& model_;
  const bool finish_;
  uint32_t finished_ = 0;  // meshes before this one are finished
  // Of the last counted mesh: no index is larger, when known; its bounds were
  // set while its vertices were converted.
  uint32_t indexBound_ = UINT32_MAX;
  bool boundsSet_ = false;
  std::vector<bool> broken_;  // per mesh: cut short, dropped at the end
  std::vector<std::vector<std::string>> seenLists_;
  bool damaged_ = false;
  bool outOfMemory_ = false;
};

}  // namespace

bool ReadChunkedMesh(ByteCursor file, const char* path, Model& model, bool finish) {
  ChunkedMeshLoad load(path, model, finish);
  return load.Run(file);
}
