/*
 * Checks the spawn-record readers on payloads built with RecordPayload and ByteWriter. It covers
 * which sections are skipped, where the two names and fixed fields sit, how a visual name is found
 * behind 0xFFFFFFFF markers, which candidate paths a visual gets, and how stored paths map to the
 * host and are refused when too long. Most tables run one reader over many payloads, with a label
 * naming each case.
 */
#include <gtest/gtest.h>

#include "FileIo.h"
#include "SpawnFixtures.h"
#include "SpawnRecord.h"

namespace {

Bytes View(const ByteWriter& w) { return Bytes(w.Data().data(), w.Size()); }

// An empty section is not skipped.
TEST(SpawnRecord, SkipWordsAreCaseSensitiveSubstringsOfTheSection) {
  const struct {
    const char* section;
    bool skipped;
  } cases[] = {
      {"m_crow_big", true},   {"zone_mine", true},      {"physic_object", false}, {"stalker_trader", true},
      {"space_restrictor", true}, {"lights_hanging_lamp_1", true}, {"Actor", false}, {"inventory_box", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSkippedSection(c.section), c.skipped) << c.section;
}

// The section starts at 2, after the U16, and the name at 3 + S, past the section's NUL. For
// "physic_object" (13 characters) the name starts at 16 and the fixed fields end at 44 + 13 + 6 =
// 63.
TEST(SpawnRecord, FieldsSitBehindTheTwoNames) {
  SpawnObject object;
  object.section = "physic_object";
  object.name = "barrel";
  object.position[0] = 1.5f, object.position[1] = -2.0f, object.position[2] = 3.25f;
  object.rotation[0] = 0.5f, object.rotation[1] = 0.0f, object.rotation[2] = -0.75f;
  object.ver = 0x1234;
  object.scriptVersion = 0xBEEF;
  const ByteWriter payload = RecordPayload(object);
  const auto section = TerminatedText(View(payload), 2);
  ASSERT_TRUE(section);
  EXPECT_EQ(*section, "physic_object");
  const auto name = TerminatedText(View(payload), 3 + section->size());
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "barrel");
  const auto fields = ReadRecordFields(View(payload), section->size(), name->size());
  ASSERT_TRUE(fields);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fields->position[i], object.position[i]);
    EXPECT_EQ(fields->rotation[i], object.rotation[i]);
  }
  EXPECT_EQ(fields->ver, 0x1234);
  EXPECT_EQ(fields->scriptVersion, 0xBEEF);

  // The fixed fields end at 44 + S + N: one byte less is too short.
  const size_t end = FixedFieldsEnd(section->size(), name->size());
  EXPECT_TRUE(ReadRecordFields(View(payload).first(end), section->size(), name->size()));
  EXPECT_FALSE(ReadRecordFields(View(payload).first(end - 1), section->size(), name->size()));
}

// Text is refused even when the payload ends right after it; appending the NUL makes the same call
// succeed.
TEST(SpawnRecord, TextWithoutItsNulIsNotTaken) {
  ByteWriter w;
  w.U16(1).Text("abc");
  EXPECT_FALSE(TerminatedText(View(w), 2));
  EXPECT_FALSE(TerminatedText(View(w), 40));  // start beyond the payload
  w.U8(0);
  EXPECT_EQ(TerminatedText(View(w), 2), "abc");
}

