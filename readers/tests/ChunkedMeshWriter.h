// Writes chunked mesh files for tests, benchmarks and fuzzing seeds: whole
// files, or single chunks to build odd files by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace chunked {

struct Vertex {
  float position[3];
  float u, v;
};

// Positions in units of 1/2720, texture coordinates in units of 1/2048.
struct PackedVertex {
  int16_t position[3];
  int16_t u, v;
};

struct Mesh {
  std::string texture = "tex";
  std::string shader = "shader";
  std::vector<Vertex> vertices;  // written when packed is empty
  std::vector<PackedVertex> packed;
  std::vector<uint16_t> indices;
  uint32_t firstValue = 0;  // the u32 before the indices
};

void WriteTexture(ByteWriter& out, const std::string& texture, const std::string& shader);
// Bytes of a record that no field uses hold a pattern, so a wrong offset reads garbage.
void WriteVertices(ByteWriter& out, const std::vector<Vertex>& vertices);
void WritePackedVertices(ByteWriter& out, const std::vector<PackedVertex>& vertices, uint8_t skippedRecords = 2);
void WriteIndices(ByteWriter& out, const std::vector<uint16_t>& indices, uint32_t firstValue = 0);
void WriteNameList(ByteWriter& out, const std::string& list);
// Texture, vertices (full or packed) and indices chunks of one mesh.
void WriteMesh(ByteWriter& out, const Mesh& mesh);

// A children chunk 9 holding the meshes as children 0, 1, ...
ByteWriter ChildrenFile(const std::vector<Mesh>& meshes);
// A 64-byte header chunk 1, the meshes' chunks at the top level, then the
// name list when one is given.
ByteWriter SingleChunksFile(const std::vector<Mesh>& meshes, const std::string* nameList = nullptr);

// A flat grid of columns x rows packed vertices, two triangles per cell.
Mesh PackedGrid(uint32_t columns, uint32_t rows);

}  // namespace chunked
