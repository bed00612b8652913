/*
 * Builds little-endian test files through ByteWriter: a raw mesh whose header is followed by
 * separate position, normal, index and texture-coordinate arrays, a bare picture header, and a
 * record file whose preamble and vertex layout depend on version06. DsTriangle gives a
 * one-triangle record whose box matches its vertices.
 */
#include "RawMeshWriters.h"

namespace rawmesh {

ByteWriter RawMesh(uint32_t id, const std::vector<Vertex>& vertices,
                   const std::vector<std::array<uint16_t, 3>>& triangles, const std::vector<uint8_t>& trailing) {
  ByteWriter out;
  out.U32(id).Zeros(20).U32(static_cast<uint32_t>(triangles.size())).U32(static_cast<uint32_t>(vertices.size()));
  // Offsets 32 to 103 hold bytes equal to their own offset, ending the header at 104; three
  // vertices and one triangle then take 104 + 36 + 36 + 6 + 24 = 206 bytes before the trailing
  // data.
  for (uint32_t i = 32; i < 104; ++i) out.U8(static_cast<uint8_t>(i));
  for (const Vertex& v : vertices) out.F32(v.position[0]).F32(v.position[1]).F32(v.position[2]);
  for (const Vertex& v : vertices) out.F32(v.normal[0]).F32(v.normal[1]).F32(v.normal[2]);
  for (const auto& t : triangles) out.U16(t[0]).U16(t[1]).U16(t[2]);
  for (const Vertex& v : vertices) out.F32(v.u).F32(v.v);
  out.Bytes(trailing.data(), trailing.size());
  return out;
}

// Uses the string's length rather than a NUL, so embedded zero bytes are kept.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

ByteWriter DdsPicture(uint32_t width, uint32_t height) {
  ByteWriter out;
  // 4 signature bytes, four words and 108 zeros make up the 128 bytes.
  out.Text("DDS ").U32(124).U32(0x1007).U32(height).U32(width).Zeros(128 - 20);
  return out;
}

ByteWriter DsFile(bool version06, const std::vector<DsMesh>& meshes, uint8_t meshCount) {
  ByteWriter out;
  out.U32(0x5344000e).Zeros(12);
  const std::string block = version06 ? "0.6 model" : "model 0.5";
  out.U16(static_cast<uint16_t>(block.size())).Text(block);
  if (version06) {
    // meshCount is written as given and need not match meshes.size().
    out.Zeros(4).U8(meshCount).U8(1).U16(3).Text("abc");
  } else {
    out.U16(3).Text("abc").U8(meshCount);
  }
  for (const DsMesh& mesh : meshes) {
    out.U16(static_cast<uint16_t>(mesh.shader.size())).Text(mesh.shader);
    out.U16(static_cast<uint16_t>(mesh.texturePath.size())).Text(mesh.texturePath);
    out.U16(4).Text("note").U16(2).Text("xy").U16(0).U16(1).U8('z');
    auto vertexCount = static_cast<uint32_t>(mesh.vertices.size());
    auto indexCount = static_cast<uint32_t>(mesh.indices.size());
    if (version06) {
      out.U32(0x12345678).U32(vertexCount).U32(indexCount).U8(7);
      for (const Vertex& v : mesh.vertices) {
        out.F32(v.position[0]).F32(v.position[1]).F32(v.position[2]);
        out.F32(v.normal[0]).F32(v.normal[1]).F32(v.normal[2]);
        out.F32(v.u).F32(v.v);
      }
      for (uint16_t i : mesh.indices) out.U16(i);
    } else {
      for (float f : mesh.box) out.F32(f);
      out.Text("ninebytes").U32(indexCount);
      for (uint16_t i : mesh.indices) out.U16(i);
      // The older layout stores the vertex count in 16 bits, ahead of three separate position,
      // normal and coordinate arrays; the 0.6 layout instead interleaves 32 bytes per vertex.
      out.U16(static_cast<uint16_t>(vertexCount));
      for (const Vertex& v : mesh.vertices) out.F32(v.position[0]).F32(v.position[1]).F32(v.position[2]);
      for (const Vertex& v : mesh.vertices) out.F32(v.normal[0]).F32(v.normal[1]).F32(v.normal[2]);
      for (const Vertex& v : mesh.vertices) out.F32(v.u).F32(v.v);
    }
  }
  return out;
}

DsMesh DsTriangle(const std::string& texturePath) {
  DsMesh mesh;
  mesh.texturePath = texturePath;
  mesh.vertices = {{{0, 0, 0}, {0, 1, 0}, 0, 0}, {{100, 0, 0}, {0, 1, 0}, 1, 0}, {{0, 0, 200}, {0, 1, 0}, 0, 1}};
  mesh.indices = {0, 1, 2};
  // The box is minimum xyz then maximum xyz, so these set the maximum x to 100 and z to 200, the
  // extent of the vertices.
  mesh.box[3] = 100;
  mesh.box[5] = 200;
  return mesh;
}

}  // namespace rawmesh
