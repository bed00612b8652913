// The built converter run as a process on levels written here: its output
// byte for byte, its transcript line by line, and the output read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "Model.h"
#include "SpawnFixtures.h"

namespace {

const std::string kBanner = "X-Ray spawn (2xxx+) parser-converter [201308xx]";
const std::string kNoConfig = "Can't open file: Corvane.cfg";
const std::string kWriteFailed = "ERR: cannot write the output file.";

std::string IdLine(uint32_t id, size_t size) {
  char line[64];
  std::snprintf(line, sizeof line, "Id 0x%04X, sz 0x%04X - ", id, static_cast<unsigned>(size));
  return line;
}

std::string FullSizeLine(size_t size) {
  char line[64];
  std::snprintf(line, sizeof line, "Full size is 0x%08X (%u)", static_cast<unsigned>(size), static_cast<unsigned>(size));
  return line;
}

Placement At(float px, float py, float pz, float rx = 0, float ry = 0, float rz = 0) {
  return Placement{{px, py, pz}, {rx, ry, rz}};
}

SpawnObject Object(const std::string& name, const std::string& visual, Placement placement = At(0, 0, 0)) {
  SpawnObject object;
  object.name = name;
  object.visual = visual;
  std::copy(placement.position, placement.position + 3, object.position);
  std::copy(placement.rotation, placement.rotation + 3, object.rotation);
  return object;
}

// The lines of a converted object at the origin whose visual has one child.
std::vector<std::string> ConvertedLines(uint32_t id, const SpawnObject& object, const VisualMesh& mesh) {
  return {IdLine(id, RecordPayload(object).Size()) + "[physic_object], name [" + object.name + "]",
          "\tpos 0.00,0.00,0.00 rot 0.00,0.00,0.00 ; ver 128, script_version 6", "\tvisual [" + object.visual + "]",
          "\t\tparsing OGF ...", ProgressLine(ChildSize(mesh))};
}

void Append(std::vector<std::string>& lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

struct ModelDeleter {
  void operator()(Model* model) const {
    FreeModel(model);
    delete model;
  }
};
using ModelPtr = std::unique_ptr<Model, ModelDeleter>;

ModelPtr ReadBack(const std::filesystem::path& path) { return ModelPtr(LoadModel(path.string().c_str())); }

// Every child came back as a mesh at its object's place, with its box moved.
void ExpectPlacedMeshes(const Model& model, const std::vector<PlacedMesh>& children) {
  ASSERT_EQ(model.meshCount, children.size());
  for (size_t i = 0; i < children.size(); ++i) {
    const MeshPart& part = model.meshes[i];
    const VisualMesh& mesh = *children[i].mesh;
    const float* p = children[i].placement.position;
    ASSERT_EQ(part.vertexCount, mesh.positions.size()) << "mesh " << i;
    for (size_t v = 0; v < mesh.positions.size(); ++v) {
      const Point3 want = ReferenceTransform(children[i].placement, mesh.positions[v]);
      const Float3 got = part.vertices[v].position;
      const float tolerance = 1e-5f * (1 + std::fabs(want.x) + std::fabs(want.y) + std::fabs(want.z));
      EXPECT_NEAR(got.x, want.x, tolerance) << "mesh " << i << " vertex " << v;
      EXPECT_NEAR(got.y, want.y, tolerance) << "mesh " << i << " vertex " << v;
      EXPECT_NEAR(got.z, want.z, tolerance) << "mesh " << i << " vertex " << v;
    }
    EXPECT_EQ(part.indexCount, mesh.indices.size()) << "mesh " << i;
    EXPECT_EQ(part.boundsMin.x, mesh.boxMin.x + p[0]) << "mesh " << i;
    EXPECT_EQ(part.boundsMin.y, mesh.boxMin.y + p[1]) << "mesh " << i;
    EXPECT_EQ(part.boundsMin.z, mesh.boxMin.z + p[2]) << "mesh " << i;
    EXPECT_EQ(part.boundsMax.x, mesh.boxMax.x + p[0]) << "mesh " << i;
    EXPECT_EQ(part.boundsMax.y, mesh.boxMax.y + p[1]) << "mesh " << i;
    EXPECT_EQ(part.boundsMax.z, mesh.boxMax.z + p[2]) << "mesh " << i;
  }
}

class DravikRun : public ::testing::Test {
 protected:
  RunResult Run(const std::vector<std::string>& args, uint64_t fileSizeLimit = 0) {
    return RunDravik(dir.Path(), args, fileSizeLimit);
  }
  std::vector<uint8_t> Read(const std::string& name) const { return ReadWholeFile(dir.Path() / name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir.Path() / name); }

  ScratchDir dir;
};

TEST_F(DravikRun, ConvertsALevel) {
  const VisualMesh barrel = TriangleMesh(1.0f, 1);
  const VisualMesh tree = TriangleMesh(2.0f, 2);
  VisualMesh lamp = TriangleMesh(0.5f, 0x112);
  lamp.texture = "lights\\lamp";
  const VisualMesh partA = TriangleMesh(3.0f, 3), partB = TriangleMesh(4.0f, 4), partC = TriangleMesh(5.0f, 0x12071980);
  dir.Write("gamedata/meshes/props/barrel.ogf", VisualChunks(barrel));
  dir.Write("gamedata/levels/l01/tree.ogf", VisualChunks(tree));
  dir.Write("lamp.ogf", VisualChunks(lamp));
  dir.Write("gamedata/meshes/big.ogf", HierarchyVisual({partA, partB, partC}));
  dir.Write("out.ogf", "an older output");

  const Placement first = At(10, 20, 30), turned = At(-1.5f, 0.25f, 7, 0.3f, -1.2f, 2.5f);
  const Placement treeAt = At(100, 0, -50, 0, 1.5707964f, 0), bigAt = At(1, 2, 3, 0.1f, 0.2f, 0.3f);
  std::vector<SpawnObject> objects = {
      Object("crow", "props\\barrel"),
      Object("barrel_actor", "props\\barrel", first),  // "actor" in the name does not skip
      Object("light_omni_2", "props\\barrel"),
      Object("nothing", ""),
      Object("missing", "props\\nothing"),
      Object("turned", "props\\barrel", turned),
      Object("tree", "tree", treeAt),
      Object("lamp", "lamp"),
      Object("big", "big", bigAt),
      Object("mine", "props\\barrel"),
  };
  objects[0].section = "m_crow_big";
  objects[7].ver = 3;
  objects[7].scriptVersion = 9;
  objects[9].section = "zone_mine";
  const ByteWriter spawn = SpawnFile(objects);
  dir.Write("level.spawn", spawn);

  const RunResult run = Run({"level.spawn", "out.ogf"});
  EXPECT_EQ(run.exitCode, 0);

  auto id = [&](uint32_t i) { return IdLine(i, RecordPayload(objects[i]).Size()); };
  const std::string origin = "\tpos 0.00,0.00,0.00 rot 0.00,0.00,0.00 ; ver 128, script_version 6";
  const std::vector<std::string> expectedLines = {
      kBanner,
      kNoConfig,
      id(0) + "[m_crow_big] - skipped",
      id(1) + "[physic_object], name [barrel_actor]",
      "\tpos 10.00,20.00,30.00 rot 0.00,0.00,0.00 ; ver 128, script_version 6",
      "\tvisual [props\\barrel]",
      "\t\tparsing OGF ...",
      ProgressLine(ChildSize(barrel)),
      id(2) + "[physic_object], name [light_omni_2]",
      "\t!!! VISUAL BAD",
      id(3) + "[physic_object], name [nothing]",
      origin,
      "\t!!! VISUAL BAD",
      id(4) + "[physic_object], name [missing]",
      origin,
      "\tvisual [props\\nothing]",
      "\t\tOGF NOT found",
      id(5) + "[physic_object], name [turned]",
      "\tpos -1.50,0.25,7.00 rot 0.30,-1.20,2.50 ; ver 128, script_version 6",
      "\tvisual [props\\barrel]",
      "\t\tparsing OGF ...",
      ProgressLine(ChildSize(barrel)),
      id(6) + "[physic_object], name [tree]",
      "\tpos 100.00,0.00,-50.00 rot 0.00,1.57,0.00 ; ver 128, script_version 6",
      "\tvisual [tree]",
      "\t\tparsing OGF ...",
      ProgressLine(ChildSize(tree)),
      id(7) + "[physic_object], name [lamp]",
      "\tpos 0.00,0.00,0.00 rot 0.00,0.00,0.00 ; ver 3, script_version 9",
      "\tvisual [lamp]",
      "\t\tparsing OGF ...",
      ProgressLine(ChildSize(lamp)),
      id(8) + "[physic_object], name [big]",
      "\tpos 1.00,2.00,3.00 rot 0.10,0.20,0.30 ; ver 128, script_version 6",
      "\tvisual [big]",
      "\t\tparsing OGF ...",
      ProgressLine(ChildSize(partA)),
      ProgressLine(ChildSize(partB)),
      ProgressLine(ChildSize(partC)),
      id(9) + "[zone_mine] - skipped",
      FullSizeLine(spawn.Size()),
  };
  EXPECT_EQ(run.Lines(), expectedLines);
  EXPECT_EQ(run.console.back(), '\n');

  const std::vector<PlacedMesh> children = {{&barrel, first}, {&barrel, turned}, {&tree, treeAt}, {&lamp, At(0, 0, 0)},
                                            {&partA, bigAt},  {&partB, bigAt},   {&partC, bigAt}};
  EXPECT_EQ(CompareOutput(Read("out.ogf"), ExpectOutput(children)), "");
  EXPECT_FALSE(Exists("out.ogf.tmp"));

  const ModelPtr model = ReadBack(dir.Path() / "out.ogf");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->kind, OgfLongHeader);
  ExpectPlacedMeshes(*model, children);
}

TEST_F(DravikRun, EmptySpawnFileGivesTheBareStart) {
  dir.Write("empty.spawn", "");
  const RunResult run = Run({"empty.spawn", "out.ogf"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.Lines(), (std::vector<std::string>{kBanner, kNoConfig, "Full size is 0x00000000 (0)"}));
  EXPECT_EQ(Read("out.ogf"), ExpectOutput({}).bytes);
  const ModelPtr model = ReadBack(dir.Path() / "out.ogf");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->meshCount, 0u);
}

TEST(DravikConfiguration, FirstEntryOfCorvaneCfgAndTheLevelName) {
  const struct {
    const char* what;
    std::string config;
    std::vector<std::string> levelArgument;
    std::string visualAt;
    bool found;
  } cases[] = {
      {"first entry, level given", std::string("data\\gfx\\\0other\\", 16), {"l05"}, "data/levels/l05/v.ogf", true},
      {"level l01 by default", std::string("data\\gfx\\\0", 10), {}, "data/levels/l01/v.ogf", true},
      {"not another level", std::string("data\\gfx\\\0", 10), {}, "data/levels/l05/v.ogf", false},
      {"meshes before levels", "data\\gfx\\", {"l05"}, "data/meshes/v.ogf", true},
      {"a line break stays in the prefix", "data\\gfx\\\r\n", {}, "data/meshes/v.ogf", false},
      {"260 bytes without NUL: only the relative path fits", std::string(260, 'a'), {}, "v.ogf", true},
  };
  const VisualMesh mesh = TriangleMesh();
  const SpawnObject object = Object("thing", "v");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("Corvane.cfg", c.config);
    dir.Write(c.visualAt, VisualChunks(mesh));
    dir.Write("level.spawn", SpawnFile({object}));
    std::vector<std::string> args = {"level.spawn", "out.ogf"};
    args.insert(args.end(), c.levelArgument.begin(), c.levelArgument.end());
    const RunResult run = RunDravik(dir.Path(), args);
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> expected = {kBanner};
    if (c.found) {
      Append(expected, ConvertedLines(0, object, mesh));
    } else {
      Append(expected, {IdLine(0, RecordPayload(object).Size()) + "[physic_object], name [thing]",
                        "\tpos 0.00,0.00,0.00 rot 0.00,0.00,0.00 ; ver 128, script_version 6", "\tvisual [v]",
                        "\t\tOGF NOT found"});
    }
    expected.push_back(FullSizeLine(SpawnFile({object}).Size()));
    EXPECT_EQ(run.Lines(), expected);
    EXPECT_EQ(ReadWholeFile(dir.Path() / "out.ogf").size(), kOutputStartSize + (c.found ? 8 + ChildSize(mesh) : 0));
  }
}

