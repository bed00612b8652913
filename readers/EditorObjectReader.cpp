// Editor object files: meshes of shared points, faces with per-corner vertex
// references and texture-coordinate maps, split into one welded mesh per
// surface; materials come from the surfaces chunk at the end.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "LoadSteps.h"
#include "ModelMemory.h"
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

// The meshes of one surface face list, waiting for the texture coordinates.
struct PendingMesh {
  uint32_t mesh;
  const uint8_t* faceList;  // faceCount u32 face numbers
  uint32_t faceCount;
  const uint8_t* faces;  // the faces chunk in force, faceTotal records
  uint32_t faceTotal;
};

// Working arrays as large as the file's vmrefs: their storage is kept between
// loads, so that it is not mapped and touched anew for every file.
template <typename T>
using WorkVector = std::vector<T, model_memory::BlockAllocator<T>>;

struct TexCoordMap {
  const uint8_t* pairs = nullptr;  // only maps of type 0 have any
  uint32_t count = 0;
};

class EditorObjectLoad {
 public:
  EditorObjectLoad(Model& model, bool finish) : model_(model), finish_(finish) {}
  EditorObjectLoad(const EditorObjectLoad&) = delete;
  EditorObjectLoad& operator=(const EditorObjectLoad&) = delete;

  // False when the load fails: memory ran out, or the file was cut short and
  // nothing usable is left.
  bool Run(ByteCursor file) {
    if (!ReadWalk(file)) return false;
    for (uint32_t i = 0; i < model_.meshCount; ++i) {
      std::free(model_.meshes[i].surfaceName);
      model_.meshes[i].surfaceName = nullptr;
    }
    if (!GiveFallbackMaterial()) return false;
    return !(damaged_ && model_.meshCount == 0);
  }

 private:
  bool ReadWalk(ByteCursor file) {
    uint32_t id = 0, size = 0;
    uint32_t child = 0;  // never reset: a second meshes chunk numbers on
    if (!file.Seek(8)) return true;
    for (;;) {
      if (!NextHeader(file, id, size)) return true;
      if (id == MeshesChunk) {
        if (!NextHeader(file, id, size)) return true;
        while (id == child) {
          size_t start = file.Offset();
          if (!ReadMeshGroup(file, start, size)) return false;
          ++child;
          if (!file.Skip(size)) {
            damaged_ = true;
            return true;
          }
          if (!NextHeader(file, id, size)) return true;
        }
        // The first child out of order is taken as a top-level chunk.
      }
      if (id == SurfacesV5 || id == SurfacesV6 || id == SurfacesV7) {
        ByteCursor payload;
        if (!file.Sub(size, payload)) {
          file.Sub(file.Remaining(), payload);
          damaged_ = true;
        }
        return ReadSurfaces(id, payload);
      }
      if (!file.Skip(size)) {
        damaged_ = true;
        return true;
      }
    }
  }

  bool NextHeader(ByteCursor& file, uint32_t& id, uint32_t& size) {
    if (file.ChunkHeader(id, size)) return true;
    if (!file.AtEnd()) damaged_ = true;
    return false;
  }

  // The chunks of one mesh child. False only when memory runs out.
  bool ReadMeshGroup(const ByteCursor& file, size_t start, uint32_t byteCount) {
    size_t available = file.Size() - start;
    size_t length = byteCount < available ? byteCount : available;
    if (length < byteCount) damaged_ = true;
    ByteCursor range(file.Data() + start, length);
    ClearGroup();
    uint32_t id = 0, size = 0;
    bool ok = true;
    while (ok && range.ChunkHeader(id, size)) {
      ByteCursor payload;
      if (!range.Sub(size, payload)) {
        // A chunk cut short: what waits for it is dropped below.
        damaged_ = true;
        break;
      }
      switch (id) {
        case PointsChunk: ReadPoints(payload); break;
        case FacesChunk: ReadFaces(payload); break;
        case VmrefsChunk: ReadVmrefs(payload); break;
        case SurfaceFacesChunk: ok = ReadSurfaceFaces(payload); break;
        case VmapsOldChunk:
        case VmapsNewChunk: ok = ReadVmapsAndWeld(id, payload); break;
        default: break;  // the bounding box (0x1004) and the rest are not used
      }
    }
    // Meshes that never got their vertices cannot be drawn.
    for (const PendingMesh& pending : group_.pending) drop_[pending.mesh] = true;
    DropMeshes();
    ClearGroup();
    return ok;
  }