// Forward search from start wants two markers, backward search one. Per the cases, a name starting
// with ';' or '[' is passed over forward, one starting with a blank is never taken, bytes from
// 0x80 count only forward, and a name may end at the payload's end without a NUL.
TEST(SpawnRecord, VisualSearch) {
  const uint32_t M = 0xFFFFFFFF;
  struct Case {
    const char* what;
    ByteWriter payload;
    size_t start;
    const char* expected;  // nullptr: none
  };
  std::vector<Case> cases;
  cases.push_back({"two markers, forward", ByteWriter().Zeros(12).U32(M).U32(M).TextZ("props\\barrel").U32(M).TextZ("other"), 4,
                   "props\\barrel"});
  cases.push_back({"one marker near the end, backward", ByteWriter().Zeros(12).U32(M).TextZ("lamp").U16(0), 4, "lamp"});
  cases.push_back({"';' passed over forward, found backward", ByteWriter().Zeros(12).U32(M).U32(M).TextZ(";x"), 4, ";x"});
  cases.push_back({"'[' passed over forward, later name wins", ByteWriter().Zeros(12).U32(M).U32(M).TextZ("[s]").U32(M).U32(M).TextZ("v"), 4,
                   "v"});
  cases.push_back({"bytes from 0x80 count forward", ByteWriter().Zeros(12).U32(M).U32(M).U8(0x80).TextZ("ab"), 4, "\x80" "ab"});
  cases.push_back({"bytes from 0x80 do not count backward", ByteWriter().Zeros(12).U32(M).U8(0x80).TextZ("ab"), 4, nullptr});
  cases.push_back({"blank after the markers", ByteWriter().Zeros(12).U32(M).U32(M).TextZ(" x"), 4, nullptr});
  cases.push_back({"name runs to the payload's end", ByteWriter().Zeros(12).U32(M).U32(M).Text("tail"), 4, "tail"});
  cases.push_back({"markers before the start: only backward", ByteWriter().Zeros(2).U32(M).U32(M).TextZ("early").Zeros(30), 10,
                   "early"});
  cases.push_back({"no marker", ByteWriter().Zeros(40), 4, nullptr});
  cases.push_back({"start beyond the payload", ByteWriter().Zeros(3), 69, nullptr});
  // A backward match needs a byte before its marker: at offset 0 nothing is found, with one
  // leading byte the name is.
  cases.push_back({"five bytes: backward never reaches offset 0", ByteWriter().U32(M).Text("A"), 0, nullptr});
  cases.push_back({"six bytes", ByteWriter().U8(0).U32(M).Text("A"), 0, "A"});
  cases.push_back({"empty", ByteWriter(), 0, nullptr});
  for (const Case& c : cases) {
    const auto found = FindVisualName(View(c.payload), c.start);
    if (c.expected) {
      ASSERT_TRUE(found) << c.what;
      EXPECT_EQ(*found, c.expected) << c.what;
    } else {
      EXPECT_FALSE(found) << c.what << ": " << *found;
    }
  }
}

TEST(SpawnRecord, VisualPathsInOrderAndOnlyThoseThatFit) {
  EXPECT_EQ(VisualPaths("gamedata\\textures\\", "l01", "props\\barrel"),
            (std::vector<std::string>{"gamedata\\textures\\..\\meshes\\props\\barrel.ogf",
                                      "gamedata\\textures\\..\\levels\\l01\\props\\barrel.ogf", "props\\barrel.ogf"}));
  // 259 characters fit the buffers, 260 do not.
  EXPECT_EQ(VisualPaths("p\\", "l01", std::string(255, 'v')).size(), 1u);
  EXPECT_TRUE(VisualPaths("p\\", "l01", std::string(256, 'v')).empty());
  const std::string prefix(259 - 15, 'p');  // "..\meshes\" + "v" + ".ogf" is 15 more
  EXPECT_EQ(VisualPaths(prefix, "l01", "v").front(), prefix + "..\\meshes\\v.ogf");
  EXPECT_EQ(VisualPaths(prefix + "p", "l01", "v"), std::vector<std::string>{"v.ogf"});
  // A 300-character level name drops only the levels candidate.
  EXPECT_EQ(VisualPaths("p\\", std::string(300, 'l'), "v").size(), 2u);
}

// On POSIX backslashes become slashes and . and .. fold by text: a .. above a relative start
// stays, one at the root is dropped, and a path that folds away becomes ".".
TEST(FileIo, HostPath) {
#ifdef _WIN32
  EXPECT_EQ(HostPath("gamedata\\textures\\..\\meshes\\a.ogf"), "gamedata\\textures\\..\\meshes\\a.ogf");
#else
  const struct {
    const char* stored;
    const char* host;
  } cases[] = {
      {"gamedata\\textures\\..\\meshes\\props\\a.ogf", "gamedata/meshes/props/a.ogf"},
      {"gamedata\\textures\\..\\levels\\l01\\a.ogf", "gamedata/levels/l01/a.ogf"},
      {"a.ogf", "a.ogf"},
      {"..\\up\\a.ogf", "../up/a.ogf"},
      {"a\\..\\..\\b", "../b"},
      {".\\a\\.\\b", "a/b"},
      {"/abs/x/../y", "/abs/y"},
      {"/..\\y", "/y"},
      {"dir\\", "dir/"},
      {"x\\..", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(HostPath(c.stored), c.host) << c.stored;
#endif
}

// 200 + 1 + 58 = 259 characters fill kMaxPathLength exactly. The name one longer must be refused
// by both openers before anything is created in the folder.
TEST(FileIo, OverlongPathsAreNotOpened) {
  ScratchDir dir(true);
  const std::string folder(200, 'd');
  std::filesystem::create_directory(folder);
  const std::string fits = folder + "\\" + std::string(58, 'n');
  const std::string tooLong = fits + "n";
  ASSERT_EQ(fits.size(), kMaxPathLength);
  EXPECT_EQ(OpenFile(tooLong, "wb"), nullptr);
  OutputFile output;
  EXPECT_FALSE(output.Open(tooLong));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
#ifndef _WIN32
  // The same folder takes a name one character shorter.
  std::FILE* file = OpenFile(fits, "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
#endif
}

}  // namespace
