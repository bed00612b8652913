// The built converter run as a process on levels written here: its output
// byte for byte, its transcript line by line, and the output read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "Model.h"
#include "SpawnFixtures.h"

namespace {

// The transcript's opening lines. The missing-config line appears in every test that writes no
// Corvane.cfg into the run folder.
const std::string kBanner = "X-Ray spawn (2xxx+) parser-converter [201308xx]";
const std::string kNoConfig = "Can't open file: Corvane.cfg";
const std::string kWriteFailed = "ERR: cannot write the output file.";

// The id and size are padded to at least four hex digits, so chunk 1 of size 0x1000 prints "Id
// 0x0001, sz 0x1000 - ". The size is the record payload's size, without the chunk header.
std::string IdLine(uint32_t id, size_t size) {
  char line[64];
  std::snprintf(line, sizeof line, "Id 0x%04X, sz 0x%04X - ", id, static_cast<unsigned>(size));
  return line;
}

// The closing line gives the spawn file's whole size twice, in hex and in decimal; an empty file
// gives 0x00000000 (0).
std::string FullSizeLine(size_t size) {
  char line[64];
  std::snprintf(line, sizeof line, "Full size is 0x%08X (%u)", static_cast<unsigned>(size), static_cast<unsigned>(size));
  return line;
}

// Rotations default to zero, the placement that only moves.
Placement At(float px, float py, float pz, float rx = 0, float ry = 0, float rz = 0) {
  return Placement{{px, py, pz}, {rx, ry, rz}};
}

// Only the name, visual and placement are set. The other record fields keep SpawnObject's
// defaults, which the expected lines show as section physic_object, ver 128 and script_version 6.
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
  // Fits only an object at the origin with default fields and a one-child visual: the position
  // line is fixed and there is a single progress line.
  return {IdLine(id, RecordPayload(object).Size()) + "[physic_object], name [" + object.name + "]",
          "\tpos 0.00,0.00,0.00 rot 0.00,0.00,0.00 ; ver 128, script_version 6", "\tvisual [" + object.visual + "]",
          "\t\tparsing OGF ...", ProgressLine(ChildSize(mesh))};
}

void Append(std::vector<std::string>& lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

// Releases a loaded model with FreeModel and then deletes the Model object, so every ReadBack
// result is freed when it leaves scope.
struct ModelDeleter {
  void operator()(Model* model) const {
    FreeModel(model);
    delete model;
  }
};
using ModelPtr = std::unique_ptr<Model, ModelDeleter>;

// The tests assert the result is not null before using it.
ModelPtr ReadBack(const std::filesystem::path& path) { return ModelPtr(LoadModel(path.string().c_str())); }

// Every child came back as a mesh at its object's place, with its bounds placed.
void ExpectPlacedMeshes(const Model& model, const std::vector<PlacedMesh>& children) {
  // An ASSERT here returns only from this helper; the calling test goes on with its later checks.
  ASSERT_EQ(model.meshCount, children.size());
  for (size_t i = 0; i < children.size(); ++i) {
    const MeshPart& part = model.meshes[i];
    const VisualMesh& mesh = *children[i].mesh;
    // The tolerance grows with the expected point's size: a vertex at (100, 0, -50) may be off by
    // 1e-5 × 151, about 0.0015.
    auto near = [](Float3 got, Point3 want, const std::string& what) {
      const float tolerance = 1e-5f * (1 + std::fabs(want.x) + std::fabs(want.y) + std::fabs(want.z));
      EXPECT_NEAR(got.x, want.x, tolerance) << what;
      EXPECT_NEAR(got.y, want.y, tolerance) << what;
      EXPECT_NEAR(got.z, want.z, tolerance) << what;
    };
    // Checked first so the loop below never reads past part.vertices.
    ASSERT_EQ(part.vertexCount, mesh.positions.size()) << "mesh " << i;
    for (size_t v = 0; v < mesh.positions.size(); ++v)
      near(part.vertices[v].position, ReferenceTransform(children[i].placement, mesh.positions[v]),
           "mesh " + std::to_string(i) + " vertex " + std::to_string(v));
    EXPECT_EQ(part.indexCount, mesh.indices.size()) << "mesh " << i;
    // The placed header box must match ExpectBounds for the same placement.
    const PlacedBounds bounds = ExpectBounds(mesh, children[i].placement);
    near(part.boundsMin, bounds.boxMin, "mesh " + std::to_string(i) + " box minimum");
    near(part.boundsMax, bounds.boxMax, "mesh " + std::to_string(i) + " box maximum");
  }
}

// Every file under the folder, with its bytes.
std::map<std::string, std::vector<uint8_t>> FolderFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  // Keys are paths relative to the folder in forward-slash form. Folders map to a one-byte '/'
  // marker, so a folder and a file of the same name compare unequal and empty folders still count.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).generic_string();
    files[name] = entry.is_regular_file() ? ReadWholeFile(entry.path()) : std::vector<uint8_t>{'/'};
  }
  return files;
}