  void ReadPoints(ByteCursor payload) {
    uint32_t count = 0;
    const uint8_t* points = nullptr;
    if (!payload.U32(count) || !(points = payload.TakeArray(count, 12))) {
      damaged_ = true;
      return;
    }
    // Whatever follows the points is not used.
    group_.points = points;
    group_.pointCount = count;
    group_.havePoints = true;
  }

  void ReadFaces(ByteCursor payload) {
    uint32_t count = 0;
    const uint8_t* faces = nullptr;
    if (!payload.U32(count) || !(faces = payload.TakeArray(count, kFaceSize))) {
      damaged_ = true;
      return;
    }
    group_.faces = faces;
    group_.faceCount = count;
    group_.haveFaces = true;
  }

  // Working vertices take their positions from the face corners that use them.
  void ReadVmrefs(ByteCursor payload) {
    // Without points and faces there is nothing to place them with.
    if (!group_.havePoints || !group_.haveFaces) return;
    uint32_t count = 0;
    if (!payload.U32(count) || count > payload.Remaining()) {
      damaged_ = true;
      return;
    }
    // Each record holds at least its pair count byte, so count is bounded by the chunk.
    work_.assign(count, MeshVertex{});
    vmap_.assign(count, kNoVmap);
    vmapIndex_.assign(count, 0);
    for (uint32_t f = 0; f < group_.faceCount; ++f) {
      const uint8_t* face = group_.faces + kFaceSize * f;
      for (int corner = 0; corner < 3; ++corner) {
        uint32_t point = ByteCursor::LoadU32(face + 8 * corner);
        uint32_t vmref = ByteCursor::LoadU32(face + 8 * corner + 4);
        if (point < group_.pointCount && vmref < count) {
          work_[vmref].position = ByteCursor::LoadVec3(group_.points + 12 * size_t{point});
        }
      }
    }
    group_.havePoints = false;
    for (uint32_t r = 0; r < count; ++r) {
      uint8_t pairs = 0;
      const uint8_t* first = nullptr;
      if (!payload.U8(pairs) || !(first = payload.TakeArray(pairs, 8))) {
        damaged_ = true;
        work_.clear();
        return;
      }
      // Only the first pair is used.
      if (pairs > 0) {
        vmap_[r] = ByteCursor::LoadU32(first);
        vmapIndex_[r] = ByteCursor::LoadU32(first + 4);
      }
    }
    group_.haveVmrefs = true;
  }

  // One mesh per surface face list; its corners still name working vertices.
  bool ReadSurfaceFaces(ByteCursor payload) {
    if (!group_.haveFaces || !group_.haveVmrefs) return true;
    uint16_t surfaces = 0;
    if (!payload.U16(surfaces)) {
      damaged_ = true;
      return true;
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
      auto* meshes = static_cast<MeshPart*>(GrowArray(model_.meshes, sizeof(MeshPart), model_.meshCount));
      if (!meshes) return false;
      model_.meshes = meshes;
      MeshPart& mesh = meshes[model_.meshCount];
      mesh.materialIndex = kNoMaterial;
      mesh.surfaceName = CopyText(name.data(), name.size());
      drop_.push_back(false);
      group_.pending.push_back({model_.meshCount, list, faceCount, group_.faces, group_.faceCount});
      ++model_.meshCount;
      if (!mesh.surfaceName) return false;
    }
    group_.haveFaces = false;
    return true;
  }

