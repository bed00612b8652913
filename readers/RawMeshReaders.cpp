// Raw mesh, DDS picture and "DS" mesh readers: one mesh (or a few) each, with
// a material of its own per mesh.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "LoadSteps.h"
#include "ModelMemory.h"
#include "Readers.h"

namespace {

constexpr size_t kMaxTextureName = 259;
constexpr float kUnitScale = 0.01f;
constexpr uint32_t kMaxDsMeshes = 255;

char* CopyText(const void* text, size_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return nullptr;
  if (length) std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// Appends one mesh and one material and points the mesh at it. Both are
// counted at once so that FreeModel releases whatever was made.
MeshPart* AppendMeshWithMaterial(Model& model, const void* texture, size_t textureLength, const void* shader,
                                 size_t shaderLength) {
  auto* materials = static_cast<MaterialSlot*>(GrowArray(model.materials, sizeof(MaterialSlot), model.materialCount));
  if (!materials) return nullptr;
  model.materials = materials;
  MaterialSlot& material = materials[model.materialCount++];
  material.textureName = CopyText(texture, textureLength);
  material.shaderName = CopyText(shader, shaderLength);
  if (!material.textureName || !material.shaderName) return nullptr;

  auto* meshes = static_cast<MeshPart*>(GrowArray(model.meshes, sizeof(MeshPart), model.meshCount));
  if (!meshes) return nullptr;
  model.meshes = meshes;
  MeshPart& mesh = meshes[model.meshCount++];
  mesh.materialIndex = model.materialCount - 1;
  return &mesh;
}

bool AllocateMesh(MeshPart& mesh, uint32_t vertexCount, uint32_t indexCount) {
  mesh.vertices = static_cast<MeshVertex*>(model_memory::Take(vertexCount * sizeof(MeshVertex) + 1));
  mesh.normals = static_cast<Float3*>(model_memory::Take(vertexCount * sizeof(Float3) + 1));
  mesh.indices = static_cast<uint16_t*>(model_memory::Take(indexCount * sizeof(uint16_t) + 1));
  if (!mesh.vertices || !mesh.normals || !mesh.indices) return false;
  mesh.vertexCount = vertexCount;
  mesh.indexCount = indexCount;
  return true;
}

void ScalePositions(MeshPart& mesh, float scale) {
  for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
    Float3& p = mesh.vertices[i].position;
    p = {p.x * scale, p.y * scale, p.z * scale};
  }
}

void LoadIndices(uint16_t* out, const uint8_t* in, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) out[i] = ByteCursor::LoadU16(in + 2 * i);
}

// First occurrence of ".dds" in the trailing data; the name runs from just
// after the last NUL before it to its own NUL (or the end), less four characters.
size_t TrailingTextureName(const uint8_t* data, size_t size, const uint8_t*& name) {
  static const uint8_t kTag[4] = {'.', 'd', 'd', 's'};
  const uint8_t* tag = nullptr;
  for (size_t i = 0; i + 4 <= size; ++i) {
    if (std::memcmp(data + i, kTag, 4) == 0) {
      tag = data + i;
      break;
    }
  }
  if (!tag) return 0;
  const uint8_t* start = tag;
  while (start > data && start[-1] != 0) --start;
  const void* nul = std::memchr(tag, 0, static_cast<size_t>(data + size - tag));
  const uint8_t* end = nul ? static_cast<const uint8_t*>(nul) : data + size;
  size_t length = static_cast<size_t>(end - start) - 4;
  name = start;
  return length < kMaxTextureName ? length : kMaxTextureName;
}

// "DS" texture path to texture name: the part after the last backslash, up to
// the last dot. The byte after a backslash is not examined.
void DsBaseName(const uint8_t* path, size_t length, size_t& start, size_t& end) {
  start = 0;
  end = length;
  for (size_t i = 0; i < length;) {
    if (path[i] == '.') {
      end = i;
      ++i;
    } else if (path[i] == '\\') {
      start = i + 1;
      i += 2;
    } else {
      ++i;
    }
  }
  if (start > length) start = length;
  // A dot in a folder name only: the file name has no extension to drop.
  if (end < start) end = length;
}

enum class RecordResult { Read, Cut, OutOfMemory };

