// The in-memory model that every reader fills and the viewer draws.
//
// Records are plain structs owned through malloc'd arrays and texts; FreeModel
// releases them. Two build options change them: MeshCulling adds the
// per-mesh visibility byte, SkyBox appends six sky materials at load.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ModelOptions.h"

struct Float3 {
  float x, y, z;
};

struct MeshVertex {
  Float3 position;
  float u, v;
};
static_assert(sizeof(MeshVertex) == 20);

struct MeshPart {
  uint32_t vertexCount;
  MeshVertex* vertices;
  Float3* normals;  // parallel to vertices
  uint32_t indexCount;
  uint16_t* indices;  // triangle list, local to this mesh
  uint32_t materialIndex;
  char* surfaceName;  // only while an editor object is read
  Float3 boundsMin;
  Float3 boundsMax;
  Float3 sphereCentre;
  float sphereRadius;
#if TARVEX_MESH_CULLING
  // 0 culled this frame, 1 visible this frame, 2 always drawn (terrain, water).
  uint8_t visibility;
#endif
};

struct MaterialSlot {
  uint32_t textureLoaded;  // written by the device-object hooks; 0 after loading
  char* textureName;       // relative to a texture root, no extension
  char* shaderName;
};

enum ModelKind : uint32_t {
  OgfLongHeader = 0x4444,
  OgfShortHeader = 0x3333,
  ChunkedMesh = 0x4AE0,
  EditorObject = 0x7777,
  RawMesh101 = 0x101,
  RawMesh102 = 0x102,
  DdsPicture = 0x20534444,
  DsMesh = 0x5344000e,
};

struct Model {
  MeshPart* meshes;
  uint32_t meshCount;
  MaterialSlot* materials;
  uint32_t materialCount;
  uint32_t totalVertices;
  uint32_t totalIndices;
  uint32_t kind;  // a ModelKind
  Float3 centre;
};

// Reads a model file, recognised by its first eight bytes. Returns a new
// Model (release with FreeModel, then delete) or nullptr. After a successful
// load every index is below its mesh's vertexCount, every materialIndex below
// materialCount and every textureLoaded is 0.
Model* LoadModel(const char* path);

// Releases everything the model owns, not the record itself.
void FreeModel(Model* model);

// Start state: no meshes, no materials, centre (0, 0, 0).
void ClearModel(Model* model);

// Storage for count + 1 elements keeping the first count; the new element is
// zeroed. Returns nullptr (array untouched) when memory runs out.
void* GrowArray(void* array, size_t elementSize, uint32_t count);

// Index of the first material with exactly these names, appending one if none.
// UINT32_MAX when memory runs out.
uint32_t FindOrAddMaterial(Model* model, const char* textureName, const char* shaderName);

// Unit normal of a triangle; a zero-area triangle gives (0, 1, 0).
Float3 ComputeFaceNormal(const Float3& p0, const Float3& p1, const Float3& p2);