  bool ReadVmapsAndWeld(uint32_t id, ByteCursor payload) {
    if (!group_.haveVmrefs) return true;
    uint32_t count = 0;
    std::vector<TexCoordMap> maps;
    if (payload.U32(count)) {
      for (uint32_t v = 0; v < count; ++v) {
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
    for (size_t r = 0; r < work_.size(); ++r) {
      uint32_t v = vmap_[r], at = vmapIndex_[r];
      if (v < maps.size() && maps[v].pairs && at < maps[v].count) {
        work_[r].u = ByteCursor::LoadF32(maps[v].pairs + 8 * size_t{at});
        work_[r].v = ByteCursor::LoadF32(maps[v].pairs + 8 * size_t{at} + 4);
      }
    }

    stamp_.assign(work_.size(), 0);
    cached_.resize(work_.size());
    for (const PendingMesh& pending : group_.pending) {
      if (!Weld(pending)) return false;
    }
    group_.pending.clear();
    work_.clear();
    group_.haveVmrefs = false;
    return true;
  }

  // Turns a mesh's corners into distinct vertices and 16-bit indices. The
  // welded list holds distinct bit patterns only, so a hash lookup finds the
  // same vertex the first-match linear search would.
  bool Weld(const PendingMesh& pending) {
    MeshPart& mesh = model_.meshes[pending.mesh];
    size_t corners = 3 * size_t{pending.faceCount};
    // No more distinct vertices than corners or vmrefs: a table no larger
    // than that stays in the caches.
    size_t capacity = std::min({corners, work_.size(), size_t{kMaxWeldedVertices}});
    size_t tableSize = 16;
    while (tableSize < 2 * capacity) tableSize *= 2;
    table_.assign(tableSize, UINT16_MAX);
    const size_t mask = tableSize - 1;

    // Welded in the scratch, then copied to an array of the exact size.
    if (welded_.size() < capacity) welded_.resize(capacity);
    MeshVertex* vertices = welded_.data();
    auto* indices = static_cast<uint16_t*>(model_memory::Take(corners * sizeof(uint16_t) + 1));
    if (!indices) return false;
    ++serial_;
    const uint32_t workCount = static_cast<uint32_t>(work_.size());
    uint32_t distinct = 0;
    size_t written = 0;
    bool full = false;
    for (uint32_t f = 0; f < pending.faceCount && !full; ++f) {
      uint32_t faceNumber = ByteCursor::LoadU32(pending.faceList + 4 * size_t{f});
      if (faceNumber >= pending.faceTotal) continue;  // names no face: left out
      const uint8_t* face = pending.faces + kFaceSize * faceNumber;
      uint32_t refs[3] = {ByteCursor::LoadU32(face + 4), ByteCursor::LoadU32(face + 12),
                          ByteCursor::LoadU32(face + 20)};
      if (refs[0] >= workCount || refs[1] >= workCount || refs[2] >= workCount) continue;
      for (uint32_t ref : refs) {
        if (stamp_[ref] == serial_) {
          indices[written++] = cached_[ref];
          continue;
        }
        const MeshVertex& vertex = work_[ref];
        size_t slot = HashVertex(vertex) & mask;
        while (table_[slot] != UINT16_MAX && std::memcmp(&vertices[table_[slot]], &vertex, sizeof vertex) != 0) {
          slot = (slot + 1) & mask;
        }
        uint16_t index = table_[slot];
        if (index == UINT16_MAX) {
          index = static_cast<uint16_t>(distinct);
          vertices[distinct++] = vertex;
          table_[slot] = index;
          // The 65535th vertex ends the mesh before the index that added it.
          if (distinct == kMaxWeldedVertices) {
            full = true;
            break;
          }
        }
        stamp_[ref] = serial_;
        cached_[ref] = index;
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
    return !finish_ || FinishMesh(mesh, model_.kind, distinct > 0 ? distinct - 1 : 0, false);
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

  void DropMeshes() {
    ::DropMeshes(model_, drop_);
    drop_.assign(model_.meshCount, false);
  }


  // Working data of one mesh child; the points and faces stay in the file.
  struct Group {
    const uint8_t* points = nullptr;
    uint32_t pointCount = 0;
    bool havePoints = false;
    const uint8_t* faces = nullptr;
    uint32_t faceCount = 0;
    bool haveFaces = false;
    bool haveVmrefs = false;
    std::vector<PendingMesh> pending;
  };

  void ClearGroup() {
    group_ = Group{};
    work_.clear();
    vmap_.clear();
    vmapIndex_.clear();
  }

  Model& model_;
  Group group_;
  std::vector<bool> drop_;  // per mesh
  const bool finish_;
  WorkVector<MeshVertex> work_;  // one per vmref
  WorkVector<uint32_t> vmap_;    // per vmref: map number and index in it
  WorkVector<uint32_t> vmapIndex_;
  // Open-addressing table of welded indices, and per vmref the mesh it was
  // last welded for and its index.
  WorkVector<uint16_t> table_;
  WorkVector<uint32_t> stamp_;
  WorkVector<uint16_t> cached_;
  WorkVector<MeshVertex> welded_;  // one mesh's distinct vertices
  uint32_t serial_ = 0;
  bool damaged_ = false;
};

}  // namespace

bool ReadEditorObject(ByteCursor file, Model& model, bool finish) {
  EditorObjectLoad load(model, finish);
  return load.Run(file);
}
