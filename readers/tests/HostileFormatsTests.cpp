// Cut and damaged files of the chunked mesh, editor object, raw mesh, DDS
// picture and "DS" mesh kinds: never a read past the end, and whatever loads
// is safe to draw.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ByteCursor.h"
#include "ChunkedMeshWriter.h"
#include "EditorObjectWriter.h"
#include "ModelChecks.h"
#include "RawMeshWriters.h"

namespace {

struct Fixture {
  const char* name;
  std::vector<uint8_t> bytes;
};

std::vector<Fixture> Fixtures() {
  chunked::Mesh packed = chunked::PackedGrid(3, 3);
  chunked::Mesh full;
  full.vertices = {{{0, 0, 0}, 0, 0}, {{1, 0, 0}, 1, 0}, {{0, 0, 1}, 0, 1}};
  full.indices = {0, 1, 2};
  std::vector<object::Surface> surfaces = {{"cube", "default", "wood"}};
  rawmesh::DsMesh ds = rawmesh::DsTriangle();
  std::vector<rawmesh::Vertex> raw = {{{1, 2, 3}, {0, 1, 0}, 0, 0}, {{4, 5, 6}, {0, 1, 0}, 1, 0},
                                      {{7, 8, 9}, {0, 1, 0}, 0, 1}};
  return {
      {"chunked children", chunked::ChildrenFile({full, packed}).Data()},
      {"chunked single chunks", chunked::SingleChunksFile({packed, full}).Data()},
      {"editor object", object::ObjectFile({object::Cube(), object::Cube()}, &surfaces).Data()},
      {"editor object 0x905", object::ObjectFile({object::Cube()}, &surfaces, 0x905).Data()},
      {"raw mesh", rawmesh::RawMesh(0x102, raw, {{0, 1, 2}}, rawmesh::Bytes(std::string("\0a.dds", 6))).Data()},
      {"dds picture", rawmesh::DdsPicture(64, 32).Data()},
      {"ds older", rawmesh::DsFile(false, {ds, ds}, 2).Data()},
      {"ds 0.6", rawmesh::DsFile(true, {ds, ds}, 0).Data()},
  };
}

TEST(HostileFormats, CutAnywhere) {
  ScratchDir dir;
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    std::string path = dir.Write("whole.bin", f.bytes).string();
    ModelPtr whole(LoadModel(path.c_str()));
    ASSERT_TRUE(whole);
    ASSERT_GT(whole->meshCount, 0u);
    // Shortened in place, one byte at a time.
    for (size_t length = f.bytes.size() - 1; length >= 8; --length) {
      SCOPED_TRACE(length);
      std::filesystem::resize_file(path, length);
      ModelPtr model(LoadModel(path.c_str()));
      if (model) {
        ExpectDrawable(*model);
        EXPECT_LE(model->meshCount, whole->meshCount);
      }
    }
  }
}

TEST(HostileFormats, OversizedCountsAndSizes) {
  // Every u32 of each fixture in turn set to a huge value: sizes and counts
  // that run far past the end must be refused, not trusted.
  ScratchDir dir;
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    std::string path = dir.Write("big.bin", f.bytes).string();
    for (size_t at = 4; at + 4 <= f.bytes.size(); at += 4) {
      SCOPED_TRACE(at);
      for (uint32_t value : {0xFFFFFFFFu, 0x7FFFFFF0u, ByteCursor::LoadU32(f.bytes.data() + at)}) {
        // Patched in place; the last value puts the original back.
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(at));
        for (int i = 0; i < 4; ++i) file.put(static_cast<char>(value >> (8 * i)));
        file.close();
        ModelPtr model(LoadModel(path.c_str()));
        if (model) ExpectDrawable(*model);
      }
    }
  }
}

#ifdef TARVEX_FUZZ_REGRESSIONS
// Inputs that once made the fuzzer fail.
TEST(HostileFormats, FuzzRegressions) {
  std::filesystem::path folder = TARVEX_FUZZ_REGRESSIONS;
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    // Loaded as the fuzzer loads its inputs: from a "dynamic" folder, so that
    // name lists resolve beside it.
    ScratchDir dir;
    dir.Write("dynamic/input.mesh", ReadWholeFile(entry.path()));
    std::string path = dir.Path().string() + "/dynamic\\input.mesh";
    ModelPtr model(LoadModel(path.c_str()));
    if (model) ExpectDrawable(*model);
  }
}
#endif

}  // namespace
