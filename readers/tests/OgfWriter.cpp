/*
 * Writes OGF chunks into a ByteWriter for the reader tests: header, texture, vertex, index, bounds
 * and level-of-detail chunks, with chunk ids and vertex record layouts chosen by header kind.
 * WriteVisual chains the header, texture, vertex and index chunks, and for the short kind a bounds
 * chunk, into one visual; SingleVisual writes one visual alone, and Hierarchy wraps several
 * visuals in one container chunk whose children are numbered from 0. Vertex records not covered by
 * a listed layout are filled with a fixed byte, so a reader that takes a wrong offset reads those
 * bytes instead of real values. Grid builds a flat mesh for tests that need many triangles.
 */
#include "OgfWriter.h"

#include <cstring>

namespace ogf {

namespace {

constexpr uint8_t Filler = 0xA5;

void PutF32(uint8_t* at, float value) { std::memcpy(at, &value, 4); }  // little-endian hosts only

}  // namespace

// Chunk 6 has no per-kind function: it is the bounds chunk for the short kind and the
// level-of-detail chunk for the long kind.
uint32_t VerticesId(HeaderKind kind) { return kind == HeaderKind::Long ? 3 : 7; }
uint32_t IndicesId(HeaderKind kind) { return kind == HeaderKind::Long ? 4 : 8; }
uint32_t ContainerId(HeaderKind kind) { return kind == HeaderKind::Long ? 9 : 17; }

// A layout gives the record size in bytes, then the byte offsets of the position, the normal and
// the uv pair in each record; for example long format 2 uses 64-byte records with the position at
// 4, the normal at 16 and uv at 56. The short kind lists only four formats.
bool LayoutOf(HeaderKind kind, uint32_t format, RecordLayout& layout) {
  if (kind == HeaderKind::Long) {
    switch (format) {
      case 1:
      case 0x12071980: layout = {60, 0, 12, 48}; return true;
      case 2:
      case 0x240e3300: layout = {64, 4, 16, 56}; return true;
      case 3: layout = {70, 6, 18, 62}; return true;
      case 4: layout = {76, 8, 20, 68}; return true;
      case 0x112: layout = {32, 0, 12, 24}; return true;
    }
    return false;
  }
  switch (format) {
    case 1:
    case 0x12071980: layout = {36, 0, 12, 24}; return true;
    case 0x240e3300: layout = {64, 4, 16, 56}; return true;
    case 0x112: layout = {32, 0, 12, 24}; return true;
  }
  return false;
}

// The long header body is 44 bytes: a 4-byte lead, the box minimum and maximum, a sphere centre
// and the radius. The short header body is one u32.
void WriteHeader(ByteWriter& out, HeaderKind kind, const Box& box, float radius) {
  out.BeginChunk(1);
  if (kind == HeaderKind::Short) {
    out.U32(0x01020304);  // ignored by the reader
  } else {
    out.U8(4).U8(1).U16(7);
    for (float f : box.min) out.F32(f);
    for (float f : box.max) out.F32(f);
    // A sphere centre unlike the box centre: the reader must not use it.
    out.F32(-123.0f).F32(-456.0f).F32(-789.0f);
    out.F32(radius);
  }
  out.EndChunk();
}

void WriteTexture(ByteWriter& out, const std::string& texture, const std::string& shader) {
  out.BeginChunk(2).TextZ(texture).TextZ(shader).EndChunk();
}

// The chunk body is the format, the record count, then count records of size bytes; the reserve
// adds 8 bytes for those two leading u32 fields.
void WriteVertices(ByteWriter& out, HeaderKind kind, uint32_t format, const std::vector<Vertex>& vertices,
                   uint32_t unlistedSize) {
  RecordLayout layout;
  bool listed = LayoutOf(kind, format, layout);
  uint32_t size = listed ? layout.size : unlistedSize;
  out.BeginChunk(VerticesId(kind)).U32(format).U32(static_cast<uint32_t>(vertices.size()));
  std::vector<uint8_t> record(size);
  std::vector<uint8_t>& bytes = out.Data();
  bytes.reserve(bytes.size() + vertices.size() * size + 8);
  for (const Vertex& v : vertices) {
    // Every record starts out as filler, so bytes that no field covers, and the whole record of an
    // unlisted format, hold the pattern.
    std::memset(record.data(), Filler, size);
    if (listed) {
      for (int k = 0; k < 3; ++k) {
        PutF32(&record[layout.position + 4 * k], v.position[k]);
        PutF32(&record[layout.normal + 4 * k], v.normal[k]);
      }
      PutF32(&record[layout.uv], v.u);
      PutF32(&record[layout.uv + 4], v.v);
    }
    out.Bytes(record.data(), size);
  }
  out.EndChunk();
}

void WriteIndices(ByteWriter& out, HeaderKind kind, const std::vector<uint16_t>& indices) {
  out.BeginChunk(IndicesId(kind)).U32(static_cast<uint32_t>(indices.size()));
  for (uint16_t i : indices) out.U16(i);
  out.EndChunk();
}

void WriteBounds(ByteWriter& out, const Box& box) {
  out.BeginChunk(6);
  for (float f : box.min) out.F32(f);
  for (float f : box.max) out.F32(f);
  out.EndChunk();
}

void WriteLevelOfDetail(ByteWriter& out, uint32_t offset, uint16_t triangles, uint32_t records) {
  // Sixteen zero bytes, the record count, then the first record with its offset, triangle count
  // and a zero u16. The first record is written even when records is 0, so the count in the chunk
  // can disagree with its body.
  out.BeginChunk(6).Zeros(16).U32(records).U32(offset).U16(triangles).U16(0);
  // Further records, from the second on, carry fixed values and do not depend on the arguments.
  for (uint32_t r = 1; r < records; ++r) out.U32(0).U16(1).U16(3);
  out.EndChunk();
}

void WriteVisual(ByteWriter& out, HeaderKind kind, const Visual& visual) {
  WriteHeader(out, kind, visual.box, visual.radius);
  WriteTexture(out, visual.texture, visual.shader);
  WriteVertices(out, kind, visual.format, visual.vertices);
  WriteIndices(out, kind, visual.indices);
  if (kind == HeaderKind::Short && visual.shortBounds) WriteBounds(out, visual.box);
}

ByteWriter SingleVisual(HeaderKind kind, const Visual& visual) {
  ByteWriter out;
  WriteVisual(out, kind, visual);
  return out;
}

// The root header uses radius 1; the children container's chunk id depends on the kind, and child
// n is chunk n.
ByteWriter Hierarchy(HeaderKind kind, const Box& root, const std::vector<Visual>& children) {
  ByteWriter out;
  WriteHeader(out, kind, root, 1.0f);
  out.BeginChunk(ContainerId(kind));
  for (size_t n = 0; n < children.size(); ++n) {
    out.BeginChunk(static_cast<uint32_t>(n));
    WriteVisual(out, kind, children[n]);
    out.EndChunk();
  }
  out.EndChunk();
  return out;
}

Visual Grid(uint32_t columns, uint32_t rows, float height) {
  Visual visual;
  // The reserve widens columns to size_t before multiplying, so the product does not overflow 32
  // bits.
  visual.vertices.reserve(size_t{columns} * rows);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      float x = static_cast<float>(c), z = static_cast<float>(r);
      // Vertex (c, r) sits at x = c, z = r with u = c / columns and v = r / rows, so u and v stay
      // below 1.
      visual.vertices.push_back({{x, height, z}, {0.0f, 1.0f, 0.0f}, x / columns, z / rows});
    }
  }
  for (uint32_t r = 0; r + 1 < rows; ++r) {
    for (uint32_t c = 0; c + 1 < columns; ++c) {
      // Vertex index r × columns + c; for a 7-column grid, vertex (1, 1) is index 8. The cast
      // keeps it in 16 bits.
      auto at = [&](uint32_t cc, uint32_t rr) { return static_cast<uint16_t>(rr * columns + cc); };
      visual.indices.insert(visual.indices.end(), {at(c, r), at(c, r + 1), at(c + 1, r)});
      visual.indices.insert(visual.indices.end(), {at(c + 1, r), at(c, r + 1), at(c + 1, r + 1)});
    }
  }
  // The box spans from 0 to columns − 1 and rows − 1; the zero checks stop columns − 1 from
  // wrapping to a huge unsigned value when a dimension is 0.
  float maxX = columns ? static_cast<float>(columns - 1) : 0.0f;
  float maxZ = rows ? static_cast<float>(rows - 1) : 0.0f;
  visual.box = {{0.0f, height, 0.0f}, {maxX, height, maxZ}};
  return visual;
}

}  // namespace ogf