class DravikRun : public ::testing::Test {
 protected:
  // RunDravik runs the built converter with dir as its folder, so relative arguments such as
  // "level.spawn" name files written there. A nonzero fileSizeLimit is used to make writing fail.
  RunResult Run(const std::vector<std::string>& args, uint64_t fileSizeLimit = 0) {
    return RunDravik(dir.Path(), args, fileSizeLimit);
  }
  std::vector<uint8_t> Read(const std::string& name) const { return ReadWholeFile(dir.Path() / name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir.Path() / name); }

  // A fresh scratch folder for each test.
  ScratchDir dir;
};

// One run covering every record outcome: skipped by section, bad visual, visual not found,
// single-child visuals at each of the three search paths, and a hierarchy visual that gives three
// children.
TEST_F(DravikRun, ConvertsALevel) {
  const VisualMesh barrel = TriangleMesh(1.0f, 1);
  const VisualMesh tree = TriangleMesh(2.0f, 2);
  VisualMesh lamp = TriangleMesh(0.5f, 0x112);
  lamp.texture = "lights\\lamp";
  const VisualMesh partA = TriangleMesh(3.0f, 3), partB = TriangleMesh(4.0f, 4), partC = TriangleMesh(5.0f, 0x12071980);
  // One visual under meshes, one under the default level l01, one bare in the run folder, and one
  // hierarchy of three parts.
  dir.Write("gamedata/meshes/props/barrel.ogf", VisualChunks(barrel));
  dir.Write("gamedata/levels/l01/tree.ogf", VisualChunks(tree));
  dir.Write("lamp.ogf", VisualChunks(lamp));
  dir.Write("gamedata/meshes/big.ogf", HierarchyVisual({partA, partB, partC}));
  // An existing output must be replaced by the new one.
  dir.Write("out.ogf", "an older output");

  const Placement first = At(10, 20, 30), turned = At(-1.5f, 0.25f, 7, 0.3f, -1.2f, 2.5f);
  // treeAt turns about y by just under pi/2, which the position line prints as 1.57.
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
  // Sections changed after building the list, so records 0 and 9 are skipped by their section
  // words.
  objects[0].section = "m_crow_big";
  // The lamp's non-default ver and script_version must show up in its position line.
  objects[7].ver = 3;
  objects[7].scriptVersion = 9;
  objects[9].section = "zone_mine";
  const ByteWriter spawn = SpawnFile(objects);
  dir.Write("level.spawn", spawn);

  const RunResult run = Run({"level.spawn", "out.ogf"});
  EXPECT_EQ(run.exitCode, 0);

  // Each record's id line carries its chunk index and its payload size.
  auto id = [&](uint32_t i) { return IdLine(i, RecordPayload(objects[i]).Size()); };
  const std::string origin = "\tpos 0.00,0.00,0.00 rot 0.00,0.00,0.00 ; ver 128, script_version 6";
  // Skipped records print only their id line. A visual that is not found prints OGF NOT found and
  // adds no child. The hierarchy gives one progress line per part.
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
  // The console output must end with a newline after the last line.
  EXPECT_EQ(run.console.back(), '\n');

  // Output children in record order. Skipped, bad and missing objects add none, and all three
  // parts of big share its placement.
  const std::vector<PlacedMesh> children = {{&barrel, first}, {&barrel, turned}, {&tree, treeAt}, {&lamp, At(0, 0, 0)},
                                            {&partA, bigAt},  {&partB, bigAt},   {&partC, bigAt}};
  EXPECT_EQ(CompareOutput(Read("out.ogf"), ExpectOutput(children)), "");
  // A successful run leaves no staging file behind.
  EXPECT_FALSE(Exists("out.ogf.tmp"));

  const ModelPtr model = ReadBack(dir.Path() / "out.ogf");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->kind, OgfLongHeader);
  ExpectPlacedMeshes(*model, children);
}

