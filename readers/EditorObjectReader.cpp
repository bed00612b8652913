// Editor object files: meshes of shared points, faces with per-corner vertex
// references and texture-coordinate maps, split into one welded mesh per
// surface; materials come from the surfaces chunk at the end.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "LoadSteps.h"
#include "ModelMemory.h"
#include "ParallelWork.h"
#include "Readers.h"

namespace {

enum ObjectChunkId : uint32_t {
  MeshesChunk = 0x910,
  SurfacesV5 = 0x905,
  SurfacesV6 = 0x906,
  SurfacesV7 = 0x907,
  PointsChunk = 0x1005,
  FacesChunk = 0x1006,
  VmrefsChunk = 0x1008,
  SurfaceFacesChunk = 0x1009,
  VmapsOldChunk = 0x1011,
  VmapsNewChunk = 0x1012,
};

constexpr size_t kFaceSize = 24;  // three corners of {u32 point, u32 vmref}
constexpr uint32_t kMaxWeldedVertices = 65535;
constexpr size_t kMaxSurfaceName = 258;
constexpr size_t kMaxText = 259;
constexpr size_t kMaxVmapName = 32;  // NUL included
constexpr uint32_t kNoMaterial = UINT32_MAX;
constexpr uint32_t kNoVmap = UINT32_MAX;

char* CopyText(const char* text, size_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// A NUL-terminated text of the chunk, cut to maxChars characters. False when
// the chunk holds no NUL for it.
bool ReadText(ByteCursor& at, size_t maxChars, std::string& out) {
  const char* text = nullptr;
  size_t length = 0;
  if (!at.CString(text, length)) return false;
  out.assign(text, length < maxChars ? length : maxChars);
  return true;
}

uint32_t HashVertex(const MeshVertex& vertex) {
  uint32_t words[5];
  std::memcpy(words, &vertex, sizeof words);
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (uint32_t w : words) h = (h ^ w) * 0xFF51AFD7ED558CCDull;
  return static_cast<uint32_t>(h ^ (h >> 29));
}

void SetBits(float& value, uint32_t bits) { std::memcpy(&value, &bits, sizeof bits); }
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The faces of one surface face list.
struct SurfaceFaces {
  const uint8_t* faceList;  // faceCount u32 face numbers
  uint32_t faceCount;
  const uint8_t* faces;  // the faces chunk in force, faceTotal records
  uint32_t faceTotal;
};

struct TexCoordMap {
  const uint8_t* pairs = nullptr;  // only maps of type 0 have any
  uint32_t count = 0;
};

// Turns a mesh's corners into distinct vertices and 16-bit indices. The
// welded list holds distinct bit patterns only, so a hash lookup finds the
// same vertex the first-match linear search would. One per worker.
class Welder {
 public:
  // Scratch for meshes of up to `capacity` distinct vertices.
  static size_t ScratchBytes(size_t capacity) {
    const size_t tableSize = TableSize(capacity);
    return Aligned(tableSize * sizeof(Memo)) + Aligned(tableSize * sizeof(uint32_t)) +
           Aligned(capacity * sizeof(MeshVertex));
  }

  // `scratch` holds ScratchBytes(capacity).
  void Use(uint8_t* scratch, size_t capacity) {
    const size_t tableSize = TableSize(capacity);
    memo_ = reinterpret_cast<Memo*>(scratch);
    table_ = reinterpret_cast<uint32_t*>(scratch + Aligned(tableSize * sizeof(Memo)));
    welded_ = reinterpret_cast<MeshVertex*>(scratch + Aligned(tableSize * sizeof(Memo)) +
                                            Aligned(tableSize * sizeof(uint32_t)));
    capacity_ = capacity;
  }

  // False only when memory runs out.
  bool Run(const SurfaceFaces& pending, const MeshVertex* work, uint32_t workCount, MeshPart& mesh, uint32_t kind,
           bool finish) {
    size_t corners = 3 * size_t{pending.faceCount};
    // No more distinct vertices than corners or vmrefs: a table no larger
    // than that stays in the caches.
    const size_t capacity = std::min({corners, size_t{workCount}, size_t{kMaxWeldedVertices}});
    // The scratch was sized for every mesh of the file; never welded past it.
    if (capacity > capacity_) return false;
    const size_t tableSize = TableSize(capacity);
    const size_t mask = tableSize - 1;
    std::fill(table_, table_ + tableSize, kEmpty);
    // Which welded index each recently met vmref got, so that a repeated
    // corner needs no vertex lookup: direct-mapped on the vmref's low bits,
    // so that the nearby vmrefs of neighbouring faces sit side by side; a
    // miss only costs a lookup.
    std::memset(static_cast<void*>(memo_), 0, tableSize * sizeof(Memo));

    // Welded in the scratch, then copied to an array of the exact size.
    MeshVertex* vertices = welded_;
    auto* indices = static_cast<uint16_t*>(model_memory::Take(corners * sizeof(uint16_t) + 1));
    if (!indices) return false;
    uint32_t distinct = 0;
    size_t written = 0;
    bool full = false;
    Float3 lo{}, hi{};
    for (uint32_t f = 0; f < pending.faceCount && !full; ++f) {
      uint32_t refs[3];
      if (!Refs(pending, f, workCount, refs)) continue;  // left out
      for (uint32_t ref : refs) {
        Memo& memo = memo_[ref & mask];
        if (memo.ref == ref + 1) {
          indices[written++] = memo.index;
          continue;
        }
        const MeshVertex& vertex = work[ref];
        // Each slot keeps the hash's high half beside the index: a slot of
        // another vertex is passed over without reading that vertex.
        const uint32_t hash = HashVertex(vertex);
        const uint32_t tag = hash & kTagBits;
        size_t slot = hash & mask;
        while (table_[slot] != kEmpty && ((table_[slot] & kTagBits) != tag ||
                                          std::memcmp(&vertices[table_[slot] & 0xFFFF], &vertex, sizeof vertex) != 0)) {
          slot = (slot + 1) & mask;
        }
        auto index = static_cast<uint16_t>(table_[slot]);
        if (table_[slot] == kEmpty) {
          index = static_cast<uint16_t>(distinct);
          // The bounds as ComputeMeshBounds finds them, from vertex 0 on.
          if (distinct == 0) lo = hi = vertex.position;
          GrowBox(lo, hi, vertex.position);
          vertices[distinct++] = vertex;
          table_[slot] = tag | index;
          // The 65535th vertex ends the mesh before the index that added it.
          if (distinct == kMaxWeldedVertices) {
            full = true;
            break;
          }
        }
        memo = {ref + 1, index};
        indices[written++] = index;
      }
    }

    auto* kept = static_cast<MeshVertex*>(model_memory::Take(size_t{distinct} * sizeof(MeshVertex)));
    if (!kept) {
      model_memory::Release(indices);
      return false;
    }
    if (distinct > 0) std::memcpy(kept, vertices, size_t{distinct} * sizeof(MeshVertex));
    mesh.vertices = kept;
    mesh.indices = indices;
    mesh.vertexCount = distinct;
    mesh.indexCount = static_cast<uint32_t>(written);
    // Zeroed: a vertex no triangle uses must still hold a defined normal.
    mesh.normals = static_cast<Float3*>(model_memory::Take((size_t{distinct} + 1) * sizeof(Float3)));
    if (!mesh.normals) return false;
    std::memset(mesh.normals, 0, (size_t{distinct} + 1) * sizeof(Float3));
    // Every index names a welded vertex. Finished now, while the welded mesh
    // is still in the caches.
    if (!finish) return true;
    if (distinct > 0) SetMeshBox(mesh, lo, hi);
    return FinishMesh(mesh, kind, distinct > 0 ? distinct - 1 : 0, distinct > 0);
  }

 private:
  struct Memo {
    uint32_t ref;  // vmref + 1; 0: empty
    uint16_t index;
  };

  // A power of two at least twice the vertices: short probe runs.
  static size_t TableSize(size_t capacity) {
    size_t size = 16;
    while (size < 2 * capacity) size *= 2;
    return size;
  }
  static size_t Aligned(size_t bytes) { return (bytes + 63) / 64 * 64; }

  // The vmrefs of face f of the list; false when the list names no face or
  // the face names a vmref that does not exist.
  static bool Refs(const SurfaceFaces& pending, uint32_t f, uint32_t workCount, uint32_t (&refs)[3]) {
    uint32_t faceNumber = ByteCursor::LoadU32(pending.faceList + 4 * size_t{f});
    if (faceNumber >= pending.faceTotal) return false;
    const uint8_t* face = pending.faces + kFaceSize * faceNumber;
    refs[0] = ByteCursor::LoadU32(face + 4);
    refs[1] = ByteCursor::LoadU32(face + 12);
    refs[2] = ByteCursor::LoadU32(face + 20);
    return refs[0] < workCount && refs[1] < workCount && refs[2] < workCount;
  }

  static constexpr uint32_t kEmpty = UINT32_MAX;  // no index is 0xFFFF
  static constexpr uint32_t kTagBits = 0xFFFF0000u;
  Memo* memo_ = nullptr;
  uint32_t* table_ = nullptr;     // open addressing: hash tag | welded index
  MeshVertex* welded_ = nullptr;  // one mesh's distinct vertices
  size_t capacity_ = 0;
};

// One surface face list of a mesh child: a mesh, welded from the working
// vertices [workStart, workStart + workCount) once the child is read, or
// dropped when the child never gave it texture coordinates.
struct GroupSurface {
  std::string name;
  SurfaceFaces faces;
  bool welded = false;
  size_t workStart = 0;
  uint32_t workCount = 0;
  MeshPart mesh{};  // the welded arrays until the model takes them
};

// Reads one mesh child into its own stretch of the working vertices. The
// children share nothing else, so they can be read on several threads.
class GroupReader {
 public:
  // `threads` above 1 spreads the child's own passes over threads: for a
  // file of one large child, read outside any other parallel step.
  GroupReader(MeshVertex* work, size_t workStart, std::vector<GroupSurface>& surfaces, unsigned threads = 1)
      : work_(work), open_(workStart), surfaces_(surfaces), threads_(threads) {}

  // False when something was cut short or did not fit its chunk.
  bool Read(ByteCursor range) {
    uint32_t id = 0, size = 0;
    while (range.ChunkHeader(id, size)) {
      ByteCursor payload;
      if (!range.Sub(size, payload)) {
        // A chunk cut short: what waits for it is dropped.
        damaged_ = true;
        break;
      }
      switch (id) {
        case PointsChunk: ReadPoints(payload); break;
        case FacesChunk: ReadFaces(payload); break;
        case VmrefsChunk: ReadVmrefs(payload); break;
        case SurfaceFacesChunk: ReadSurfaceFaces(payload); break;
        case VmapsOldChunk:
        case VmapsNewChunk: ReadVmaps(id, payload); break;
        default: break;  // the bounding box (0x1004) and the rest are not used
      }
    }
    return !damaged_;
  }

  // The vmrefs a child's chunks can hold at most, counted before reading so
  // that each child gets its stretch of one working array; a count is cut to
  // the bytes of its chunk (each record holds at least its pair count byte).
  static size_t MostVmrefs(ByteCursor range) {
    size_t total = 0;
    uint32_t id = 0, size = 0, count = 0;
    while (range.ChunkHeader(id, size)) {
      ByteCursor payload;
      if (!range.Sub(size, payload)) break;
      if (id == VmrefsChunk && payload.U32(count)) total += std::min<size_t>(count, payload.Remaining());
    }
    return total;
  }

 private:
  void ReadPoints(ByteCursor payload) {
    uint32_t count = 0;
    const uint8_t* points = nullptr;
    if (!payload.U32(count) || !(points = payload.TakeArray(count, 12))) {
      damaged_ = true;
      return;
    }
    // Whatever follows the points is not used.
    points_ = points;
    pointCount_ = count;
    havePoints_ = true;
  }

  void ReadFaces(ByteCursor payload) {
    uint32_t count = 0;
    const uint8_t* faces = nullptr;
    if (!payload.U32(count) || !(faces = payload.TakeArray(count, kFaceSize))) {
      damaged_ = true;
      return;
    }
    faces_ = faces;
    faceCount_ = count;
    haveFaces_ = true;
  }

  // Working vertices take their positions from the face corners that use them.
  void ReadVmrefs(ByteCursor payload) {
    // Without points and faces there is nothing to place them with.
    if (!havePoints_ || !haveFaces_) return;
    uint32_t count = 0;
    if (!payload.U32(count) || count > payload.Remaining()) {
      damaged_ = true;
      return;
    }
    // A second vmrefs chunk replaces the first.
    MeshVertex* work = work_ + open_;
    havePoints_ = false;
    const bool read = threads_ == 1 ? ReadVmrefsInOrder(payload, work, count) : ReadVmrefsSpread(payload, work, count);
    if (!read) {
      // Nothing of it is kept, nor of what it replaced.
      damaged_ = true;
      vmrefCount_ = 0;
      return;
    }
    vmrefCount_ = count;
    haveVmrefs_ = true;
  }

  // Only the first pair of a record is used. Its map number and index wait
  // in the texture coordinates' place until the maps are read.
  static void TakeRecord(MeshVertex& vertex, uint8_t pairs, const uint8_t* first) {
    SetBits(vertex.u, pairs > 0 ? ByteCursor::LoadU32(first) : kNoVmap);
    SetBits(vertex.v, pairs > 0 ? ByteCursor::LoadU32(first + 4) : 0);
  }

  // The records of variable length one after another; false when one does
  // not fit its chunk.
  template <typename Vertex>
  static bool ReadRecords(ByteCursor& payload, uint32_t count, Vertex vertex) {
    for (uint32_t r = 0; r < count; ++r) {
      uint8_t pairs = 0;
      const uint8_t* first = nullptr;
      if (!payload.U8(pairs) || !(first = payload.TakeArray(pairs, 8))) return false;
      TakeRecord(vertex(r), pairs, first);
    }
    return true;
  }

  bool ReadVmrefsInOrder(ByteCursor& payload, MeshVertex* work, uint32_t count) {
    std::fill(work, work + count, MeshVertex{});
    ForEachCorner(0, faceCount_, count, [&](uint32_t point, uint32_t vmref) {
      work[vmref].position = ByteCursor::LoadVec3(points_ + 12 * size_t{point});
    });
    return ReadRecords(payload, count, [&](uint32_t r) -> MeshVertex& { return work[r]; });
  }

  // A large child on several threads. First the point of each vmref: when
  // all corners naming a vmref agree on it (as in any file a modeller
  // writes), which corner comes last does not matter. Then the records,
  // each range on its own when they all have the first record's length,
  // and the working vertices whole. Corners that disagree are placed again
  // the careful way.
  bool ReadVmrefsSpread(ByteCursor& payload, MeshVertex* work, uint32_t count) {
    constexpr uint32_t kNone = UINT32_MAX;
    std::unique_ptr<uint32_t, void (*)(void*)> held(
        static_cast<uint32_t*>(model_memory::TakeBlock(size_t{count} * sizeof(uint32_t) + 1)), model_memory::Release);
    if (!held) throw std::bad_alloc();
    uint32_t* const pointOf = held.get();
    Spread(count, [&](size_t first, size_t end, size_t) { std::fill(pointOf + first, pointOf + end, kNone); });
    std::atomic<bool> disagree{false};
    Spread(faceCount_, [&](size_t first, size_t end, size_t) {
      bool seen = false;
      ForEachCorner(first, end, count, [&](uint32_t point, uint32_t vmref) {
        std::atomic_ref<uint32_t> slot(pointOf[vmref]);
        uint32_t have = slot.load(std::memory_order_relaxed);
        if (have == kNone && slot.compare_exchange_strong(have, point, std::memory_order_relaxed)) return;
        if (have != point) seen = true;
      });
      if (seen) disagree = true;
    });
    auto vertex = [&](uint32_t r) -> MeshVertex& {
      const uint32_t point = pointOf[r];
      work[r].position = point == kNone ? Float3{} : ByteCursor::LoadVec3(points_ + 12 * size_t{point});
      return work[r];
    };

    const uint8_t* records = payload.Data() + payload.Offset();
    const uint8_t pairs = payload.Remaining() > 0 ? records[0] : 0;
    const size_t stride = count > 0 && payload.Remaining() > 0 ? 1 + 8 * size_t{pairs} : 0;
    std::atomic<bool> uneven{stride == 0 || payload.Remaining() / stride < count};
    if (!uneven) {
      Spread(count, [&](size_t first, size_t end, size_t) {
        for (size_t r = first; r < end && !uneven.load(std::memory_order_relaxed); ++r) {
          const uint8_t* record = records + stride * r;
          if (record[0] != pairs) {
            uneven = true;
            return;
          }
          TakeRecord(vertex(static_cast<uint32_t>(r)), pairs, record + 1);
        }
      });
    }
    if (uneven && !ReadRecords(payload, count, vertex)) return false;
    if (disagree) PlaceDisagreeing(work, count);
    return true;
  }

  // One mesh per surface face list; its corners still name working vertices.
  void ReadSurfaceFaces(ByteCursor payload) {
    if (!haveFaces_ || !haveVmrefs_) return;
    uint16_t surfaces = 0;
    if (!payload.U16(surfaces)) {
      damaged_ = true;
      return;
    }
    for (uint32_t s = 0; s < surfaces; ++s) {
      std::string name;
      uint32_t faceCount = 0;
      const uint8_t* list = nullptr;
      if (!ReadText(payload, kMaxSurfaceName, name) || !payload.U32(faceCount) ||
          !(list = payload.TakeArray(faceCount, 4))) {
        damaged_ = true;
        break;
      }
      waiting_.push_back(surfaces_.size());
      surfaces_.push_back({std::move(name), {list, faceCount, faces_, faceCount_}});
    }
    haveFaces_ = false;
  }

  // The texture coordinates complete the working vertices; the meshes
  // waiting for them are welded once the walk is over.
  void ReadVmaps(uint32_t id, ByteCursor payload) {
    if (!haveVmrefs_) return;
    uint32_t mapCount = 0;
    std::vector<TexCoordMap> maps;
    if (payload.U32(mapCount)) {
      for (uint32_t v = 0; v < mapCount; ++v) {
        const char* name = nullptr;
        size_t nameLength = 0;
        uint8_t unused = 0, polymap = 0, type = 0;
        uint32_t entries = 0;
        bool ok = payload.CString(name, nameLength, kMaxVmapName) && payload.U8(unused) &&
                  (id == VmapsOldChunk || payload.U8(polymap)) && payload.U8(type) && payload.U32(entries);
        TexCoordMap map;
        if (ok && type == 0) {
          map.pairs = payload.TakeArray(entries, 8);
          map.count = entries;
          ok = map.pairs != nullptr;
        }
        if (ok && id == VmapsNewChunk) {
          ok = payload.TakeArray(entries, type == 0 ? 4 : 8) != nullptr &&
               (polymap == 0 || payload.TakeArray(entries, 4) != nullptr);
        }
        if (!ok) {
          // A record that does not fit its chunk ends the maps; those read still count.
          damaged_ = true;
          break;
        }
        maps.push_back(map);
      }
    }
    MeshVertex* work = work_ + open_;
    Spread(vmrefCount_, [&](size_t first, size_t end, size_t) {
      for (size_t r = first; r < end; ++r) {
        uint32_t v = Bits(work[r].u), at = Bits(work[r].v);
        if (v < maps.size() && maps[v].pairs && at < maps[v].count) {
          work[r].u = ByteCursor::LoadF32(maps[v].pairs + 8 * size_t{at});
          work[r].v = ByteCursor::LoadF32(maps[v].pairs + 8 * size_t{at} + 4);
        } else {
          work[r].u = work[r].v = 0.0f;
        }
      }
    });
    for (size_t waiting : waiting_) {
      GroupSurface& surface = surfaces_[waiting];
      surface.welded = true;
      surface.workStart = open_;
      surface.workCount = vmrefCount_;
    }
    waiting_.clear();
    // These vertices are spoken for; a further vmrefs chunk goes after them.
    open_ += vmrefCount_;
    haveVmrefs_ = false;
  }

  // range(first, end, r) for each range r of [0, count) on the child's
  // threads (all at once, as range 0, on one). Range numbers stay below 255,
  // so that a byte can name one.
  template <typename Range>
  void Spread(size_t count, Range range) {
    if (threads_ == 1) {
      // Children read in a parallel step of their own start no other.
      range(0, count, 0);
      return;
    }
    const size_t ranges = std::min<size_t>(2 * size_t{threads_}, 255);
    const size_t each = (count + ranges - 1) / ranges;
    parallel_work::ForEach(ranges, threads_, [&](size_t r, unsigned) {
      range(std::min(count, r * each), std::min(count, (r + 1) * each), r);
      return true;
    });
  }

  // visit(point, vmref) for each corner of faces [first, end) that names a
  // point and one of `count` vmrefs, in face order.
  template <typename Visit>
  void ForEachCorner(size_t first, size_t end, uint32_t count, Visit visit) const {
    for (size_t f = first; f < end; ++f) {
      const uint8_t* face = faces_ + kFaceSize * f;
      for (int corner = 0; corner < 3; ++corner) {
        uint32_t point = ByteCursor::LoadU32(face + 8 * corner);
        uint32_t vmref = ByteCursor::LoadU32(face + 8 * corner + 4);
        if (point < pointCount_ && vmref < count) visit(point, vmref);
      }
    }
  }

  // Each working vertex takes the position of the last face corner that
  // names it, for files whose corners disagree on a vmref's point. Spread
  // over threads, faces are cut into ranges: a vmref belongs to the last
  // range that names it, and only that range writes it, in face order.
  void PlaceDisagreeing(MeshVertex* work, uint32_t count) {
    std::vector<uint8_t> owner(count, 0);
    Spread(faceCount_, [&](size_t first, size_t end, size_t r) {
      const auto mark = static_cast<uint8_t>(r + 1);
      ForEachCorner(first, end, count, [&](uint32_t, uint32_t vmref) { parallel_work::RaiseTo(owner[vmref], mark); });
    });
    Spread(faceCount_, [&](size_t first, size_t end, size_t r) {
      const auto mark = static_cast<uint8_t>(r + 1);
      ForEachCorner(first, end, count, [&](uint32_t point, uint32_t vmref) {
        if (owner[vmref] == mark) work[vmref].position = ByteCursor::LoadVec3(points_ + 12 * size_t{point});
      });
    });
  }

  MeshVertex* const work_;  // the working array of every child
  size_t open_;             // where this child's next vmrefs go
  std::vector<GroupSurface>& surfaces_;
  const unsigned threads_;
  std::vector<size_t> waiting_;  // surfaces without texture coordinates yet
  const uint8_t* points_ = nullptr;
  uint32_t pointCount_ = 0;
  bool havePoints_ = false;
  const uint8_t* faces_ = nullptr;
  uint32_t faceCount_ = 0;
  bool haveFaces_ = false;
  uint32_t vmrefCount_ = 0;
  bool haveVmrefs_ = false;
  bool damaged_ = false;
};

class EditorObjectLoad {
 public:
  EditorObjectLoad(Model& model, bool finish) : model_(model), finish_(finish) {}
  EditorObjectLoad(const EditorObjectLoad&) = delete;
  EditorObjectLoad& operator=(const EditorObjectLoad&) = delete;
  ~EditorObjectLoad() {
    model_memory::Release(work_);
    model_memory::Release(weldScratch_);
    // Meshes the model did not take (the load failed first).
    for (std::vector<GroupSurface>& group : surfaces_) {
      for (GroupSurface& surface : group) ReleaseMeshArrays(surface.mesh);
    }
  }

  // False when the load fails: memory ran out, or the file was cut short and
  // nothing usable is left.
  bool Run(ByteCursor file) {
    ByteCursor surfaces;
    uint32_t surfacesId = 0;
    ReadWalk(file, surfacesId, surfaces);
    if (!ReadGroups() || !MakeMeshes()) return false;
    ::DropMeshes(model_, drop_);
    if (surfacesId != 0 && !ReadSurfaces(surfacesId, surfaces)) return false;
    for (uint32_t i = 0; i < model_.meshCount; ++i) {
      std::free(model_.meshes[i].surfaceName);
      model_.meshes[i].surfaceName = nullptr;
    }
    if (!GiveFallbackMaterial()) return false;
    return !(damaged_ && model_.meshCount == 0);
  }

 private:
  // Finds the mesh children and, when there is one, the surfaces chunk
  // (`surfacesId` stays 0 without one); the children are read afterwards.
  void ReadWalk(ByteCursor file, uint32_t& surfacesId, ByteCursor& surfaces) {
    uint32_t id = 0, size = 0;
    uint32_t child = 0;  // never reset: a second meshes chunk numbers on
    if (!file.Seek(8)) return;
    for (;;) {
      if (!NextHeader(file, id, size)) return;
      if (id == MeshesChunk) {
        if (!NextHeader(file, id, size)) return;
        while (id == child) {
          AddGroup(file, size);
          ++child;
          if (!file.Skip(size)) {
            damaged_ = true;
            return;
          }
          if (!NextHeader(file, id, size)) return;
        }
        // The first child out of order is taken as a top-level chunk.
      }
      if (id == SurfacesV5 || id == SurfacesV6 || id == SurfacesV7) {
        if (!file.Sub(size, surfaces)) {
          file.Sub(file.Remaining(), surfaces);
          damaged_ = true;
        }
        surfacesId = id;
        return;
      }
      if (!file.Skip(size)) {
        damaged_ = true;
        return;
      }
    }
  }

  bool NextHeader(ByteCursor& file, uint32_t& id, uint32_t& size) {
    if (file.ChunkHeader(id, size)) return true;
    if (!file.AtEnd()) damaged_ = true;
    return false;
  }

  // A mesh child of `byteCount` bytes at the cursor (fewer when cut short).
  void AddGroup(const ByteCursor& file, uint32_t byteCount) {
    size_t length = std::min<size_t>(byteCount, file.Remaining());
    if (length < byteCount) damaged_ = true;
    ByteCursor range(file.Data() + file.Offset(), length);
    groups_.push_back({range, workTotal_});
    const size_t vmrefs = GroupReader::MostVmrefs(range);
    workTotal_ += vmrefs;
    mostInGroup_ = std::max(mostInGroup_, vmrefs);
  }

  // Every mesh child into its stretch of one working array, and its meshes
  // welded: on several threads for a large file, a child or a mesh at a
  // time (each on its own, so the result does not depend on the spread).
  bool ReadGroups() {
    if (workTotal_ > SIZE_MAX / sizeof(MeshVertex)) return false;
    work_ = static_cast<MeshVertex*>(model_memory::TakeBlock(workTotal_ * sizeof(MeshVertex)));
    if (!work_) return false;
    surfaces_.resize(groups_.size());
    std::vector<uint8_t> damaged(groups_.size(), 0);
    // About six corners to a vertex in the meshes of real models.
    const unsigned threads = finish_ && 6 * workTotal_ >= parallel_work::Threshold() ? parallel_work::Threads() : 1;
    // Welded right after its child is read, while its vertices are in the
    // caches; with fewer children than threads, the meshes are spread instead.
    const bool oneChild = groups_.size() == 1;
    const bool weldInGroups = !oneChild && groups_.size() >= threads;
    if (!TakeWelders(threads)) return false;
    bool ok = true;
    if (oneChild) {
      // Its own passes are spread instead.
      GroupReader reader(work_, groups_[0].workStart, surfaces_[0], threads);
      damaged[0] = !reader.Read(groups_[0].range);
    } else {
      ok = parallel_work::ForEach(groups_.size(), threads, [&](size_t g, unsigned worker) {
        GroupReader reader(work_, groups_[g].workStart, surfaces_[g]);
        damaged[g] = !reader.Read(groups_[g].range);
        if (weldInGroups) {
          for (GroupSurface& surface : surfaces_[g]) {
            if (surface.welded && !Weld(surface, worker)) return false;
          }
        }
        return true;
      });
    }
    for (uint8_t d : damaged) damaged_ = damaged_ || d;
    if (!ok || weldInGroups) return ok;
    std::vector<GroupSurface*> welds;
    for (std::vector<GroupSurface>& group : surfaces_) {
      for (GroupSurface& surface : group) {
        if (surface.welded) welds.push_back(&surface);
      }
    }
    return parallel_work::ForEach(welds.size(), threads, [&](size_t w, unsigned worker) {
      return Weld(*welds[w], worker);
    });
  }

  bool Weld(GroupSurface& surface, unsigned worker) {
    return welders_[worker].Run(surface.faces, work_ + surface.workStart, surface.workCount, surface.mesh, model_.kind,
                                finish_);
  }

  // Scratch for `threads` welders, from the kept mappings: a first load
  // meets a few large pages instead of thousands of small ones, and a
  // repeated load none. False when memory runs out.
  bool TakeWelders(unsigned threads) {
    // No mesh gets more distinct vertices than its child has vmrefs.
    const size_t capacity = std::min<size_t>(mostInGroup_, kMaxWeldedVertices);
    const size_t bytes = Welder::ScratchBytes(capacity);
    weldScratch_ = static_cast<uint8_t*>(model_memory::TakeBlock(threads * bytes));
    if (!weldScratch_) return false;
    welders_.resize(threads);
    for (unsigned w = 0; w < threads; ++w) welders_[w].Use(weldScratch_ + w * bytes, capacity);
    return true;
  }

  // The meshes in file order, one per surface face list. False only when
  // memory runs out.
  bool MakeMeshes() {
    for (std::vector<GroupSurface>& group : surfaces_) {
      for (GroupSurface& surface : group) {
        auto* meshes = static_cast<MeshPart*>(GrowArray(model_.meshes, sizeof(MeshPart), model_.meshCount));
        if (!meshes) return false;
        model_.meshes = meshes;
        MeshPart& mesh = meshes[model_.meshCount++];
        mesh = surface.mesh;
        surface.mesh = MeshPart{};
        mesh.materialIndex = kNoMaterial;
        mesh.surfaceName = CopyText(surface.name.data(), surface.name.size());
        // Meshes that never got their vertices cannot be drawn.
        drop_.push_back(!surface.welded);
        if (!mesh.surfaceName) return false;
      }
    }
    return true;
  }

  bool ReadSurfaces(uint32_t id, ByteCursor payload) {
    uint32_t count = 0;
    if (!payload.U32(count)) {
      damaged_ = true;
      return true;
    }
    std::unordered_multimap<std::string, uint32_t> meshesBySurface;
    for (uint32_t i = 0; i < model_.meshCount; ++i) {
      if (model_.meshes[i].surfaceName) meshesBySurface.emplace(model_.meshes[i].surfaceName, i);
    }
    std::unordered_map<std::string, uint32_t> firstMaterial;  // texture NUL shader

    for (uint32_t s = 0; s < count; ++s) {
      std::string surface, shader, texture, unused;
      bool ok = ReadText(payload, kMaxSurfaceName, surface) && ReadText(payload, kMaxText, shader);
      if (id == SurfacesV5) {
        ok = ok && payload.Skip(9) && ReadText(payload, kMaxText, texture) && ReadText(payload, kMaxText, unused);
      } else {
        ok = ok && ReadText(payload, kMaxText, unused) && (id == SurfacesV6 || ReadText(payload, kMaxText, unused)) &&
             ReadText(payload, kMaxText, texture) && ReadText(payload, kMaxText, unused) && payload.Skip(12);
      }
      if (!ok) {
        damaged_ = true;
        break;
      }

      std::string key = texture + '\0' + shader;
      auto existing = firstMaterial.find(key);
      bool shared = false;
      auto [from, to] = meshesBySurface.equal_range(surface);
      for (auto it = from; it != to; ++it) {
        MeshPart& mesh = model_.meshes[it->second];
        if (existing != firstMaterial.end()) {
          mesh.materialIndex = existing->second;
          shared = true;
        } else {
          mesh.materialIndex = model_.materialCount;
        }
      }
      if (!shared) {
        if (!AppendMaterial(texture, shader)) return false;
        firstMaterial.emplace(key, model_.materialCount - 1);
      }
    }
    return true;
  }

  bool AppendMaterial(const std::string& texture, const std::string& shader) {
    auto* materials = static_cast<MaterialSlot*>(GrowArray(model_.materials, sizeof(MaterialSlot), model_.materialCount));
    if (!materials) return false;
    model_.materials = materials;
    MaterialSlot& slot = materials[model_.materialCount++];
    slot.textureName = CopyText(texture.data(), texture.size());
    slot.shaderName = CopyText(shader.data(), shader.size());
    return slot.textureName && slot.shaderName;
  }

  // Meshes that no surface record names (or a file without surfaces) share
  // one material that names no texture, so they are kept but not drawn.
  bool GiveFallbackMaterial() {
    uint32_t fallback = kNoMaterial;
    for (uint32_t i = 0; i < model_.meshCount; ++i) {
      MeshPart& mesh = model_.meshes[i];
      if (mesh.materialIndex != kNoMaterial) continue;
      if (fallback == kNoMaterial) {
        if (!AppendMaterial("", "default")) return false;
        fallback = model_.materialCount - 1;
      }
      mesh.materialIndex = fallback;
    }
    return true;
  }

  // A mesh child's bytes and where its working vertices start.
  struct GroupSpan {
    ByteCursor range;
    size_t workStart;
  };

  Model& model_;
  const bool finish_;
  std::vector<GroupSpan> groups_;
  std::vector<std::vector<GroupSurface>> surfaces_;  // per child, in file order
  std::vector<bool> drop_;                           // per mesh
  // The working vertices (one per vmref) of every child, one after another.
  MeshVertex* work_ = nullptr;
  size_t workTotal_ = 0;
  size_t mostInGroup_ = 0;  // the most vmrefs of one child
  std::vector<Welder> welders_;  // one per worker
  uint8_t* weldScratch_ = nullptr;
  bool damaged_ = false;
};

}  // namespace

bool ReadEditorObject(ByteCursor file, Model& model, bool finish) {
  try {
    EditorObjectLoad load(model, finish);
    return load.Run(file);
  } catch (const std::bad_alloc&) {
    return false;  // a working array could not grow
  }
}
