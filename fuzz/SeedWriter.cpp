// Writes the fuzzing seeds: small files of every model kind from the fixture
// writers. Usage: fuzz_seeds FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "ChunkedMeshWriter.h"
#include "EditorObjectWriter.h"
#include "OgfWriter.h"
#include "RawMeshWriters.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::vector<std::pair<std::string, ByteWriter>> seeds;

  ogf::Visual visual = ogf::Grid(3, 3);
  seeds.emplace_back("ogf-long", ogf::SingleVisual(ogf::HeaderKind::Long, visual));
  seeds.emplace_back("ogf-short", ogf::Hierarchy(ogf::HeaderKind::Short, {}, {visual, visual}));

  chunked::Mesh mesh;
  mesh.vertices = {{{0, 0, 0}, 0, 0}, {{1, 0, 0}, 1, 0}, {{0, 0, 1}, 0, 1}};
  mesh.indices = {0, 1, 2};
  seeds.emplace_back("chunked-children", chunked::ChildrenFile({mesh, chunked::PackedGrid(3, 2)}));
  std::string list = "dynamic\\input,dynamic\\other";
  seeds.emplace_back("chunked-list", chunked::SingleChunksFile({mesh}, &list));

  std::vector<object::Surface> surfaces = {{"cube", "default", "wood"}, {"grid", "water", "terrain"}};
  seeds.emplace_back("object-907", object::ObjectFile({object::Cube(), object::Grid(3, 3)}, &surfaces));
  object::MeshGroup old = object::Cube();
  old.order = {object::Points, object::Faces, object::Vmrefs, object::SurfaceFaces, object::VmapsOld};
  seeds.emplace_back("object-905", object::ObjectFile({old}, &surfaces, 0x905));

  std::vector<rawmesh::Vertex> raw = {{{1, 2, 3}, {0, 1, 0}, 0, 0}, {{4, 5, 6}, {0, 1, 0}, 1, 0},
                                      {{7, 8, 9}, {0, 1, 0}, 0, 1}};
  seeds.emplace_back("raw", rawmesh::RawMesh(0x101, raw, {{0, 1, 2}}, rawmesh::Bytes(std::string("\0t.dds\0", 7))));
  seeds.emplace_back("dds", rawmesh::DdsPicture(64, 32));
  rawmesh::DsMesh ds = rawmesh::DsTriangle();
  seeds.emplace_back("ds-older", rawmesh::DsFile(false, {ds, ds}, 2));
  seeds.emplace_back("ds-06", rawmesh::DsFile(true, {ds, ds}, 0));

  for (const auto& [name, bytes] : seeds) {
    std::string path = std::string(argv[1]) + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(bytes.Data().data(), 1, bytes.Size(), out) != bytes.Size()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::fclose(out);
  }
  return 0;
}