TEST(DravikRefuses, ArgumentsAndFilesItCannotUse) {
  const std::string longName(300, 'x');
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string last;
    bool readsConfig;
  } cases[] = {
      {"no arguments", {}, "usage: Dravik < game.spawn > < output.ogf > [ level_name ]", false},
      {"one argument", {"level.spawn"}, "usage: Dravik < game.spawn > < output.ogf > [ level_name ]", false},
      {"missing spawn file", {"missing.spawn", "out.ogf"}, "ERR: cannot open for read.", true},
      {"overlong spawn path", {longName, "out.ogf"}, "ERR: cannot open for read.", true},
      {"output folder missing", {"level.spawn", "nofolder\\out.ogf"}, "ERR: cannot open for write.", true},
      {"overlong output path", {"level.spawn", longName}, "ERR: cannot open for write.", true},
      {"output is the spawn file", {"level.spawn", "level.spawn"}, "ERR: the output file is the spawn file.", true},
      {"the same file spelt otherwise", {"level.spawn", ".\\level.spawn"}, "ERR: the output file is the spawn file.", true},
      {"spawn file where the output is staged", {"out.ogf.tmp", "out.ogf"}, "ERR: the output file is the spawn file.",
       true},
  };
  const ByteWriter spawn = SpawnFile({Object("thing", "v")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("level.spawn", spawn);
    dir.Write("out.ogf.tmp", spawn);
    const RunResult run = RunDravik(dir.Path(), c.args);
    EXPECT_EQ(run.exitCode, 1);
    std::vector<std::string> expected = {kBanner};
    if (c.readsConfig) expected.push_back(kNoConfig);
    expected.push_back(c.last);
    EXPECT_EQ(run.Lines(), expected);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.ogf"));
    EXPECT_EQ(ReadWholeFile(dir.Path() / "level.spawn"), spawn.Data());
    EXPECT_EQ(ReadWholeFile(dir.Path() / "out.ogf.tmp"), spawn.Data());
  }
}

