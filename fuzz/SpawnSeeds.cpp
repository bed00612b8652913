// Writes the converter fuzzer's seeds: packed levels from the end-to-end test
// writers. Usage: spawn_fuzz_seeds FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "PackedLevel.h"
#include "SpawnFixtures.h"

namespace {

// Builds a spawn record from a name and a visual path. The three position and three rotation
// values are copied from the placement, and the default `{}` placement is used when none is given.
SpawnObject Object(const std::string& name, const std::string& visual, Placement at = {}) {
  SpawnObject object;
  object.name = name;
  object.visual = visual;
  for (int i = 0; i < 3; ++i) {
    object.position[i] = at.position[i];
    object.rotation[i] = at.rotation[i];
  }
  return object;
}

// Returns the writer's bytes as a vector, so a writer can sit directly inside the
// brace-initialised seed lists.
std::vector<uint8_t> Bytes(const ByteWriter& writer) { return writer.Data(); }

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the output folder, is accepted. Any other count prints usage and exits
  // with 2, which keeps it apart from the 1 returned on a write failure.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  // Each mesh has its own size and second argument. The barrel, tree and lamp meshes are reused
  // later as the sound visuals behind the damaged seeds.
  const VisualMesh barrel = TriangleMesh(1.0f, 1), tree = TriangleMesh(2.0f, 2), lamp = TriangleMesh(0.5f, 0x112);
  const VisualMesh partA = TriangleMesh(3.0f, 3), partB = TriangleMesh(4.0f, 4), partC = TriangleMesh(5.0f, 0x12071980);
  // Both the position and the rotation are non-zero, so objects given this placement differ from
  // default-placed ones on every axis.
  const Placement turned{{-1.5f, 0.25f, 7}, {0.3f, -1.2f, 2.5f}};
  std::vector<std::pair<std::string, PackedLevel>> seeds;

  // Every place a visual is looked for, a hierarchy, skipped and refused records.
  std::vector<SpawnObject> objects = {
      Object("crow", "props\\barrel"),         Object("barrel", "props\\barrel", turned),
      Object("light_omni_2", "props\\barrel"), Object("nothing", ""),
      Object("missing", "props\\nothing"),     Object("tree", "tree"),
      Object("lamp", "lamp"),                  Object("big", "big", turned),
  };
  // Only the first object gets a section name; every other record keeps the default.
  objects[0].section = "m_crow_big";
  seeds.push_back({"level",
                   {Bytes(SpawnFile(objects)),
                    {{"gamedata/meshes/props/barrel.ogf", Bytes(VisualChunks(barrel))},
                     {"gamedata/levels/l01/tree.ogf", Bytes(VisualChunks(tree))},
                     {"lamp.ogf", Bytes(VisualChunks(lamp))},
                     {"gamedata/meshes/big.ogf", Bytes(HierarchyVisual({partA, partB, partC}))}}}});

  // A game-data prefix from the configuration file.
  seeds.push_back({"config",
                   {Bytes(SpawnFile({Object("one", "v"), Object("two", "v", turned)})),
                    {{"Corvane.cfg", {'d', 'a', 't', 'a', '\\', 'g', 'f', 'x', '\\', 0}},
                     {"data/meshes/v.ogf", Bytes(VisualChunks(partB))}}}});

  // Visuals the writer must refuse or repair: a short header, a child left
  // open, an unknown vertex format, a child numbered out of turn.
  ByteWriter shortHeader, openChild, unknownFormat, outOfTurn;
  // Chunk 1 holds a lone U32 where the other visuals put HeaderPayload, while chunks 2 to 4 are
  // the barrel's full texture, vertex and index payloads.
  shortHeader.Chunk(1, ByteWriter().U32(4)).Chunk(2, TexturePayload(barrel)).Chunk(3, VerticesPayload(barrel));
  shortHeader.Chunk(4, IndicesPayload(barrel));
  // The same chunks 1 to 3 as a sound barrel visual, but no chunk 4 follows.
  openChild.Chunk(1, HeaderPayload(barrel)).Chunk(2, TexturePayload(barrel)).Chunk(3, VerticesPayload(barrel));
  VisualMesh odd = barrel;
  // Only the format field changes, so every other byte of this visual matches the barrel's.
  odd.format = 7;
  unknownFormat = VisualChunks(odd);
  // BeginChunk(9) opens a nested chunk whose children are numbered 0, 2 and then 1, and EndChunk
  // on the next line closes it; the children hold whole visuals and a texture payload.
  outOfTurn.Chunk(1, HeaderPayload(barrel)).BeginChunk(9).Chunk(0, VisualChunks(barrel));
  outOfTurn.Chunk(2, TexturePayload(tree)).Chunk(1, VisualChunks(tree)).EndChunk();
  seeds.push_back({"damaged-visuals",
                   {Bytes(SpawnFile({Object("a", "short"), Object("b", "open"), Object("c", "odd"),
                                     Object("d", "turn"), Object("e", "props\\barrel")})),
                    {{"gamedata/meshes/short.ogf", Bytes(shortHeader)},
                     {"gamedata/meshes/open.ogf", Bytes(openChild)},
                     {"gamedata/meshes/odd.ogf", Bytes(unknownFormat)},
                     {"gamedata/meshes/turn.ogf", Bytes(outOfTurn)},
                     {"gamedata/meshes/props/barrel.ogf", Bytes(VisualChunks(barrel))}}}});

  // A visual name behind a single marker at the record's end, found backwards,
  // and a record cut short.
  ByteWriter backward = RecordPayload(Object("back", ""));
  // The marker and the zero-terminated name go after the payload of a record that was built with
  // no visual of its own.
  backward.U32(0xFFFFFFFF).TextZ("v");
  ByteWriter spawn;
  // Chunk 1 is built by hand from a 16-bit 1, two zero-terminated strings and 39 zero bytes, and
  // nothing more.
  spawn.Chunk(0, backward).Chunk(1, ByteWriter().U16(1).TextZ("physic_object").TextZ("n").Zeros(39));
  // The record's trailing name resolves to v.ogf at the root, which holds the tree visual.
  seeds.push_back({"damaged-records", {Bytes(spawn), {{"v.ogf", Bytes(VisualChunks(tree))}}}});

  // Each seed becomes one file in the output folder, named by the first element of its pair.
  for (const auto& [name, level] : seeds) {
    // PackLevel folds the spawn bytes and the named files into one buffer, and that buffer is the
    // whole seed file.
    const std::vector<uint8_t> bytes = PackLevel(level);
    const std::string path = std::string(argv[1]) + "/" + name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // The first failure ends the chain and exits with 1: a failed open skips the write, and a
    // short write skips fclose. Checking fclose also catches errors that only show when buffered
    // data is flushed.
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
