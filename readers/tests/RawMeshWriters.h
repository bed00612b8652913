// Writes raw mesh, DDS picture and "DS" mesh files for tests, benchmarks and
// fuzzing seeds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace rawmesh {

struct Vertex {
  float position[3];
  float normal[3];
  float u, v;
};

// id 0x101 or 0x102; the trailing data follows the texture coordinates as given.
ByteWriter RawMesh(uint32_t id, const std::vector<Vertex>& vertices,
                   const std::vector<std::array<uint16_t, 3>>& triangles, const std::vector<uint8_t>& trailing);
std::vector<uint8_t> Bytes(const std::string& text);  // text without NUL as bytes

// A 128-byte picture header with the given size and no pixels.
ByteWriter DdsPicture(uint32_t width, uint32_t height);

struct DsMesh {
  std::string shader = "default";
  std::string texturePath = "textures\\wood\\plank.dds";
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
  float box[6] = {0, 0, 0, 0, 0, 0};  // older layout only: minimum, maximum
};

// Preamble and records. Each record's first skipped block holds "note", so
// the record after it is found the way readers find it; the records' texts
// should be at least three characters long.
ByteWriter DsFile(bool version06, const std::vector<DsMesh>& meshes, uint8_t meshCount);

// A triangle of three vertices (positions in file units).
DsMesh DsTriangle(const std::string& texturePath = "textures\\wood\\plank.dds");

}  // namespace rawmesh
