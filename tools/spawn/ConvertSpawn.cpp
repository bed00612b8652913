/*
 * Converts a spawn file into one output visual file that places each object's geometry where the
 * spawn puts it. The spawn is a run of chunks, each with a 4-byte id and a 4-byte size. SpawnWalk
 * reads the section, name, placement and visual name from each chunk and looks the visual up in a
 * per-run cache. It then hands the cached plan to OgfWriter, which appends placed children to the
 * OutputFile. The required order is: write the fixed start block, walk every record, patch the
 * children total, then commit; any failure discards the staging file.
 */
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "FileIo.h"
#include "OgfWriter.h"
#include "SpawnConverter.h"
#include "SpawnRecord.h"

namespace {

constexpr char kBanner[] = "X-Ray spawn (2xxx+) parser-converter [201308xx]\n";
constexpr char kUsage[] = "usage: Dravik < game.spawn > < output.ogf > [ level_name ]\n";
constexpr char kConfigName[] = "Corvane.cfg";
constexpr char kDefaultPrefix[] = "gamedata\\textures\\";

// The first entry of the configuration file: the text up to its first NUL
// among the first 260 bytes.
std::string ReadPrefix(std::FILE* console) {
  // A missing configuration file only prints a message and falls back to the default prefix; the
  // walk still runs.
  std::FILE* file = OpenFile(kConfigName, "rb");
  if (!file) {
    std::fprintf(console, "Can't open file: %s\n", kConfigName);
    return kDefaultPrefix;
  }
  char buffer[260];
  // A file with no NUL in what was read gives all of those bytes, so a 12-byte file without a NUL
  // yields a 12-character prefix.
  const size_t got = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  const void* nul = std::memchr(buffer, 0, got);
  return std::string(buffer, nul ? static_cast<const char*>(nul) - buffer : got);
}

// found stays false when no candidate path opened. When found is true but plan.badReason is set,
// the file opened but could not be read or was rejected.
struct VisualEntry {
  bool found = false;
  VisualPlan plan;
};

// Holds a reference to the OutputFile, so the output must outlive the walk.
class SpawnWalk {
 public:
  SpawnWalk(std::string prefix, std::string level, OutputFile& output, std::FILE* console)
      : prefix_(std::move(prefix)), level_(std::move(level)), output_(output), console_(console) {}

  // False when writing the output failed.
  bool Run(Bytes spawn) {
    size_t offset = 0;
    // A truncated or oversized chunk stops the walk but still returns true, so the children
    // written so far are committed.
    while (offset < spawn.size()) {
      const size_t left = spawn.size() - offset;
      if (left < 8) {
        std::fprintf(console_, "!!! CHUNK BAD: %u bytes left, too few for a chunk header\n", unsigned(left));
        break;
      }
      uint32_t id, size;
      std::memcpy(&id, spawn.data() + offset, 4);
      std::memcpy(&size, spawn.data() + offset + 4, 4);
      offset += 8;
      std::fprintf(console_, "Id 0x%04X, sz 0x%04X - ", id, size);
      // Comparing against what is left, rather than offset + size, keeps a huge size from wrapping
      // around.
      if (size > spawn.size() - offset) {
        std::fputs("!!! CHUNK BAD: runs past the end of the file\n", console_);
        break;
      }
      // Only a write failure ends the run with false; every record problem is reported and
      // skipped.
      if (!Record(spawn.subspan(offset, size))) return false;
      offset += size;
    }
    return true;
  }

  const OgfWriter& Writer() const { return writer_; }

