/*
 * Builds editor object files in memory for the reader tests. ObjectFile opens an outer 0x7777
 * chunk and writes a small version chunk. It then writes a 0x910 chunk whose children, numbered by
 * position, each hold one group's chunks, written by WriteGroupChunk in the order the group lists.
 * Last comes the surfaces chunk from WriteSurfaces, when one is given. Every chunk is framed by
 * ByteWriter's BeginChunk and EndChunk, so chunks opened inside another must be closed before it.
 * Cube and Grid fill MeshGroup values whose faces, vmrefs and map coordinates refer to one another
 * by index.
 */
#include "EditorObjectWriter.h"

namespace object {

// Since a group's order may leave out or repeat ids, the same group data can be written several
// times or not at all. An id outside the switch still gets an empty framed chunk.
void WriteGroupChunk(ByteWriter& out, const MeshGroup& group, uint32_t id) {
  out.BeginChunk(id);
  switch (id) {
    case Box:
      // The box chunk is 24 zero bytes, whatever the group's points are.
      out.Zeros(24);
      break;
    case Points:
      out.U32(static_cast<uint32_t>(group.points.size()));
      for (const auto& p : group.points) out.F32(p[0]).F32(p[1]).F32(p[2]);
      break;
    case Faces:
      out.U32(static_cast<uint32_t>(group.faces.size()));
      for (const Face& face : group.faces) {
        // Each face is three (point, vmref) pairs of u32, so every face takes 24 bytes after the
        // count.
        for (const Corner& c : face) out.U32(c.point).U32(c.vmref);
      }
      break;
    case Vmrefs:
      out.U32(static_cast<uint32_t>(group.vmrefs.size()));
      for (const auto& pairs : group.vmrefs) {
        // The pair count of each vmref is a single byte, so it is written as is only below 256.
        out.U8(static_cast<uint8_t>(pairs.size()));
        for (const auto& [vmap, index] : pairs) out.U32(vmap).U32(index);
      }
      break;
    case SurfaceFaces:
      // The surface count is a u16 here, while the other chunks use u32 counts.
      out.U16(static_cast<uint16_t>(group.surfaces.size()));
      for (const SurfaceFaceList& list : group.surfaces) {
        out.TextZ(list.surface).U32(static_cast<uint32_t>(list.faces.size()));
        for (uint32_t f : list.faces) out.U32(f);
      }
      break;
    case VmapsOld:
    case VmapsNew:
      out.U32(static_cast<uint32_t>(group.maps.size()));
      for (const TexCoordMap& map : group.maps) {
        auto count = static_cast<uint32_t>(map.uvs.size());
        // Each map starts with its NUL-terminated name and a dimension byte of 2. The new layout
        // adds the polymap flag byte before the type byte.
        out.TextZ(map.name).U8(2);
        if (id == VmapsNew) out.U8(map.polymap ? 1 : 0);
        out.U8(map.type).U32(count);
        // Only type 0 writes coordinates. For other types only the count is written, so uvs serves
        // only to set that count.
        if (map.type == 0) {
          for (const auto& uv : map.uvs) out.F32(uv[0]).F32(uv[1]);
        }
        if (id == VmapsNew) {
          // After the entries, the new layout adds count x 4 zero bytes for type 0 or count x 8
          // for other types, plus another count x 4 for a polymap. For example, a type 0 polymap
          // of 24 uvs adds 96 + 96 zero bytes.
          out.Zeros(size_t{count} * (map.type == 0 ? 4 : 8));
          if (map.polymap) out.Zeros(size_t{count} * 4);
        }
      }
      break;
    default:
      break;
  }
  out.EndChunk();
}

void WriteSurfaces(ByteWriter& out, const std::vector<Surface>& surfaces, uint32_t id) {
  out.BeginChunk(id).U32(static_cast<uint32_t>(surfaces.size()));
  for (const Surface& s : surfaces) {
    out.TextZ(s.name).TextZ(s.shader);
    // 0x905 writes 9 zero bytes, then the texture and the fixed map name. The other ids write a
    // fixed path first, 0x907 adds "default" after it, and both end with the texture, "Texture"
    // and 12 zero bytes.
    if (id == 0x905) {
      out.Zeros(9).TextZ(s.texture).TextZ("Texture");
    } else {
      out.TextZ("models\\model");
      if (id == 0x907) out.TextZ("default");
      out.TextZ(s.texture).TextZ("Texture").Zeros(12);
    }
  }
  out.EndChunk();
}

ByteWriter ObjectFile(const std::vector<MeshGroup>& groups, const std::vector<Surface>* surfaces, uint32_t surfacesId) {
  ByteWriter out;
  out.BeginChunk(0x7777);
  out.BeginChunk(0x900).U16(0x10).EndChunk();  // a version chunk the reader skips
  out.BeginChunk(0x910);
  for (size_t g = 0; g < groups.size(); ++g) {
    // Group children take their ids from their position: 0, 1, 2, and so on.
    out.BeginChunk(static_cast<uint32_t>(g));
    for (uint32_t id : groups[g].order) WriteGroupChunk(out, groups[g], id);
    out.EndChunk();
  }
  out.EndChunk();
  // The surfaces chunk sits beside the meshes chunk, inside the 0x7777 chunk.
  if (surfaces) WriteSurfaces(out, *surfaces, surfacesId);
  out.EndChunk();
  return out;
}

MeshGroup Cube(const std::string& surface) {
  MeshGroup g;
  // Point i takes x from bit 0, y from bit 1 and z from bit 2. For example, point 6 is (0, 1, 1).
  for (int i = 0; i < 8; ++i) g.points.push_back({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
  // Each side as four corner points in winding order.
  const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  TexCoordMap map;
  const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int s = 0; s < 6; ++s) {
    // base is 4 x s, so side s owns vmrefs 4s to 4s + 3, and uvs at the same positions in the one
    // map. Vmref base + k points at map 0, entry base + k.
    uint32_t base = static_cast<uint32_t>(g.vmrefs.size());
    for (int k = 0; k < 4; ++k) {
      g.vmrefs.push_back({{0, base + k}});
      // u is shifted by the side number, so side s spans u from s to s + 1 and no two sides share
      // a coordinate.
      map.uvs.push_back({corners[k][0] + s, corners[k][1]});
    }
    auto corner = [&](int k) { return Corner{static_cast<uint32_t>(sides[s][k]), base + k}; };
    // Each quad is split into the triangles of corners (0, 1, 2) and (0, 2, 3), which keeps the
    // quad's winding.
    g.faces.push_back({corner(0), corner(1), corner(2)});
    g.faces.push_back({corner(0), corner(2), corner(3)});
  }
  g.maps.push_back(map);
  SurfaceFaceList list{surface, {}};
  // All faces, 0 to 11, go on the single surface.
  for (uint32_t f = 0; f < g.faces.size(); ++f) list.faces.push_back(f);
  g.surfaces.push_back(list);
  return g;
}

MeshGroup Grid(uint32_t columns, uint32_t rows, const std::string& surface) {
  MeshGroup g;
  TexCoordMap map;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      uint32_t at = r * columns + c;
      // Points are 0.5 apart in x and z, and y is ((c xor r) & 3) x 0.1. For example, c 1 and r 2
      // give 3 x 0.1.
      g.points.push_back({c * 0.5f, static_cast<float>((c ^ r) & 3) * 0.1f, r * 0.5f});
      // Vmref i points at map entry i, so point, vmref and uv numbering all agree.
      g.vmrefs.push_back({{0, at}});
      map.uvs.push_back({c / 8.0f, r / 8.0f});
    }
  }
  // Cells need a following row and column, so fewer than 2 rows or columns give no faces. Writing
  // r + 1 < rows also keeps rows 0 from wrapping.
  for (uint32_t r = 0; r + 1 < rows; ++r) {
    for (uint32_t c = 0; c + 1 < columns; ++c) {
      // Since the numberings agree, each corner uses the same value as point and as vmref. With 3
      // columns, cell (0, 0) uses at 0, right 1, below 3 and diagonal 4.
      uint32_t at = r * columns + c, right = at + 1, below = at + columns;
      g.faces.push_back({Corner{at, at}, Corner{below, below}, Corner{right, right}});
      g.faces.push_back({Corner{right, right}, Corner{below, below}, Corner{below + 1, below + 1}});
    }
  }
  g.maps.push_back(map);
  SurfaceFaceList list{surface, {}};
  for (uint32_t f = 0; f < g.faces.size(); ++f) list.faces.push_back(f);
  g.surfaces.push_back(list);
  return g;
}

}  // namespace object
