/*
 * Tests the texture search over the NUL-separated roots list, texture size fitting, and the
 * derived bump, height and nmap names and their lookups. Each test fills the shared roots buffer
 * through SetRoots or SetRootBytes, then writes files into a fresh ScratchDir that the relative
 * candidate paths reach. After each call the test reads texturePath, the shared buffer the search
 * writes its candidates into. A failed search leaves the last candidate tried there, except for
 * excluded names and candidates too long for the buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Startup.h"
#include "TestFiles.h"
#include "TextureLookup.h"

namespace {

// Fills TextureRoots with these entries, NUL-separated, ended by an empty one.
void SetRoots(const std::vector<std::string>& entries) {
  // Zeroing first puts a NUL after each copied entry and leaves the empty entry that ends the
  // walk.
  std::memset(TextureRoots, 0, sizeof TextureRoots);
  size_t at = 0;
  for (const std::string& entry : entries) {
    std::memcpy(TextureRoots + at, entry.data(), entry.size());
    at += entry.size() + 1;
  }
}

// Raw bytes allow layouts SetRoots cannot build, such as an empty first entry or a buffer with no
// NUL.
void SetRootBytes(const std::string& bytes) {
  std::memset(TextureRoots, 0, sizeof TextureRoots);
  std::memcpy(TextureRoots, bytes.data(), bytes.size());
}

// snprintf bounds the copy to the buffer; the tests use it to plant a marker that shows whether a
// search wrote texturePath.
void SetTexturePath(const char* text) { std::snprintf(texturePath, sizeof texturePath, "%s", text); }

// Test files are written with '/', which the lookup reaches through '\'.
void WriteFiles(const ScratchDir& dir, const std::vector<std::string>& files) {
  for (const std::string& file : files) dir.Write(file, "x");
}

TEST(FindTextureFile, SearchOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> roots;
    std::vector<std::string> files;
    const char* name;
    bool found;
    const char* expected;  // texturePath after the search
  };
  // Roots form the outer loop and extensions the inner one in the order .dds, .tga, .png, .bmp. On
  // failure the last candidate, the last root plus .bmp, stays in texturePath.
  const Case cases[] = {
      {"an earlier root wins over a better extension under a later root", {"a\\", "b\\"},
       {"b/wood.dds", "a/wood.png"}, "wood", true, "a\\wood.png"},
      {".dds wins under the same root", {"a\\"}, {"a/wood.tga", "a/wood.dds"}, "wood", true, "a\\wood.dds"},
      {".tga before .png and .bmp", {"a\\"}, {"a/wood.bmp", "a/wood.png", "a/wood.tga"}, "wood", true, "a\\wood.tga"},
      {".png before .bmp", {"a\\"}, {"a/wood.bmp", "a/wood.png"}, "wood", true, "a\\wood.png"},
      {"the second root when the first has nothing", {"a\\", "b\\"}, {"b/wood.bmp"}, "wood", true, "b\\wood.bmp"},
      {"names with folders", {"a\\"}, {"a/trees/oak.dds"}, "trees\\oak", true, "a\\trees\\oak.dds"},
      {"an empty first entry tries the bare name", {""}, {"wood.tga"}, "wood", true, "wood.tga"},
      {"not found leaves the .bmp candidate of the last root", {"a\\", "b\\"}, {}, "wood", false, "b\\wood.bmp"},
      {"other names do not match", {"a\\"}, {"a/wood2.dds", "a/woo.dds"}, "wood", false, "a\\wood.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir(true);
    WriteFiles(dir, c.files);
    SetRoots(c.roots);
    const bool found = FindTextureFile(textureRoots, c.name);
    EXPECT_EQ(found, c.found);
    EXPECT_STREQ(texturePath, c.expected);
  }
}

TEST(FindTextureFile, WalkOfTheRootsList) {
  ScratchDir dir(true);
  WriteFiles(dir, {"a/wood.dds", "b/wood.dds"});

  // The first entry is tried even when empty; the walk ends at the next empty one.
  SetRootBytes(std::string("\0a\\\0\0b\\\0", 8));
  EXPECT_TRUE(FindTextureFile(textureRoots, "wood"));
  EXPECT_STREQ(texturePath, "a\\wood.dds");
  SetRootBytes(std::string("\0\0b\\\0", 5));
  EXPECT_FALSE(FindTextureFile(textureRoots, "wood"));
  EXPECT_STREQ(texturePath, "wood.bmp");

  // An entry that starts at byte 255 is still read, while one at 256 is past the walk, as the next
  // case shows.
  std::string reached(254, 'x');  // next entry starts at 255
  reached += '\0';
  reached += "b\\";
  SetRootBytes(reached);
  EXPECT_TRUE(FindTextureFile(textureRoots, "wood"));
  EXPECT_STREQ(texturePath, "b\\wood.dds");

  std::string unreached(255, 'x');  // next entry would start at 256
  unreached += '\0';
  unreached += "b\\";
  SetRootBytes(unreached);
  EXPECT_FALSE(FindTextureFile(textureRoots, "wood"));

  // 260 bytes without any NUL: the guard byte ends the entry and the walk.
  SetRootBytes(std::string(PathBufferSize, 'y'));
  EXPECT_FALSE(FindTextureFile(textureRoots, "wood"));
}

TEST(FindTextureFile, ExcludedNamesTouchNothing) {
  ScratchDir dir(true);
  // Both names match files that exist, yet the search reports false and leaves texturePath alone.
  WriteFiles(dir, {"a/fx/prop_fake_box.dds", "a/trees/bush_fuflo.dds"});
  SetRoots({"a\\"});
  for (const char* name : {"fx\\prop_fake_box", "trees\\bush_fuflo"}) {
    SCOPED_TRACE(name);
    SetTexturePath("before");
    EXPECT_FALSE(FindTextureFile(textureRoots, name));
    EXPECT_STREQ(texturePath, "before");
  }
}

TEST(FindTextureFile, CandidatesLongerThanThePathBufferAreSkipped) {
  ScratchDir dir(true);
  const std::string longRoot(250, 'r');  // 251 with the backslash
  WriteFiles(dir, {longRoot + "/stone.dds", longRoot + "/ab.dds", "b/stone.dds"});
  SetRoots({longRoot + "\\", "b\\"});

  // 251 + 5 + 4 = 260 characters: no room for the NUL, so the file is not tried.
  EXPECT_TRUE(FindTextureFile(textureRoots, "stone"));
  EXPECT_STREQ(texturePath, "b\\stone.dds");

  // 251 + 2 + 4 = 257 characters fit.
  EXPECT_TRUE(FindTextureFile(textureRoots, "ab"));
  EXPECT_EQ(std::string(texturePath), longRoot + "\\ab.dds");

  // A name that fits under no root leaves texturePath as it was.
  SetTexturePath("before");
  // 300 characters exceed the buffer under every root, so no candidate is formed.
  EXPECT_FALSE(FindTextureFile(textureRoots, std::string(300, 'n').c_str()));
  EXPECT_STREQ(texturePath, "before");
}

#ifndef _WIN32
// On Windows such a name is an absolute path outside the scratch folder.
TEST(FindTextureFile, DriveLetterNameIsTriedAloneForDds) {
  // A name with a drive letter is tried alone only with .dds. Once that file is removed, .tga is
  // found under the first root.
  ScratchDir dir(true);
  WriteFiles(dir, {"C:/tex/stone.dds", "a/C:/tex/stone.tga"});
  SetRoots({"a\\", "b\\"});
  EXPECT_TRUE(FindTextureFile(textureRoots, "C:\\tex\\stone"));
  EXPECT_STREQ(texturePath, "C:\\tex\\stone.dds");

  // The other extensions keep the root in front.
  std::filesystem::remove(dir.Path() / "C:/tex/stone.dds");
  EXPECT_TRUE(FindTextureFile(textureRoots, "C:\\tex\\stone"));
  EXPECT_STREQ(texturePath, "a\\C:\\tex\\stone.tga");
}
#endif

#ifdef __linux__
// The iterator's own descriptor is open during both counts, so it cancels out of the comparison.
size_t OpenFileCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(FindTextureFile, LeavesNoFileOpen) {
  ScratchDir dir(true);
  WriteFiles(dir, {"a/wood.png"});
  SetRoots({"a\\"});
  const size_t before = OpenFileCount();
  EXPECT_TRUE(FindTextureFile(textureRoots, "wood"));
  EXPECT_FALSE(FindTextureFile(textureRoots, "stone"));
  EXPECT_EQ(OpenFileCount(), before);
}
#endif

// Both sides are halved together with integer division until both are at most max. For example,
// 8192×2048 with max 4096 halves once to 4096×1024, and 1 becomes 0 on that step. With max 0, 5×3
// goes 2×1, 1×0, then 0×0.
TEST(FitTextureSize, HalvesBothUntilBothFit) {
  struct Case {
    uint32_t max, width, height, expectedWidth, expectedHeight;
  };
  const Case cases[] = {
      {4096, 4096, 4096, 4096, 4096}, {4096, 8192, 2048, 4096, 1024}, {4096, 1, 8192, 0, 4096},
      {2048, 4096, 1024, 2048, 512},  {2048, 3000, 3000, 1500, 1500}, {2048, 8192, 8192, 2048, 2048},
      {0, 5, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.max << " " << c.width << "x" << c.height);
    uint32_t width = c.width, height = c.height;
    FitTextureSize(c.max, &width, &height);
    EXPECT_EQ(width, c.expectedWidth);
    EXPECT_EQ(height, c.expectedHeight);
  }
}

TEST(MapNames, FormedOrRefused) {
  using Name = std::optional<std::string>;  // empty: refused
  struct Case {
    std::string texture;
    Name bump, height, nmap;
  };
  const std::string n252(252, 'n'), n254(254, 'n'), n255(255, 'n'), n259(259, 'n');
  // The nmap name keeps all but the last three characters and appends "nmap", so "wood_dif" gives
  // "wood_" + "nmap", and fewer than three characters is refused. With 254 characters, the bump
  // name is 259 and fits, the height name is 260 and does not, and the nmap name is 251 + 4. The
  // nmap name of 259 characters needs 260.
  const Case cases[] = {
      {"wood_dif", "wood_dif_bump", "wood_dif_bump#", "wood_nmap"},
      {"wood", "wood_bump", "wood_bump#", "wnmap"},
      {"stone01", "stone01_bump", "stone01_bump#", "stonnmap"},
      {"abc", "abc_bump", "abc_bump#", "nmap"},
      {"ab", "ab_bump", "ab_bump#", {}},
      {"", "_bump", "_bump#", {}},
      // 259 characters is the most a 260-byte buffer holds.
      {n254, n254 + "_bump", {}, n252.substr(1) + "nmap"},
      {n255, {}, {}, n252 + "nmap"},
      {n259, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture.size() < 20 ? c.texture : std::to_string(c.texture.size()) + " characters");
    MapName out;
    EXPECT_EQ(BumpMapName(c.texture.c_str(), out), c.bump.has_value());
    EXPECT_EQ(out, c.bump.value_or(""));
    EXPECT_EQ(HeightMapName(c.texture.c_str(), out), c.height.has_value());
    EXPECT_EQ(out, c.height.value_or(""));
    EXPECT_EQ(NmapName(c.texture.c_str(), out), c.nmap.has_value());
    EXPECT_EQ(out, c.nmap.value_or(""));
  }
}

TEST(NormalAndHeightMaps, CandidatesInOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    const char* texture;
    bool found, underNmapName;
    const char* path;
  };
  // The _bump name is searched before the nmap name. The "nmapstone" case reports underNmapName
  // although its file matched the _bump name.
  const Case cases[] = {
      {"_bump wins over nmap", {"a/wood_dif_bump.dds", "a/wood_nmap.dds"}, "wood_dif", true, false,
       "a\\wood_dif_bump.dds"},
      {"nmap when _bump is missing", {"a/wood_nmap.dds"}, "wood_dif", true, true, "a\\wood_nmap.dds"},
      {"short name: wnmap", {"a/wnmap.tga"}, "wood", true, true, "a\\wnmap.tga"},
      {"a _bump name holding nmap", {"a/nmapstone_bump.dds"}, "nmapstone", true, true, "a\\nmapstone_bump.dds"},
      {"three characters: nmap alone", {"a/nmap.dds"}, "abc", true, true, "a\\nmap.dds"},
      {"two characters: no second candidate", {"a/nmap.dds"}, "ab", false, false, nullptr},
      {"neither", {}, "wood", false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir(true);
    WriteFiles(dir, c.files);
    SetRoots({"a\\"});
    const NormalMapLookup lookup = FindNormalMapFile(textureRoots, c.texture);
    EXPECT_EQ(lookup.found, c.found);
    if (c.found) {
      EXPECT_EQ(lookup.underNmapName, c.underNmapName);
      EXPECT_STREQ(texturePath, c.path);
    }
  }

  ScratchDir dir(true);
  WriteFiles(dir, {"a/wood_bump.dds", "a/wood_bump#.png"});
  SetRoots({"a\\"});
  // Only the "_bump#" name is searched, so wood_bump.dds is ignored and the .png under that name
  // is found.
  EXPECT_TRUE(FindHeightMapFile(textureRoots, "wood"));
  EXPECT_STREQ(texturePath, "a\\wood_bump#.png");
  EXPECT_FALSE(FindHeightMapFile(textureRoots, "stone"));
}

}  // namespace