// One "DS" mesh record at the cursor. A record cut short by the end of the
// file leaves nothing behind.
RecordResult ReadDsRecord(ByteCursor& file, bool version06, Model& model) {
  uint16_t shaderLength = 0, textureLength = 0;
  const uint8_t* shader = nullptr;
  const uint8_t* texture = nullptr;
  if (!file.U16(shaderLength) || !(shader = file.Take(shaderLength))) return RecordResult::Cut;
  if (!file.U16(textureLength) || !(texture = file.Take(textureLength))) return RecordResult::Cut;
  for (int block = 0; block < 4; ++block) {
    uint16_t length = 0;
    if (!file.U16(length) || !file.Skip(length)) return RecordResult::Cut;
  }

  const uint8_t* box = nullptr;
  const uint8_t* indices = nullptr;
  const uint8_t* positions = nullptr;
  const uint8_t* normals = nullptr;
  const uint8_t* uvs = nullptr;
  const uint8_t* records = nullptr;
  uint32_t vertexCount = 0, indexCount = 0;
  if (version06) {
    uint32_t ignored = 0;
    uint8_t flag = 0;
    if (!file.U32(ignored) || !file.U32(vertexCount) || !file.U32(indexCount) || !file.U8(flag)) {
      return RecordResult::Cut;
    }
    if (!(records = file.TakeArray(vertexCount, 32)) || !(indices = file.TakeArray(indexCount, 2))) {
      return RecordResult::Cut;
    }
  } else {
    uint16_t shortCount = 0;
    if (!(box = file.Take(24)) || !file.Skip(9) || !file.U32(indexCount) ||
        !(indices = file.TakeArray(indexCount, 2)) || !file.U16(shortCount)) {
      return RecordResult::Cut;
    }
    vertexCount = shortCount;
    if (!(positions = file.TakeArray(vertexCount, 12)) || !(normals = file.TakeArray(vertexCount, 12)) ||
        !(uvs = file.TakeArray(vertexCount, 8))) {
      return RecordResult::Cut;
    }
  }

  size_t start = 0, end = 0;
  DsBaseName(texture, textureLength, start, end);
  MeshPart* mesh = AppendMeshWithMaterial(model, texture + start, end - start, shader, shaderLength);
  if (!mesh || !AllocateMesh(*mesh, vertexCount, indexCount)) return RecordResult::OutOfMemory;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    MeshVertex& v = mesh->vertices[i];
    if (version06) {
      const uint8_t* r = records + 32 * size_t{i};
      v.position = ByteCursor::LoadVec3(r);
      mesh->normals[i] = ByteCursor::LoadVec3(r + 12);
      v.u = ByteCursor::LoadF32(r + 24);
      v.v = ByteCursor::LoadF32(r + 28);
    } else {
      v.position = ByteCursor::LoadVec3(positions + 12 * size_t{i});
      mesh->normals[i] = ByteCursor::LoadVec3(normals + 12 * size_t{i});
      v.u = ByteCursor::LoadF32(uvs + 8 * size_t{i});
      v.v = ByteCursor::LoadF32(uvs + 8 * size_t{i} + 4);
    }
  }
  LoadIndices(mesh->indices, indices, indexCount);
  ScalePositions(*mesh, kUnitScale);

  if (version06) {
    // This layout carries no bounds; the culling needs them all the same.
    ComputeMeshBounds(*mesh);
  } else {
    Float3 lo = ByteCursor::LoadVec3(box), hi = ByteCursor::LoadVec3(box + 12);
    mesh->boundsMin = {lo.x * kUnitScale, lo.y * kUnitScale, lo.z * kUnitScale};
    mesh->boundsMax = {hi.x * kUnitScale, hi.y * kUnitScale, hi.z * kUnitScale};
    const Float3& a = mesh->boundsMin;
    const Float3& b = mesh->boundsMax;
    mesh->sphereCentre = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    mesh->sphereRadius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return RecordResult::Read;
}

// Where the record before the "note" at q starts: walk back over at most three
// lone NUL bytes, stopping early at a NUL with another NUL 2 to 4 bytes before
// it, and never before the start of the file.
size_t DsRecordStart(const uint8_t* data, size_t q) {
  size_t p = q;
  int lone = 0;
  for (;;) {
    if (data[p] == 0) {
      bool pair = false;
      for (size_t back = 2; back <= 4; ++back) {
        if (p >= back && data[p - back] == 0) pair = true;
      }
      if (pair || ++lone == 3) break;
    }
    if (p == 0) break;
    --p;
  }
  return p > 0 ? p - 1 : 0;
}

}  // namespace