// A visual with a vertex on each corner of its header box and more on its
// faces, the box's middle as its centre unless given, and the radius reaching
// its farthest corner.
VisualMesh BoxedMesh(Point3 lo, Point3 hi, std::optional<Point3> centre = std::nullopt) {
  VisualMesh mesh;
  mesh.format = 0x112;
  mesh.boxMin = lo;
  mesh.boxMax = hi;
  const Point3 mid{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
  mesh.centre = centre.value_or(mid);
  for (int corner = 0; corner < 8; ++corner)
    mesh.positions.push_back({corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z});
  mesh.positions.push_back({mid.x, hi.y, mid.z});
  mesh.positions.push_back({lo.x, mid.y, (lo.z + 3 * hi.z) / 4});
  mesh.positions.push_back({(3 * lo.x + hi.x) / 4, lo.y, hi.z});
  mesh.positions.push_back({hi.x, (lo.y + 3 * hi.y) / 4, lo.z});
  for (uint16_t i = 0; i < mesh.positions.size(); ++i) mesh.indices.push_back(i);
  mesh.radius = 0.5f * std::sqrt((hi.x - lo.x) * (hi.x - lo.x) + (hi.y - lo.y) * (hi.y - lo.y) +
                                 (hi.z - lo.z) * (hi.z - lo.z));
  return mesh;
}

// Placed header bounds must still contain every vertex after any rotation, including a building
// whose origin lies at a corner of its box rather than at its middle.
TEST_F(DravikRun, HeaderBoundsHoldTheGeometryOfTurnedVisuals) {
  // Its origin at a corner of the lot, as a building's often is.
  const VisualMesh building = BoxedMesh({20, 0, -3}, {26, 9, 5});
  // Its centre at its origin: when not turned, its header is what a box moved by the position gives.
  const VisualMesh crate = BoxedMesh({-1.5f, -0.5f, -1}, {1.5f, 2.5f, 1}, Point3{0, 0, 0});
  dir.Write("gamedata/meshes/building.ogf", VisualChunks(building));
  dir.Write("gamedata/meshes/crate.ogf", VisualChunks(crate));
  const struct {
    const char* what;
    const VisualMesh* mesh;
    Placement placement;
  } cases[] = {
      {"crate not turned, at -0 and sums that round", &crate, At(-0.0f, 1000.1f, 0.3f)},
      {"building not turned", &building, At(-0.0f, 1000.1f, 0.3f)},
      {"about x by 0.3", &building, At(5, 1, -7, 0.3f, 0, 0)},
      {"about x by -1.2", &building, At(5, 1, -7, -1.2f, 0, 0)},
      {"about x by 2.5", &building, At(5, 1, -7, 2.5f, 0, 0)},
      {"about y by 0.3", &building, At(-60, 2, 40, 0, 0.3f, 0)},
      {"about y by -1.2", &building, At(-60, 2, 40, 0, -1.2f, 0)},
      {"about y by 2.5", &building, At(-60, 2, 40, 0, 2.5f, 0)},
      {"about z by 0.3", &building, At(0.5f, -3, 250, 0, 0, 0.3f)},
      {"about z by -1.2", &building, At(0.5f, -3, 250, 0, 0, -1.2f)},
      {"about z by 2.5", &building, At(0.5f, -3, 250, 0, 0, 2.5f)},
      {"about all three", &building, At(-40, 3, 12, 0.3f, -1.2f, 2.5f)},
      {"crate about all three", &crate, At(7, 0, 7, 0.3f, -1.2f, 2.5f)},
  };
  std::vector<SpawnObject> objects;
  std::vector<PlacedMesh> children;
  for (const auto& c : cases) {
    // The visual name follows the mesh pointer, so each case uses its own file.
    objects.push_back(Object(c.what, c.mesh == &crate ? "crate" : "building", c.placement));
    children.push_back({c.mesh, c.placement});
  }
  dir.Write("level.spawn", SpawnFile(objects));
  const RunResult run = Run({"level.spawn", "out.ogf"});
  ASSERT_EQ(run.exitCode, 0) << run.console;
  // Byte for byte, the unturned ones exactly.
  EXPECT_EQ(CompareOutput(Read("out.ogf"), ExpectOutput(children)), "");

  // As the viewer sees them: every vertex inside its mesh's box, and inside
  // the sphere around the box's middle that culling tests.
  const ModelPtr model = ReadBack(dir.Path() / "out.ogf");
  ASSERT_NE(model, nullptr);
  // One mesh per case, in case order, since no case is skipped.
  ASSERT_EQ(model->meshCount, std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const MeshPart& part = model->meshes[i];
    const Float3 lo = part.boundsMin, hi = part.boundsMax, c = part.sphereCentre;
    // The slack scales with the sphere's size and distance from the origin. The distance itself is
    // worked in double, so the check adds no float rounding of its own.
    const float slack = 2e-6f * (part.sphereRadius + std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z));
    // The radius must come through unchanged: placing a visual moves its sphere but does not grow
    // it.
    EXPECT_EQ(part.sphereRadius, cases[i].mesh->radius);
    for (uint32_t v = 0; v < part.vertexCount; ++v) {
      const Float3 p = part.vertices[v].position;
      EXPECT_TRUE(lo.x <= p.x && p.x <= hi.x && lo.y <= p.y && p.y <= hi.y && lo.z <= p.z && p.z <= hi.z)
          << "vertex " << v << " at " << p.x << "," << p.y << "," << p.z << " outside " << lo.x << "," << lo.y << ","
          << lo.z << " .. " << hi.x << "," << hi.y << "," << hi.z;
      const double d = std::hypot(double(p.x) - c.x, double(p.y) - c.y, double(p.z) - c.z);
      EXPECT_LE(d, part.sphereRadius + slack) << "vertex " << v;
    }
  }
}

