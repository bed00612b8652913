// The browse keys' walk through a folder, over listings given as data.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "FolderWalk.h"
#include "KeyActions.h"

namespace {

struct Entry {
  std::string name;
  bool folder = false;
};

// Lists the same entries for every pattern it is asked, and checks that each
// listing is closed before the next starts.
class DataListing final : public FolderListing {
 public:
  explicit DataListing(std::vector<Entry> entries) : entries(std::move(entries)) {}
  // Records the pattern even when the listing is unlistable, but then returns false without
  // opening. On an empty listing it closes itself and returns false, so the caller has nothing to
  // close.
  bool First(const char* pattern, FolderEntry* entry) override {
    EXPECT_FALSE(open) << "a listing left open";
    patterns.emplace_back(pattern);
    if (unlistable) return false;
    position = 0;
    open = true;
    return Fill(entry) || (Close(), false);
  }
  // Past the last entry this returns false but leaves the listing open, so the caller still owes a
  // Close.
  bool Next(FolderEntry* entry) override {
    EXPECT_TRUE(open);
    ++position;
    return Fill(entry);
  }
  void Close() override {
    EXPECT_TRUE(open);
    open = false;
  }

  std::vector<Entry> entries;
  std::vector<std::string> patterns;
  bool unlistable = false;
  bool open = false;

 private:
  // The entry's name points into the stored string, so it stays valid only while `entries` is
  // unchanged.
  bool Fill(FolderEntry* entry) {
    if (position >= entries.size()) return false;
    entry->name = entries[position].name.c_str();
    entry->folder = entries[position].folder;
    return true;
  }
  size_t position = 0;
};

// Records the hooks; files named in `unreadable` fail to load.
class RecordingSwitch final : public ModelSwitch {
 public:
  // Clearing `current` here means a failed Load leaves no model shown; the tests that expect an
  // empty `current` rely on this.
  void Release() override {
    log.push_back("release");
    current.clear();
  }
  // Logs every attempt before checking `unreadable`, so failed loads show in the log too.
  bool Load(const char* path) override {
    log.push_back(std::string("load ") + path);
    if (unreadable.count(path)) return false;
    current = path;
    return true;
  }
  void Build() override { log.push_back("build"); }

  std::set<std::string> unreadable;
  std::vector<std::string> log;
  std::string current;
};

// The viewer's state across key presses: the shown file, browseIndex and the start path.
struct Viewer {
  DataListing listing;
  RecordingSwitch app;
  std::string path;
  int32_t browseIndex = 0;

