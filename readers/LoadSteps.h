// The steps of LoadModel between reading and returning, exposed so that they
// can be checked on their own.
#pragma once

#include <cstdint>
#include <vector>

#include "Model.h"

enum class Recognition {
  Refused,  // no model
  Empty,    // id 1 with an unknown size: a model without meshes
  Read,     // hand the file to the reader of `kind`
};

struct RecognisedFile {
  Recognition outcome;
  uint32_t kind;  // a ModelKind when outcome is Read
};

// The kind of a file from its first u32 id and u32 size.
RecognisedFile RecogniseModel(uint32_t id, uint32_t size);

// Two ways to the same model. Fused (LoadModel's): the arrays come from one
// arena per load and each reader finishes a mesh (validation, bounds, flat
// normals) as it closes it, while the mesh is still in the caches; large
// models spread the work over several threads (editor objects weld a mesh
// per thread, chunked meshes get their flat normals once all are read).
// Straightforward: an allocation per array, the readers leave their meshes as
// read, and ValidateModel and PostProcessModel then walk the whole model.
enum class LoadWay { Fused, Straightforward };
Model* LoadModelWay(const char* path, LoadWay way);

// Makes what the readers left safe to draw: drops meshes whose material does
// not exist, triangles with an index at or past vertexCount and a trailing
// group of one or two indices with such an index, and frees leftover surface
// names. Returns false when memory runs out.
bool ValidateModel(Model& model);

// The part of ValidateModel that needs the whole model: frees leftover
// surface names and drops meshes whose material does not exist.
void KeepMeshesWithMaterials(Model& model);

// The part of ValidateModel for one mesh: arrays present or counts 0, and only
// indices in range. `indexBound` is a value no index exceeds when the reader
// knows one, else UINT32_MAX. False when memory runs out.
bool ValidateMesh(MeshPart& mesh, uint32_t indexBound);

// ValidateMesh, then for the kinds that carry none (editor object, chunked
// mesh) the bounds, unless the reader set them from the same vertices
// already (`boundsSet`), and flat normals unless they are left for later
// (`normals` false): one mesh as ValidateModel and PostProcessModel make it.
bool FinishMesh(MeshPart& mesh, uint32_t kind, uint32_t indexBound, bool boundsSet, bool normals = true);

// The largest of `count` indices (0 for none).
uint32_t LargestIndex(const uint16_t* indices, uint32_t count);
// Copies `count` little-endian u16 indices and returns the largest.
uint32_t CopyIndices(uint16_t* out, const uint8_t* in, uint32_t count);

// Releases what a mesh owns and leaves it empty.
void ReleaseMeshArrays(MeshPart& mesh);

// Removes the meshes whose flag is set, releasing their arrays; the others
// keep their order. `drop` has one flag per mesh.
void DropMeshes(Model& model, const std::vector<bool>& drop);

// Bounding box (from vertex 0) and the sphere around it; a mesh without
// vertices gets all zeros.
void ComputeMeshBounds(MeshPart& mesh);
// The box and the sphere around it.
void SetMeshBox(MeshPart& mesh, const Float3& lo, const Float3& hi);
// Widens a box started at the first vertex to hold `p`, comparing as
// ComputeMeshBounds does (a NaN never moves a side).
inline void GrowBox(Float3& lo, Float3& hi, const Float3& p) {
  if (p.x < lo.x) lo.x = p.x;
  if (p.y < lo.y) lo.y = p.y;
  if (p.z < lo.z) lo.z = p.z;
  if (p.x > hi.x) hi.x = p.x;
  if (p.y > hi.y) hi.y = p.y;
  if (p.z > hi.z) hi.z = p.z;
}

// One face normal per whole triangle, written to its three corners; a shared
// vertex keeps the normal of the last triangle that uses it. Indices must be valid.
void ComputeFlatNormals(MeshPart& mesh);
// The same for every mesh of a model, on several threads when it is large
// (the same bits). False when memory runs out.
bool ComputeModelFlatNormals(Model& model);

// Bounds and normals for the kinds that carry none, then CompleteModel.
// Expects a validated model. Returns false when memory runs out.
bool PostProcessModel(Model& model);

// After readers that finished their meshes: KeepMeshesWithMaterials, the
// meshes of the readers that do not finish them, then CompleteModel.
bool FinishModel(Model& model);

// Totals, the terrain and water mark, the material start state and the sky
// materials. Returns false when memory runs out.
bool CompleteModel(Model& model);
