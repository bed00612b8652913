// Writes editor object files for tests, benchmarks and fuzzing seeds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"

namespace object {

enum ChunkId : uint32_t {
  Box = 0x1004,
  Points = 0x1005,
  Faces = 0x1006,
  Vmrefs = 0x1008,
  SurfaceFaces = 0x1009,
  VmapsOld = 0x1011,
  VmapsNew = 0x1012,
};

struct Corner {
  uint32_t point, vmref;
};
using Face = std::array<Corner, 3>;

struct SurfaceFaceList {
  std::string surface;
  std::vector<uint32_t> faces;
};

struct TexCoordMap {
  std::string name = "Texture";
  uint8_t type = 0;  // 0: texture coordinates; others carry count x 8 other bytes
  bool polymap = false;
  std::vector<std::array<float, 2>> uvs;  // for other types only the count matters
};

struct MeshGroup {
  std::vector<std::array<float, 3>> points;
  std::vector<Face> faces;
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> vmrefs;  // per vmref: (vmap, index) pairs
  std::vector<SurfaceFaceList> surfaces;
  std::vector<TexCoordMap> maps;
  // The chunks in the order they are written; a chunk can be left out or repeated.
  std::vector<uint32_t> order = {Box, Points, Faces, Vmrefs, SurfaceFaces, VmapsNew};
};

struct Surface {
  std::string name;
  std::string shader = "default";
  std::string texture = "tex";
};

void WriteGroupChunk(ByteWriter& out, const MeshGroup& group, uint32_t id);
// The surfaces chunk 0x905, 0x906 or 0x907.
void WriteSurfaces(ByteWriter& out, const std::vector<Surface>& surfaces, uint32_t id = 0x907);

// One chunk 0x7777 holding a meshes chunk with the groups as children 0, 1, ...
// and, when given, the surfaces chunk.
ByteWriter ObjectFile(const std::vector<MeshGroup>& groups, const std::vector<Surface>* surfaces,
                      uint32_t surfacesId = 0x907);

// A unit cube of 8 points and 12 faces on one surface, 4 vmrefs per side with
// texture coordinates of their own: 24 distinct vertices.
MeshGroup Cube(const std::string& surface = "cube");
// A flat grid of columns x rows points, one vmref each, two faces per cell, all on one surface.
MeshGroup Grid(uint32_t columns, uint32_t rows, const std::string& surface = "grid");

}  // namespace object
