// The inputs that once made a fuzz target fail, replayed through the code that
// target runs (under the sanitizers in the checked build), and the packing of
// the converter target's inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "EffectFile.h"
#include "ImageFuzzInput.h"
#include "PackedLevel.h"
#include "TestFiles.h"

namespace {

// Every input kept for a target; none when it has no folder yet.
std::vector<std::filesystem::path> KeptInputs(const std::string& target) {
  std::vector<std::filesystem::path> inputs;
  const std::filesystem::path folder = std::filesystem::path(TARVEX_FUZZ_REGRESSIONS) / target;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file() && entry.path().extension() != ".md") inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

TEST(FuzzRegressions, ImageDecoders) {
  for (const auto& path : KeptInputs("image")) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    DecodeAsTextures(bytes.data(), bytes.size());
  }
}

TEST(FuzzRegressions, SpawnConverter) {
  ScratchDir dir;
  for (const auto& path : KeptInputs("spawn")) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    EXPECT_EQ(ConvertPackedLevel(bytes.data(), bytes.size(), dir.Path() / "level"), "");
  }
}

TEST(FuzzRegressions, EffectFileCheck) {
  for (const auto& path : KeptInputs("effect")) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    fx::EffectFileIsSound(bytes.data(), bytes.size());
  }
}

std::vector<uint8_t> Of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(PackedLevel, UnpacksWhatWasPackedAndDropsUnusableNames) {
  const PackedLevel level{Of("spawn\n##bytes"),
                          {{"gamedata\\meshes/a.ogf", Of("one\n")}, {"Corvane.cfg", Of("")}, {"b.ogf", Of("two")}}};
  const std::vector<uint8_t> packed = PackLevel(level);
  const PackedLevel back = UnpackLevel(packed.data(), packed.size());
  EXPECT_EQ(back.spawn, level.spawn);
  ASSERT_EQ(back.files.size(), 3u);
  EXPECT_EQ(back.files[0].name, "gamedata/meshes/a.ogf");
  EXPECT_EQ(back.files[0].bytes, Of("one\n"));
  EXPECT_EQ(back.files[1].bytes, Of(""));
  EXPECT_EQ(back.files[2].bytes, Of("two"));

  // Names that would leave the level's folder or take the converter's own files.
  for (const char* name : {"", "/etc/a.ogf", "a/../../b.ogf", "./a.ogf", "a//b.ogf", "c:x.ogf", "a\tb", "game.spawn",
                           "out.ogf", "out.ogf.tmp\\x", "a/"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = PackLevel({Of("s"), {{name, Of("x")}}});
    const PackedLevel unpacked = UnpackLevel(bytes.data(), bytes.size());
    EXPECT_EQ(unpacked.spawn, Of("s"));
    EXPECT_TRUE(unpacked.files.empty());
  }
}

}  // namespace