bool ReadRawMesh(ByteCursor file, Model& model) {
  const uint8_t* header = file.Take(104);
  if (!header) return false;
  uint32_t triangleCount = ByteCursor::LoadU32(header + 24);
  uint32_t vertexCount = ByteCursor::LoadU32(header + 28);
  const uint8_t* positions = file.TakeArray(vertexCount, 12);
  const uint8_t* normals = positions ? file.TakeArray(vertexCount, 12) : nullptr;
  const uint8_t* triangles = normals ? file.TakeArray(triangleCount, 6) : nullptr;
  const uint8_t* uvs = triangles ? file.TakeArray(vertexCount, 8) : nullptr;
  // The file's only mesh is incomplete: nothing usable.
  if (!uvs) return false;

  const uint8_t* name = nullptr;
  size_t nameLength = TrailingTextureName(file.Data() + file.Offset(), file.Remaining(), name);
  MeshPart* mesh = AppendMeshWithMaterial(model, name, nameLength, "default", 7);
  // The file size bounds triangleCount, so 3 × triangleCount fits.
  if (!mesh || !AllocateMesh(*mesh, vertexCount, 3 * triangleCount)) return false;
  for (uint32_t i = 0; i < vertexCount; ++i) {
    MeshVertex& v = mesh->vertices[i];
    v.position = ByteCursor::LoadVec3(positions + 12 * size_t{i});
    v.u = ByteCursor::LoadF32(uvs + 8 * size_t{i});
    v.v = ByteCursor::LoadF32(uvs + 8 * size_t{i} + 4);
    mesh->normals[i] = ByteCursor::LoadVec3(normals + 12 * size_t{i});
  }
  for (uint32_t t = 0; t < triangleCount; ++t) {
    const uint8_t* in = triangles + 6 * size_t{t};
    uint16_t* out = mesh->indices + 3 * size_t{t};
    out[0] = ByteCursor::LoadU16(in + 4);
    out[1] = ByteCursor::LoadU16(in + 2);
    out[2] = ByteCursor::LoadU16(in);
  }
  ScalePositions(*mesh, kUnitScale);
  ComputeMeshBounds(*mesh);
  return true;
}

bool ReadDdsPicture(ByteCursor file, const char* path, Model& model) {
  uint32_t height = 0, width = 0;
  if (!file.Seek(12) || !file.U32(height) || !file.U32(width)) return false;

  size_t pathLength = std::strlen(path);
  size_t nameLength = pathLength >= 4 ? pathLength - 4 : 0;
  MeshPart* mesh = AppendMeshWithMaterial(model, path, nameLength, "default", 7);
  if (!mesh || !AllocateMesh(*mesh, 4, 6)) return false;

  static const MeshVertex kSquare[4] = {
      {{-1.0f, -1.0f, 0.0f}, 0.0f, 1.0f},
      {{1.0f, -1.0f, 0.0f}, 1.0f, 1.0f},
      {{1.0f, 1.0f, 0.0f}, 1.0f, 0.0f},
      {{-1.0f, 1.0f, 0.0f}, 0.0f, 0.0f},
  };
  static const uint16_t kIndices[6] = {0, 3, 1, 1, 3, 2};
  std::memcpy(mesh->vertices, kSquare, sizeof kSquare);
  std::memcpy(mesh->indices, kIndices, sizeof kIndices);
  for (int i = 0; i < 4; ++i) {
    mesh->normals[i] = {0.0f, 0.0f, -1.0f};
    Float3& p = mesh->vertices[i].position;
    if (width > height) p.y *= static_cast<float>(height) / static_cast<float>(width);
    if (width < height) p.x *= static_cast<float>(width) / static_cast<float>(height);
  }
  ComputeMeshBounds(*mesh);
  return true;
}

bool ReadDsMesh(ByteCursor file, Model& model) {
  uint16_t blockLength = 0;
  if (!file.Seek(16) || !file.U16(blockLength)) return false;
  const uint8_t* data = file.Data();
  bool version06 = file.Size() >= 21 && std::memcmp(data + 18, "0.6", 3) == 0;
  uint8_t meshCount = 0, ignored = 0;
  uint16_t skipped = 0;
  if (!file.Skip(size_t{blockLength} + (version06 ? 4 : 0))) return false;
  if (version06) {
    if (!file.U8(meshCount) || !file.U8(ignored) || !file.U16(skipped) || !file.Skip(skipped)) return false;
  } else {
    if (!file.U16(skipped) || !file.Skip(skipped) || !file.U8(meshCount)) return false;
  }

  static const uint8_t kNote[4] = {'n', 'o', 't', 'e'};
  size_t searchFrom = 0;  // just past the last "note" used: each is used once
  for (;;) {
    RecordResult result = ReadDsRecord(file, version06, model);
    if (result == RecordResult::OutOfMemory) return false;
    if (result == RecordResult::Cut) {
      // The cut record left nothing; a file with no mesh at all gives no model.
      return model.meshCount > 0;
    }
    // The format holds at most 255 meshes; that also bounds a count of 0.
    if (model.meshCount == meshCount || model.meshCount == kMaxDsMeshes) break;

    size_t from = file.Offset() > searchFrom ? file.Offset() : searchFrom;
    size_t q = SIZE_MAX;
    for (size_t i = from; i + 4 <= file.Size(); ++i) {
      if (data[i] == 'n' && std::memcmp(data + i, kNote, 4) == 0) {
        q = i;
        break;
      }
    }
    if (q == SIZE_MAX) break;
    searchFrom = q + 1;
    file.Seek(DsRecordStart(data, q));
  }
  return true;
}
