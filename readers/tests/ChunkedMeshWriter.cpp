/*
 * Writes chunked mesh files byte by byte through ByteWriter: chunk 2 holds texture and shader,
 * chunk 3 full vertices, chunk 5 packed vertices, chunk 4 the indices and chunk 16 a name list.
 * WriteMesh emits one mesh's texture, vertex and index chunks in that order. ChildrenFile nests
 * each mesh in a numbered child of chunk 9, while SingleChunksFile writes a 64-byte header chunk
 * 1, the meshes at the top level, and then the optional list. Bytes in a record that no field uses
 * are filled with Pattern.
 */
#include "ChunkedMeshWriter.h"

namespace chunked {

namespace {

void Pattern(ByteWriter& out, size_t count) {
  // Byte i is 0xA5 ^ i cut to 8 bits, for example 0xA5, 0xA4, 0xA7, so a read at a wrong offset
  // sees nonzero, changing bytes rather than zeros.
  for (size_t i = 0; i < count; ++i) out.U8(static_cast<uint8_t>(0xA5 ^ i));
}

}  // namespace

void WriteTexture(ByteWriter& out, const std::string& texture, const std::string& shader) {
  out.BeginChunk(2).TextZ(texture).TextZ(shader).EndChunk();
}

void WriteVertices(ByteWriter& out, const std::vector<Vertex>& vertices) {
  // Each record is 12 bytes of position, 12 pattern bytes and 8 bytes of u and v, 32 bytes in all.
  out.BeginChunk(3).U32(0x112).U32(static_cast<uint32_t>(vertices.size()));
  for (const Vertex& v : vertices) {
    out.F32(v.position[0]).F32(v.position[1]).F32(v.position[2]);
    Pattern(out, 12);
    out.F32(v.u).F32(v.v);
  }
  out.EndChunk();
}

void WritePackedVertices(ByteWriter& out, const std::vector<PackedVertex>& vertices, uint8_t skippedRecords) {
  out.BeginChunk(5).U8(skippedRecords);
  // skippedRecords × 61 pattern bytes come before the count; the default of 2 gives 122 bytes.
  // Each packed record is 6 + 22 + 4 = 32 bytes.
  Pattern(out, size_t{skippedRecords} * 61);
  out.U32(static_cast<uint32_t>(vertices.size()));
  for (const PackedVertex& v : vertices) {
    for (int16_t p : v.position) out.U16(static_cast<uint16_t>(p));
    Pattern(out, 22);
    out.U16(static_cast<uint16_t>(v.u)).U16(static_cast<uint16_t>(v.v));
  }
  out.EndChunk();
}

void WriteIndices(ByteWriter& out, const std::vector<uint16_t>& indices, uint32_t firstValue) {
  // The u32 before the indices sets the triangle-count rule that TriangleCountRule exercises.
  out.BeginChunk(4).U32(firstValue);
  for (uint16_t i : indices) out.U16(i);
  out.EndChunk();
}

void WriteNameList(ByteWriter& out, const std::string& list) {
  out.BeginChunk(16).U32(0).TextZ(list).EndChunk();
}

void WriteMesh(ByteWriter& out, const Mesh& mesh) {
  WriteTexture(out, mesh.texture, mesh.shader);
  if (mesh.packed.empty()) {
    WriteVertices(out, mesh.vertices);
  } else {
    WritePackedVertices(out, mesh.packed);
  }
  WriteIndices(out, mesh.indices, mesh.firstValue);
}

ByteWriter ChildrenFile(const std::vector<Mesh>& meshes) {
  ByteWriter out;
  out.BeginChunk(9);
  for (size_t i = 0; i < meshes.size(); ++i) {
    out.BeginChunk(static_cast<uint32_t>(i));
    WriteMesh(out, meshes[i]);
    out.EndChunk();
  }
  out.EndChunk();
  return out;
}

ByteWriter SingleChunksFile(const std::vector<Mesh>& meshes, const std::string* nameList) {
  ByteWriter out;
  out.BeginChunk(1).Zeros(64).EndChunk();
  for (const Mesh& mesh : meshes) WriteMesh(out, mesh);
  if (nameList) WriteNameList(out, *nameList);
  return out;
}

Mesh PackedGrid(uint32_t columns, uint32_t rows) {
  Mesh mesh;
  mesh.texture = "grid";
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      auto x = static_cast<int16_t>(c * 16), z = static_cast<int16_t>(r * 16);
      // Vertices are 16 units apart in x and z, with y = (c ^ r) & 7 between 0 and 7; u and v are
      // the column and the row.
      mesh.packed.push_back({{x, static_cast<int16_t>((c ^ r) & 7), z}, static_cast<int16_t>(c), static_cast<int16_t>(r)});
    }
  }
  for (uint32_t r = 0; r + 1 < rows; ++r) {
    for (uint32_t c = 0; c + 1 < columns; ++c) {
      auto at = static_cast<uint16_t>(r * columns + c);
      auto right = static_cast<uint16_t>(at + 1), below = static_cast<uint16_t>(at + columns);
      // For 3 columns, cell (0,0) gives at = 0, right = 1 and below = 3, so its triangles are
      // 0,3,1 and 1,3,4.
      mesh.indices.insert(mesh.indices.end(), {at, below, right, right, below, static_cast<uint16_t>(below + 1)});
    }
  }
  return mesh;
}

}  // namespace chunked
