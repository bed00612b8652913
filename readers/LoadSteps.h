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

// Makes what the readers left safe to draw: drops meshes whose material does
// not exist, triangles with an index at or past vertexCount and a trailing
// partial triangle, and frees leftover surface names. Returns false when
// memory runs out.
bool ValidateModel(Model& model);

// Releases what a mesh owns and leaves it empty.
void ReleaseMeshArrays(MeshPart& mesh);

// Removes the meshes whose flag is set, releasing their arrays; the others
// keep their order. `drop` has one flag per mesh.
void DropMeshes(Model& model, const std::vector<bool>& drop);

// Bounding box (from vertex 0) and the sphere around it; a mesh without
// vertices gets all zeros.
void ComputeMeshBounds(MeshPart& mesh);

// One face normal per triangle, written to its three corners; a shared vertex
// keeps the normal of the last triangle that uses it. Indices must be valid.
void ComputeFlatNormals(MeshPart& mesh);

// Bounds and normals for the kinds that carry none, totals, the terrain and
// water mark, the material start state and the sky materials. Expects a
// validated model. Returns false when memory runs out.
bool PostProcessModel(Model& model);