  // Clears the log so that each press's hooks are checked on their own. The walk runs only when
  // StepBrowseIndex reports a step. `browseIndex` is both the candidate asked for and where the
  // walk writes the index it ends on.
  void Press(KeyAction key) {
    app.log.clear();
    if (keys::StepBrowseIndex(key, &browseIndex)) {
      OpenFolderCandidate(listing, app, browseIndex, path.c_str(), &browseIndex);
    }
    // After every press, a listing started by the walk must be closed, whether it found a model or
    // not.
    EXPECT_FALSE(listing.open);
  }
};

// Every entry built here is a file, not a folder.
std::vector<Entry> Files(std::initializer_list<const char*> names) {
  std::vector<Entry> entries;
  for (const char* name : names) entries.push_back({name, false});
  return entries;
}

TEST(FolderWalk, KeysStepThroughTheListing) {
  // The start file is b.ogf at index 0, yet the first BrowseNext lands on index 1, which is b.ogf
  // again. This shows the index, not the start file, picks the candidate.
  Viewer v{DataListing(Files({"a.ogf", "b.ogf", "c.ogf"})), {}, "models\\b.ogf"};
  v.app.current = "models\\b.ogf";
  using A = KeyAction;
  struct Step {
    A key;
    const char* shown;
    int32_t browseIndex;
  };
  const Step steps[] = {
      {A::BrowseNext, "models\\b.ogf", 1},  // candidate 1, whatever the start file was
      {A::BrowseNext, "models\\c.ogf", 2},
      {A::BrowseNext, "models\\c.ogf", 2},  // past the end: the last
      {A::BrowseLast, "models\\c.ogf", 2},
      {A::BrowseFirst, "models\\a.ogf", 0},
      {A::BrowsePrevious, "models\\a.ogf", 0},  // at 0 nothing happens
  };
  for (const Step& s : steps) {
    v.Press(s.key);
    EXPECT_EQ(v.app.current, s.shown) << "key " << static_cast<int>(s.key);
    EXPECT_EQ(v.browseIndex, s.browseIndex) << "key " << static_cast<int>(s.key);
  }
  // This log is from the last step only: BrowsePrevious at index 0 ran no hooks.
  EXPECT_TRUE(v.app.log.empty()) << "X at 0 ran hooks";
  // Each listing asks for the start path's folder prefix followed by "*.*".
  for (const std::string& pattern : v.listing.patterns) EXPECT_EQ(pattern, "models\\*.*");
}

TEST(FolderWalk, HooksOfOneStep) {
  Viewer v{DataListing(Files({"a.ogf", "b.ogf"})), {}, "b.ogf"};
  v.Press(KeyAction::BrowseNext);
  EXPECT_EQ(v.app.log, (std::vector<std::string>{"release", "load b.ogf", "build"}));
}

TEST(FolderWalk, UnreadableCandidatesAreTriedOnce) {
  {
    SCOPED_TRACE("unreadable first candidate with Z");
    // BrowseFirst fails on a.ogf and moves forward to b.ogf, ending at index 1. Each load is
    // preceded by a release, and build runs once at the end.
    Viewer v{DataListing(Files({"a.ogf", "b.ogf"})), {}, "x.ogf"};
    v.app.unreadable = {"a.ogf"};
    v.Press(KeyAction::BrowseFirst);
    EXPECT_EQ(v.app.current, "b.ogf");
    EXPECT_EQ(v.browseIndex, 1);
    EXPECT_EQ(v.app.log, (std::vector<std::string>{"release", "load a.ogf", "release", "load b.ogf", "build"}));
  }
  for (KeyAction key : {KeyAction::BrowseLast, KeyAction::BrowseNext}) {
    SCOPED_TRACE("unreadable last candidate with key " + std::to_string(static_cast<int>(key)));
    Viewer v{DataListing(Files({"a.ogf", "b.ogf"})), {}, "a.ogf"};
    v.app.unreadable = {"b.ogf"};
    v.browseIndex = 1;
    v.Press(key);
    // Tried once; the call ends without a model and builds what a frame needs.
    EXPECT_EQ(v.app.log, (std::vector<std::string>{"release", "load b.ogf", "build"}));
    EXPECT_EQ(v.app.current, "");
    // The index ends one past the last candidate: 2 for two candidates.
    EXPECT_EQ(v.browseIndex, 2);
    // A further step from there copes, and can bring a model back.
    v.Press(KeyAction::BrowseNext);
    // The log shows b.ogf tried once more from index 2.
    EXPECT_EQ(v.app.log, (std::vector<std::string>{"release", "load b.ogf", "build"}));
    v.Press(KeyAction::BrowseFirst);
    EXPECT_EQ(v.app.current, "a.ogf");
  }
  {
    SCOPED_TRACE("every candidate unreadable");
    Viewer v{DataListing(Files({"a.ogf", "b.ogf", "c.ogf"})), {}, "a.ogf"};
    v.app.unreadable = {"a.ogf", "b.ogf", "c.ogf"};
    v.Press(KeyAction::BrowseFirst);
    EXPECT_EQ(v.app.log, (std::vector<std::string>{"release", "load a.ogf", "release", "load b.ogf", "release",
                                                   "load c.ogf", "build"}));
    // With three candidates all failing, the index ends at 3, one past the last.
    EXPECT_EQ(v.browseIndex, 3);
  }
}

TEST(FolderWalk, NoCandidatesChangesNothing) {
  using A = KeyAction;
  for (bool unlistable : {false, true}) {
    // None of these is a candidate: Readme.txt has no model suffix, sub.ogf is a folder and X.OGF
    // is upper case. So no hook ever runs, while browseIndex still moves as StepBrowseIndex
    // decides, down to -1 on BrowseLast.
    Viewer v{DataListing({{"Readme.txt"}, {"sub.ogf", true}, {"X.OGF"}}), {}, "x.ogf"};
    v.listing.unlistable = unlistable;
    v.app.current = "x.ogf";
    const struct {
      A key;
      int32_t browseIndex;
    } steps[] = {{A::BrowseNext, 1}, {A::BrowseNext, 2}, {A::BrowsePrevious, 1}, {A::BrowseLast, -1},
                 {A::BrowseFirst, 0}};
    for (const auto& s : steps) {
      v.Press(s.key);
      EXPECT_TRUE(v.app.log.empty());
      EXPECT_EQ(v.app.current, "x.ogf");
      EXPECT_EQ(v.browseIndex, s.browseIndex);
    }
  }
}

TEST(FolderWalk, CandidateNames) {
  const struct {
    const char* name;
    bool candidate;
  } cases[] = {
      {"tree.ogf", true},   {"tree.ogf.bak", true}, {"x.ogf.old", true}, {"TREE.OGF", false},
      {"a.object", true},   {"a.msh", true},        {"a.dds", true},     {"a.model", true},
      {"a.mesh", true},     {"a.ds2md", true},      {"Readme.txt", false}, {"ogf", false},
      {"", false},
  };
  // Suffix matching is case-sensitive, and a name such as "tree.ogf.bak" still counts.
  for (const auto& c : cases) EXPECT_EQ(IsModelCandidate(c.name), c.candidate) << c.name;

  // Folders are skipped even with a model name; the numbering counts candidates only.
  Viewer v{DataListing({{"sub.ogf", true}, {"Readme.txt"}, {"TREE.OGF"}, {"tree.ogf.bak"}, {"b.ogf"}}), {}, "a.ogf"};
  v.Press(KeyAction::BrowseFirst);
  EXPECT_EQ(v.app.current, "tree.ogf.bak");
  v.Press(KeyAction::BrowseNext);
  EXPECT_EQ(v.app.current, "b.ogf");
}

TEST(FolderWalk, PrefixesOfThePath) {
  const struct {
    const char* path;
    const char* pattern;
    const char* loaded;
  } cases[] = {
      {"x.ogf", "*.*", "a.ogf"},
      {"\\models\\x.ogf", "\\models\\*.*", "\\models\\a.ogf"},
      {"\\x.ogf", "\\*.*", "\\a.ogf"},
      {"C:\\game\\meshes\\x.ogf", "C:\\game\\meshes\\*.*", "C:\\game\\meshes\\a.ogf"},
  };
  // The prefix runs up to and including the last backslash; a path without one gives an empty
  // prefix.
  for (const auto& c : cases) {
    Viewer v{DataListing(Files({"a.ogf"})), {}, c.path};
    v.Press(KeyAction::BrowseFirst);
    ASSERT_FALSE(v.listing.patterns.empty());
    EXPECT_EQ(v.listing.patterns[0], c.pattern);
    EXPECT_EQ(v.app.current, c.loaded);
  }
}

TEST(FolderWalk, FullPathsThatDoNotFitAreSkipped) {
  // A prefix of 250 characters: "a.ogf" fits (255), the long name does not.
  const std::string prefix = std::string(249, 'd') + "\\";
  const std::string longName = std::string(20, 'n') + ".ogf";
  Viewer v{DataListing(Files({longName.c_str(), "a.ogf", longName.c_str()})), {}, prefix + "x.ogf"};
  v.Press(KeyAction::BrowseFirst);
  // The long name at index 0 costs a release with no load; a.ogf then loads.
  EXPECT_EQ(v.app.log, (std::vector<std::string>{"release", "release", "load " + prefix + "a.ogf", "build"}));
  EXPECT_EQ(v.browseIndex, 1);
  // The last candidate does not fit either: tried once, then no model.
  v.Press(KeyAction::BrowseLast);
  // BrowseLast picks index 2, the long name again, which gets a release and a build but no load.
  // The index then ends at 3.
  EXPECT_EQ(v.app.log, (std::vector<std::string>{"release", "build"}));
  EXPECT_EQ(v.browseIndex, 3);

  // A prefix that leaves no room for the pattern lists nothing.
  Viewer full{DataListing(Files({"a.ogf"})), {}, std::string(257, 'd') + "\\x"};
  full.Press(KeyAction::BrowseFirst);
  EXPECT_TRUE(full.app.log.empty());
  EXPECT_TRUE(full.listing.patterns.empty());
}

}  // namespace