 private:
  bool Record(Bytes payload) {
    // The section name starts at payload offset 2. The object name starts at 3 + its length, just
    // past the section's NUL.
    const auto section = TerminatedText(payload, 2);
    if (!section) {
      std::fputs("!!! RECORD BAD: section name without NUL\n", console_);
      return true;
    }
    const int sectionLength = static_cast<int>(section->size());
    if (IsSkippedSection(*section)) {
      std::fprintf(console_, "[%.*s] - skipped\n", sectionLength, section->data());
      return true;
    }
    std::fprintf(console_, "[%.*s]", sectionLength, section->data());
    const auto name = TerminatedText(payload, 3 + section->size());
    if (!name) {
      std::fputs("\n\t!!! RECORD BAD: name without NUL\n", console_);
      return true;
    }
    std::fprintf(console_, ", name [%.*s]\n", static_cast<int>(name->size()), name->data());
    // A name containing "_omni_" is reported as a bad visual and never looked up.
    if (name->find("_omni_") != std::string_view::npos) {
      std::fputs("\t!!! VISUAL BAD\n", console_);
      return true;
    }
    const auto fields = ReadRecordFields(payload, section->size(), name->size());
    if (!fields) {
      std::fputs("\t!!! RECORD BAD: shorter than its fixed fields\n", console_);
      return true;
    }
    Placement placement;
    std::memcpy(placement.position, fields->position, sizeof placement.position);
    std::memcpy(placement.rotation, fields->rotation, sizeof placement.rotation);
    std::fprintf(console_, "\tpos %.2f,%.2f,%.2f ", double(fields->position[0]), double(fields->position[1]),
                 double(fields->position[2]));
    std::fprintf(console_, "rot %.2f,%.2f,%.2f ", double(fields->rotation[0]), double(fields->rotation[1]),
                 double(fields->rotation[2]));
    std::fprintf(console_, "; ver %u, script_version %u\n", unsigned(fields->ver), unsigned(fields->scriptVersion));

    const auto visual = FindVisualName(payload, VisualSearchStart(section->size(), name->size()));
    if (!visual) {
      std::fputs("\t!!! VISUAL BAD\n", console_);
      return true;
    }
    std::fprintf(console_, "\tvisual [%.*s]\n", static_cast<int>(visual->size()), visual->data());
    const VisualEntry& entry = Lookup(std::string(*visual));
    if (!entry.found) {
      std::fputs("\t\tOGF NOT found\n", console_);
      return true;
    }
    std::fputs("\t\tparsing OGF ...\n", console_);
    // The writer's result decides whether the walk goes on.
    return writer_.Emit(entry.plan, placement, output_, console_);
  }

  // Each visual file is read and checked once, however many objects use it.
  const VisualEntry& Lookup(const std::string& visual) {
    // Each entry sits behind a unique_ptr, so the returned reference stays valid when later
    // insertions rehash the map.
    auto [it, added] = visuals_.try_emplace(visual);
    if (!added) return *it->second;
    it->second = std::make_unique<VisualEntry>();
    VisualEntry& entry = *it->second;
    // The first path that opens decides the entry, even if reading it fails. A visual that no path
    // opens is cached as not found, and later objects using it only print the message.
    for (const std::string& path : VisualPaths(prefix_, level_, visual)) {
      std::vector<uint8_t> bytes;
      const ReadResult result = ReadFileBytes(path, bytes);
      if (result == ReadResult::NotOpened) continue;
      entry.found = true;
      if (result == ReadResult::ReadFailed) {
        entry.plan.badReason = "cannot read the file";
      } else {
        entry.plan = PlanVisual(std::move(bytes));
      }
      break;
    }
    return entry;
  }

  std::string prefix_;
  std::string level_;
  OutputFile& output_;
  std::FILE* console_;
  // Keeps the child count and total across all records, so children are numbered across the whole
  // output.
  OgfWriter writer_;
  std::unordered_map<std::string, std::unique_ptr<VisualEntry>> visuals_;
};

}  // namespace

// Returns 0 on success and 1 on a usage, read or write error.
int ConvertSpawn(int argc, char** argv, std::FILE* console) {
  std::fputs(kBanner, console);
  if (argc < 3) {
    std::fputs(kUsage, console);
    return 1;
  }
  std::string prefix = ReadPrefix(console);
  std::string level = argc > 3 ? argv[3] : "l01";
  const std::string spawnPath = argv[1];
  const std::string outputPath = argv[2];

  std::vector<uint8_t> spawn;
  // The whole spawn is read before the output is opened.
  if (ReadFileBytes(spawnPath, spawn) != ReadResult::Ok) {
    std::fputs("ERR: cannot open for read.\n", console);
    return 1;
  }
  // Writing would destroy the input before it is converted.
  if (SameFile(spawnPath, outputPath)) {
    std::fputs("ERR: the output file is the spawn file.\n", console);
    return 1;
  }
  OutputFile output;
  if (!output.Open(outputPath)) {
    std::fputs("ERR: cannot open for write.\n", console);
    return 1;
  }
  const std::vector<uint8_t> start = OgfWriter::OutputStart();
  SpawnWalk walk(std::move(prefix), std::move(level), output, console);
  // The walk runs only if the start block was accepted.
  bool written = output.Write(start.data(), start.size()) && walk.Run(spawn);
  if (written) {
    // This is the spawn's size, cut to 32 bits.
    const auto size = static_cast<uint32_t>(spawn.size());
    std::fprintf(console, "Full size is 0x%08X (%u)\n", size, size);
    // The children size is known only after every child, so it is patched in last. WriteU32At
    // flushes pending bytes before seeking.
    written = output.WriteU32At(kChildrenSizeOffset, walk.Writer().ChildrenTotal()) && output.Commit();
  }
  if (!written) {
    output.Discard();
    std::fputs("ERR: cannot write the output file.\n", console);
    return 1;
  }
  return 0;
}