#ifndef _WIN32
TEST(DravikRefuses, ExistingSpawnFileBehindAnOverlongPath) {
  ScratchDir dir;
  const std::string folder(200, 'd');
  const std::string name = folder + "\\" + std::string(59, 's');  // 260 characters
  dir.Write(folder + "/" + std::string(59, 's'), SpawnFile({Object("thing", "v")}));
  const RunResult run = RunDravik(dir.Path(), {name, "out.ogf"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.Lines(), (std::vector<std::string>{kBanner, kNoConfig, "ERR: cannot open for read."}));
}
#endif

TEST_F(DravikRun, DamagedRecordsAreReportedAndTheRunGoesOn) {
  const VisualMesh barrel = TriangleMesh();
  dir.Write("gamedata/meshes/props/barrel.ogf", VisualChunks(barrel));
  const SpawnObject good = Object("good", "props\\barrel");
  const struct {
    const char* what;
    ByteWriter bytes;  // what follows the first good record
    bool endsTheWalk;
    std::vector<std::string> lines;
  } cases[] = {
      {"section name without NUL", ByteWriter().Chunk(1, ByteWriter().U16(1).Text("abc")), false,
       {IdLine(1, 5) + "!!! RECORD BAD: section name without NUL"}},
      {"payload of one byte", ByteWriter().Chunk(1, ByteWriter().U8(1)), false,
       {IdLine(1, 1) + "!!! RECORD BAD: section name without NUL"}},
      {"skip test before the name", ByteWriter().Chunk(1, ByteWriter().U16(1).TextZ("m_crow").Text("x")), false,
       {IdLine(1, 10) + "[m_crow] - skipped"}},
      {"name without NUL", ByteWriter().Chunk(1, ByteWriter().U16(1).TextZ("physic_object").Text("nam")), false,
       {IdLine(1, 19) + "[physic_object]", "\t!!! RECORD BAD: name without NUL"}},
      {"shorter than its fixed fields", ByteWriter().Chunk(1, ByteWriter().U16(1).TextZ("physic_object").TextZ("n").Zeros(39)),
       false, {IdLine(1, 57) + "[physic_object], name [n]", "\t!!! RECORD BAD: shorter than its fixed fields"}},
      {"chunk past the end of the file", ByteWriter().U32(1).U32(0x1000).Zeros(10), true,
       {IdLine(1, 0x1000) + "!!! CHUNK BAD: runs past the end of the file"}},
      {"chunk header cut off", ByteWriter().U32(1).U8(5), true,
       {"!!! CHUNK BAD: 5 bytes left, too few for a chunk header"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ByteWriter spawn;
    spawn.Chunk(0, RecordPayload(good)).Bytes(c.bytes.Data().data(), c.bytes.Size());
    if (!c.endsTheWalk) spawn.Chunk(2, RecordPayload(good));
    dir.Write("level.spawn", spawn);
    const RunResult run = Run({"level.spawn", "out.ogf"});
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> expected = {kBanner, kNoConfig};
    Append(expected, ConvertedLines(0, good, barrel));
    Append(expected, c.lines);
    if (!c.endsTheWalk) Append(expected, ConvertedLines(2, good, barrel));
    expected.push_back(FullSizeLine(spawn.Size()));
    EXPECT_EQ(run.Lines(), expected);
    std::vector<PlacedMesh> children = {{&barrel, At(0, 0, 0)}};
    if (!c.endsTheWalk) children.push_back({&barrel, At(0, 0, 0)});
    EXPECT_EQ(CompareOutput(Read("out.ogf"), ExpectOutput(children)), "");
  }
}

TEST_F(DravikRun, DamagedVisualsAddNothingAndChildrenStayConsecutive) {
  const VisualMesh barrel = TriangleMesh();
  ByteWriter shortHeader;
  shortHeader.Chunk(1, ByteWriter().U32(4)).Chunk(2, TexturePayload(barrel)).Chunk(3, VerticesPayload(barrel));
  shortHeader.Chunk(4, IndicesPayload(barrel));
  ByteWriter openChild;
  openChild.Chunk(1, HeaderPayload(barrel)).Chunk(2, TexturePayload(barrel)).Chunk(3, VerticesPayload(barrel));
  dir.Write("gamedata/meshes/short.ogf", shortHeader);
  dir.Write("gamedata/meshes/open.ogf", openChild);
  dir.Write("gamedata/meshes/props/barrel.ogf", VisualChunks(barrel));
  const std::vector<SpawnObject> objects = {Object("short", "short"), Object("open", "open"),
                                            Object("one", "props\\barrel", At(5, 0, 0)), Object("open2", "open"),
                                            Object("two", "props\\barrel", At(0, 5, 0))};
  const ByteWriter spawn = SpawnFile(objects);
  dir.Write("level.spawn", spawn);

  const RunResult run = Run({"level.spawn", "out.ogf"});
  EXPECT_EQ(run.exitCode, 0);
  std::vector<std::string> lines = run.Lines();
  auto count = [&](const std::string& line) { return std::count(lines.begin(), lines.end(), line); };
  EXPECT_EQ(count("\t\t!!! OGF BAD: header is not 44 bytes"), 1);
  EXPECT_EQ(count("\t\t!!! OGF child dropped: no indices chunk"), 2);
  EXPECT_EQ(count(ProgressLine(ChildSize(barrel))), 2);

  const std::vector<PlacedMesh> children = {{&barrel, At(5, 0, 0)}, {&barrel, At(0, 5, 0)}};
  EXPECT_EQ(CompareOutput(Read("out.ogf"), ExpectOutput(children)), "");
  const ModelPtr model = ReadBack(dir.Path() / "out.ogf");
  ASSERT_NE(model, nullptr);
  ExpectPlacedMeshes(*model, children);
}

TEST_F(DravikRun, AFolderNamedLikeTheVisualIsPassedOver) {
  const VisualMesh tree = TriangleMesh(2.0f);
  dir.Write("gamedata/meshes/tree.ogf/notes.txt", "a folder, not a visual");
  dir.Write("gamedata/levels/l01/tree.ogf", VisualChunks(tree));
  dir.Write("level.spawn", SpawnFile({Object("tree", "tree")}));
  const RunResult run = Run({"level.spawn", "out.ogf"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(CompareOutput(Read("out.ogf"), ExpectOutput({{&tree, At(0, 0, 0)}})), "");
}

TEST_F(DravikRun, FailedRenameKeepsWhatWasThere) {
  dir.Write("gamedata/meshes/props/barrel.ogf", VisualChunks(TriangleMesh()));
  dir.Write("level.spawn", SpawnFile({Object("one", "props\\barrel")}));
  dir.Write("out.ogf/keep.txt", "kept");  // a folder cannot be replaced by the output
  const RunResult run = Run({"level.spawn", "out.ogf"});
  EXPECT_EQ(run.exitCode, 1);
  ASSERT_FALSE(run.Lines().empty());
  EXPECT_EQ(run.Lines().back(), kWriteFailed);
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "out.ogf"));
  EXPECT_EQ(Read("out.ogf/keep.txt"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
  EXPECT_FALSE(Exists("out.ogf.tmp"));
}

#ifndef _WIN32
TEST_F(DravikRun, FailedWriteLeavesTheOldOutput) {
  VisualMesh big = TriangleMesh();
  for (int i = 0; i < 2000; ++i) big.positions.push_back({float(i), 0, 0});
  dir.Write("gamedata/meshes/big.ogf", VisualChunks(big));
  dir.Write("level.spawn", SpawnFile({Object("one", "big"), Object("two", "big")}));
  dir.Write("out.ogf", "old");
  const RunResult run = Run({"level.spawn", "out.ogf"}, 64 * 1024);
  EXPECT_EQ(run.exitCode, 1);
  ASSERT_FALSE(run.Lines().empty());
  EXPECT_EQ(run.Lines().back(), kWriteFailed);
  EXPECT_EQ(Read("out.ogf"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_FALSE(Exists("out.ogf.tmp"));
}
#endif

}  // namespace
