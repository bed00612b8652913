// Writes OGF model files of both header kinds for tests, benchmarks and
// fuzzing seeds: whole files, or single chunks to build odd files by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace ogf {

enum class HeaderKind { Long, Short };

struct Vertex {
  float position[3];
  float normal[3];
  float u, v;
};

struct Box {
  float min[3];
  float max[3];
};

struct Visual {
  Box box{};  // long: the header's box; short: the bounds chunk 6
  float radius = 0.0f;  // long header only
  std::string texture = "tex";
  std::string shader = "shader";
  uint32_t format = 1;
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
  bool shortBounds = true;  // short kind: write the bounds chunk
};

struct RecordLayout {
  uint32_t size, position, normal, uv;
};

uint32_t VerticesId(HeaderKind kind);
uint32_t IndicesId(HeaderKind kind);
uint32_t ContainerId(HeaderKind kind);

// Where a format keeps its fields in this kind; false when the kind does not list it.
bool LayoutOf(HeaderKind kind, uint32_t format, RecordLayout& layout);

// Single chunks. Bytes of a record that no field uses are filled with a
// pattern, so a reader that takes the wrong offset gets garbage.
void WriteHeader(ByteWriter& out, HeaderKind kind, const Box& box = {}, float radius = 0.0f);
void WriteTexture(ByteWriter& out, const std::string& texture, const std::string& shader);
// An unlisted format writes records of unlistedSize pattern bytes.
void WriteVertices(ByteWriter& out, HeaderKind kind, uint32_t format, const std::vector<Vertex>& vertices,
                   uint32_t unlistedSize = 32);
void WriteIndices(ByteWriter& out, HeaderKind kind, const std::vector<uint16_t>& indices);
void WriteBounds(ByteWriter& out, const Box& box);  // short kind's chunk 6
// Long kind's chunk 6: `records` level-of-detail records, the first as given.
void WriteLevelOfDetail(ByteWriter& out, uint32_t offset, uint16_t triangles, uint32_t records = 1);

// Header, texture, vertices, indices (and the short kind's bounds).
void WriteVisual(ByteWriter& out, HeaderKind kind, const Visual& visual);

ByteWriter SingleVisual(HeaderKind kind, const Visual& visual);
// A root header with `root`'s box, then one children container holding the visuals as children 0, 1, ...
ByteWriter Hierarchy(HeaderKind kind, const Box& root, const std::vector<Visual>& children);

// A flat grid of columns x rows vertices on y = height, two triangles per cell.
Visual Grid(uint32_t columns, uint32_t rows, float height = 0.0f);

}  // namespace ogf