// An empty spawn file has no records: the output is just the 60-byte start, and the loader reads
// it as a model with no meshes.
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

// Only the config text up to its first NUL (or the file's end) is the prefix, and the level
// defaults to l01. With the config present, the missing-config line is absent.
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
    // The output is the 60-byte start plus, when the visual is found, one child: an 8-byte chunk
    // header and its payload.
    EXPECT_EQ(ReadWholeFile(dir.Path() / "out.ogf").size(), kOutputStartSize + (c.found ? 8 + ChildSize(mesh) : 0));
  }
}

// Every refusal exits with 1 and leaves the folder exactly as it was, including an unrelated
// out.ogf.tmp. Argument errors are reported before the config is read, so they print no
// missing-config line.
TEST(DravikRefuses, ArgumentsAndFilesItCannotUse) {
  const std::string longName(300, 'x');
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string last;
    bool readsConfig;
    std::string folder;         // made before the run
    bool readOnlyFolder = false;  // and left without the right to write in it
  } cases[] = {
      {"no arguments", {}, "usage: Dravik < game.spawn > < output.ogf > [ level_name ]", false, ""},
      {"one argument", {"level.spawn"}, "usage: Dravik < game.spawn > < output.ogf > [ level_name ]", false, ""},
      {"missing spawn file", {"missing.spawn", "out.ogf"}, "ERR: cannot open for read.", true, ""},
      {"overlong spawn path", {longName, "out.ogf"}, "ERR: cannot open for read.", true, ""},
      {"output folder missing", {"level.spawn", "nofolder\\out.ogf"}, "ERR: cannot open for write.", true, ""},
      {"overlong output path", {"level.spawn", longName}, "ERR: cannot open for write.", true, ""},
      {"a folder has the output's name", {"level.spawn", "out.ogf"}, "ERR: cannot open for write.", true, "out.ogf"},
      {"output named as a folder", {"level.spawn", "out\\"}, "ERR: cannot open for write.", true, ""},
#ifndef _WIN32
      // Windows lets anyone make files in a folder marked read-only.
      {"no right to write in the folder", {"level.spawn", "locked\\out.ogf"}, "ERR: cannot open for write.", true,
       "locked", true},
#endif
      {"output is the spawn file", {"level.spawn", "level.spawn"}, "ERR: the output file is the spawn file.", true, ""},
      {"the same file spelt otherwise", {"level.spawn", ".\\level.spawn"}, "ERR: the output file is the spawn file.",
       true, ""},
  };
  const ByteWriter spawn = SpawnFile({Object("thing", "v")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("level.spawn", spawn);
    // A file of the person's own under the name the output was once staged as.
    dir.Write("out.ogf.tmp", "someone's notes");
    if (!c.folder.empty()) dir.Write(c.folder + "/keep.txt", "kept");
    // The run folder and the spawn file are left readable to others, and the locked folder loses
    // every write bit. The same flag is passed on to RunDravik.
    if (c.readOnlyFolder) {
      namespace fs = std::filesystem;
      fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
      fs::permissions(dir.Path() / "level.spawn", fs::perms::others_read, fs::perm_options::add);
      fs::permissions(dir.Path() / c.folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    }
    const auto before = FolderFiles(dir.Path());
    const RunResult run = RunDravik(dir.Path(), c.args, 0, c.readOnlyFolder);
    EXPECT_EQ(run.exitCode, 1);
    std::vector<std::string> expected = {kBanner};
    if (c.readsConfig) expected.push_back(kNoConfig);
    expected.push_back(c.last);
    EXPECT_EQ(run.Lines(), expected);
    // Equal maps show that no file or folder was made, changed or removed.
    EXPECT_EQ(FolderFiles(dir.Path()), before);
  }
}

// Names the converter might stage under are taken beforehand. The run must still write out.ogf and
// leave the taken names as they were, even when the spawn file itself carries such a name.
TEST(DravikOutput, FilesNamedLikeTheStagingFileAreLeftAlone) {
  const VisualMesh barrel = TriangleMesh();
  const ByteWriter spawn = SpawnFile({Object("one", "props\\barrel")});
  const struct {
    const char* what;
    std::string spawnName;
    std::vector<std::string> taken;  // names beside the output, with their own contents
  } cases[] = {
      {"an unrelated file", "level.spawn", {"out.ogf.tmp"}},
      {"several of them, one a folder", "level.spawn", {"out.ogf.tmp", "out.ogf.1.tmp/keep.txt", "out.ogf.2.tmp"}},
      {"the spawn file itself", "out.ogf.tmp", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("gamedata/meshes/props/barrel.ogf", VisualChunks(barrel));
    dir.Write(c.spawnName, spawn);
    for (const std::string& name : c.taken) dir.Write(name, "someone's " + name);
    auto expectedFiles = FolderFiles(dir.Path());
    const RunResult run = RunDravik(dir.Path(), {c.spawnName, "out.ogf"});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.Lines().empty());
    EXPECT_EQ(run.Lines().back(), FullSizeLine(spawn.Size()));
    const ExpectedOutput output = ExpectOutput({{&barrel, At(0, 0, 0)}});
    EXPECT_EQ(CompareOutput(ReadWholeFile(dir.Path() / "out.ogf"), output), "");
    expectedFiles["out.ogf"] = output.bytes;
    // Only out.ogf is new in the folder after the run.
    EXPECT_EQ(FolderFiles(dir.Path()), expectedFiles);
  }
}

#ifndef _WIN32
TEST(DravikRefuses, ExistingSpawnFileBehindAnOverlongPath) {
  ScratchDir dir;
  const std::string folder(200, 'd');
  // 200 + 1 + 59 = 260 characters. The file exists, yet the run refuses to read it.
  const std::string name = folder + "\\" + std::string(59, 's');  // 260 characters
  dir.Write(folder + "/" + std::string(59, 's'), SpawnFile({Object("thing", "v")}));
  const RunResult run = RunDravik(dir.Path(), {name, "out.ogf"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.Lines(), (std::vector<std::string>{kBanner, kNoConfig, "ERR: cannot open for read."}));
}
#endif

// Each case puts one damaged chunk between two good records. The damage is reported under chunk id
// 1, and the walk goes on unless the chunk layout itself is broken.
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
    // Chunk ids 0, 1 and 2 number the records as the id lines print them.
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

// A 4-byte header rejects the whole visual once with one note. A child without indices is dropped
// with a note each time its visual is used. The two good barrels still follow each other with no
// gap.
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

// A folder under meshes named like the visual is not taken as the file; the search goes on to
// levels/l01.
TEST_F(DravikRun, AFolderNamedLikeTheVisualIsPassedOver) {
  const VisualMesh tree = TriangleMesh(2.0f);
  dir.Write("gamedata/meshes/tree.ogf/notes.txt", "a folder, not a visual");
  dir.Write("gamedata/levels/l01/tree.ogf", VisualChunks(tree));
  dir.Write("level.spawn", SpawnFile({Object("tree", "tree")}));
  const RunResult run = Run({"level.spawn", "out.ogf"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(CompareOutput(Read("out.ogf"), ExpectOutput({{&tree, At(0, 0, 0)}})), "");
}

#ifndef _WIN32
// Extra vertices make the output outgrow the 64 KiB file size limit given to the run. Writing then
// fails with exit code 1, the old output stays as it was, and no staging file is left.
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
