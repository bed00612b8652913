#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Model.h"
#include "Startup.h"
#include "TestFiles.h"

namespace {

// The roots list as entries, read the way the texture lookup walks it.
std::vector<std::string> RootEntries() {
  std::vector<std::string> entries;
  size_t at = 0;
  while (at < PathBufferSize && textureRoots[at] != '\0') {
    entries.emplace_back(textureRoots + at);
    at += entries.back().size() + 1;
  }
  return entries;
}

using Entries = std::vector<std::string>;

TEST(TextureRoots, ConfigurationFilesAndDefault) {
  struct Case {
    const char* what;
    std::string corvex;  // "-" means absent
    std::string corvane;
    Entries expected;
  };
  const std::string twoRoots("a\\\0b\\\0", 6);
  const Case cases[] = {
      {"no file gives the default root", "-", "-", {"gamedata\\textures\\"}},
      {"Corvex.cfg wins", "x\\", "y\\", {"x\\"}},
      {"Corvane.cfg when Corvex.cfg is missing", "-", "y\\", {"y\\"}},
      {"an empty Corvex.cfg means no roots, not the next file", "", "y\\", {}},
      {"line breaks stay in the entry", "gamedata\\textures\\\r\n", "-", {"gamedata\\textures\\\r\n"}},
      {"NUL-separated entries in order", twoRoots, "-", {"a\\", "b\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir(true);
    if (c.corvex != "-") dir.Write("Corvex.cfg", c.corvex);
    if (c.corvane != "-") dir.Write("Corvane.cfg", c.corvane);
    ReadTextureRoots();
    EXPECT_EQ(RootEntries(), c.expected);
  }
}

TEST(TextureRoots, LongFileEndsAt260BytesAndDropsEntriesPast255) {
  ScratchDir dir(true);
  // 250 characters, NUL, then an entry starting at 251 that runs past 260,
  // then one starting at 300 that is never read.
  std::string content(250, 'a');
  content += '\0';
  content += std::string(60, 'b');
  content += '\0';
  content += "late\\";
  dir.Write("Corvex.cfg", content);
  ReadTextureRoots();
  Entries entries = RootEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], std::string(250, 'a'));
  EXPECT_EQ(entries[1], std::string(9, 'b'));  // bytes 251..259
  EXPECT_EQ(TextureRoots[PathBufferSize], '\0');

  // An entry that would start at byte 256 is not reachable: the list ends there.
  std::string unreachable(255, 'c');
  unreachable += '\0';
  unreachable += "d\\";
  dir.Write("Corvex.cfg", unreachable);
  ReadTextureRoots();
  EXPECT_EQ(RootEntries(), Entries{std::string(255, 'c')});
}

TEST(Startup, CommandLineOutcomes) {
  ScratchDir dir(true);
  ByteWriter ogf;
  ogf.U32(1).U32(8).Zeros(8);  // header chunk of an unknown size: a model without meshes
  dir.Write("empty.ogf", ogf);
  dir.Write("my model.ogf", ogf);
  dir.Write("junk.bin", std::string("\x05\0\0\0\0\0\0\0", 8));
  struct Case {
    std::string commandLine;
    StartupOutcome expected;
    std::string path;  // modelPath after a load
  };
  std::string longPath;  // 259 characters that name empty.ogf: the most modelPath holds
  for (int i = 0; i < 125; ++i) longPath += "./";
  longPath += "empty.ogf";
  const Case cases[] = {
      {"", StartupOutcome::Usage, ""},
      {"missing.ogf", StartupOutcome::BadModel, ""},
      {"junk.bin", StartupOutcome::BadModel, ""},
      {std::string(260, 'x'), StartupOutcome::BadModel, ""},
      {"empty.ogf", StartupOutcome::Loaded, "empty.ogf"},
      {longPath, StartupOutcome::Loaded, longPath},
      // One surrounding pair of quotes is not part of the path.
      {"\"empty.ogf\"", StartupOutcome::Loaded, "empty.ogf"},
      {"\"my model.ogf\"", StartupOutcome::Loaded, "my model.ogf"},
      {"\"empty.ogf\"  \t", StartupOutcome::Loaded, "empty.ogf"},
      {"\"" + longPath + "\"", StartupOutcome::Loaded, longPath},
      {"\".//" + longPath.substr(2) + "\"", StartupOutcome::BadModel, ""},  // 260 inside the quotes: too long
      {"\"\"", StartupOutcome::BadModel, ""},
      {"\"\" ", StartupOutcome::BadModel, ""},
      // Any other quote stays in the path, and the file is not found.
      {"\"empty.ogf", StartupOutcome::BadModel, ""},
      {"empty.ogf\"", StartupOutcome::BadModel, ""},
      {"emp\"ty.ogf", StartupOutcome::BadModel, ""},
      {"\"emp\"ty.ogf\"", StartupOutcome::BadModel, ""},
      {"\"empty.ogf\" x", StartupOutcome::BadModel, ""},
      {"\"", StartupOutcome::BadModel, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine.substr(0, 40));
    EXPECT_EQ(PrepareStartup(c.commandLine.c_str()), c.expected);
    if (currentModel) {
      EXPECT_EQ(modelPath, c.path);
      FreeModel(currentModel);
      delete currentModel;
      currentModel = nullptr;
    }
  }
}

}  // namespace
