/*
 * Builds one small named file per fixture writer and layout: two mesh-file header kinds, two
 * chunked layouts, two object versions, a raw mesh, a picture header and both record layouts. They
 * are returned in a fixed order.
 */
#include "SampleModels.h"

#include "ChunkedMeshWriter.h"
#include "EditorObjectWriter.h"
#include "OgfWriter.h"
#include "RawMeshWriters.h"

std::vector<std::pair<std::string, ByteWriter>> SampleModels() {
  std::vector<std::pair<std::string, ByteWriter>> samples;

  ogf::Visual visual = ogf::Grid(3, 3);
  samples.emplace_back("ogf-long", ogf::SingleVisual(ogf::HeaderKind::Long, visual));
  samples.emplace_back("ogf-short", ogf::Hierarchy(ogf::HeaderKind::Short, {}, {visual, visual}));

  chunked::Mesh mesh;
  mesh.vertices = {{{0, 0, 0}, 0, 0}, {{1, 0, 0}, 1, 0}, {{0, 0, 1}, 0, 1}};
  mesh.indices = {0, 1, 2};
  samples.emplace_back("chunked-children", chunked::ChildrenFile({mesh, chunked::PackedGrid(3, 2)}));
  std::string list = "dynamic\\input,dynamic\\other";
  samples.emplace_back("chunked-list", chunked::SingleChunksFile({mesh}, &list));

  std::vector<object::Surface> surfaces = {{"cube", "default", "wood"}, {"grid", "water", "terrain"}};
  samples.emplace_back("object-907", object::ObjectFile({object::Cube(), object::Grid(3, 3)}, &surfaces));
  object::MeshGroup old = object::Cube();
  // The older object version gets its own section order, ending with VmapsOld.
  old.order = {object::Points, object::Faces, object::Vmrefs, object::SurfaceFaces, object::VmapsOld};
  samples.emplace_back("object-905", object::ObjectFile({old}, &surfaces, 0x905));

  std::vector<rawmesh::Vertex> raw = {{{1, 2, 3}, {0, 1, 0}, 0, 0}, {{4, 5, 6}, {0, 1, 0}, 1, 0},
                                      {{7, 8, 9}, {0, 1, 0}, 0, 1}};
  // The explicit length of 7 keeps both NUL bytes around the name as trailing data.
  samples.emplace_back("raw", rawmesh::RawMesh(0x101, raw, {{0, 1, 2}}, rawmesh::Bytes(std::string("\0t.dds\0", 7))));
  samples.emplace_back("dds", rawmesh::DdsPicture(64, 32));
  rawmesh::DsMesh ds = rawmesh::DsTriangle();
  samples.emplace_back("ds-older", rawmesh::DsFile(false, {ds, ds}, 2));
  // Two records are written while the count byte says 0, because DsFile writes the count as given.
  samples.emplace_back("ds-06", rawmesh::DsFile(true, {ds, ds}, 0));
  return samples;
}
