/*
 * Unpacks a packed level into a folder, runs the spawn converter inside this process on it, and
 * returns the first broken promise as text, or an empty string. ConvertSpawn runs with the
 * process's current folder switched to the level and a memory stream as its console. The checks
 * then cover the exit code, leftover staging files, the transcript's last line, the output's chunk
 * layout through CheckOutputLayout and, when LoadModel reads the output, DrawableFault. LevelFiles
 * lives for the whole call, so what was written is removed on every return path.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "DrawableModel.h"
#include "Model.h"
#include "OgfWriter.h"
#include "PackedLevel.h"
#include "SpawnConverter.h"

namespace {

// Reads four bytes in host order through memcpy, so no alignment is needed; callers check first
// that at + 4 lies within the vector.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// Appends to bytes rather than replacing them. It returns false only when the file cannot be
// opened, and it stops at the first read that yields nothing.
bool ReadAll(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  uint8_t block[1 << 14];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  std::fclose(file);
  return true;
}

bool WriteAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  // An empty vector writes nothing and still counts as written; the file is closed even when the
  // write came up short.
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// Every size in the output is true: the start, the children total, each
// child numbered in turn with sub-chunks that fill it exactly, a header of
// 44 bytes first, one texture chunk, vertex records that fill their chunk,
// and the indices last.
std::string CheckOutputLayout(const std::vector<uint8_t>& out) {
  const std::vector<uint8_t> start = OgfWriter::OutputStart();
  if (out.size() < start.size()) return "output shorter than its start";
  if (!std::equal(start.begin(), start.begin() + kChildrenSizeOffset, out.begin())) return "output start differs";
  // The field at kChildrenSizeOffset must equal the number of bytes after the start, for example
  // 100 when 100 bytes follow.
  if (U32At(out, kChildrenSizeOffset) != out.size() - start.size()) return "children total is not the children's size";
  size_t at = start.size();
  for (uint32_t number = 0; at < out.size(); ++number) {
    if (out.size() - at < 8) return "child header cut off";
    if (U32At(out, at) != number) return "children not numbered in turn";
    const uint32_t childSize = U32At(out, at + 4);
    at += 8;
    // The check compares against what remains instead of computing at + childSize first, so a huge
    // size cannot wrap past it.
    if (childSize > out.size() - at) return "child runs past the end";
    const size_t end = at + childSize;
    unsigned chunks = 0, textures = 0;
    uint32_t last = 0;
    for (; at < end; ++chunks) {
      if (end - at < 8) return "sub-chunk header cut off";
      const uint32_t id = U32At(out, at), size = U32At(out, at + 4);
      at += 8;
      if (size > end - at) return "sub-chunk runs past its child";
      if (id < kHeaderChunk || id > kIndicesChunk) return "sub-chunk of another kind";
      // This is true for the header exactly when this is the first sub-chunk, so a later header
      // fails and so does a first chunk of another kind.
      if ((id == kHeaderChunk) != (chunks == 0)) return "header chunk not first";
      if (id == kHeaderChunk && size != kOgfHeaderSize) return "header chunk not 44 bytes";
      if (id == kTextureChunk) ++textures;
      if (id == kVerticesChunk) {
        if (size < 8) return "vertices chunk too short";
        const auto layout = FindVertexLayout(U32At(out, at));
        // The chunk holds a layout id, a record count and then the records. For example, 3 records
        // of 32 bytes need a size of 8 + 96 = 104; the 64-bit product keeps a large count from
        // wrapping.
        if (!layout || 8 + uint64_t(U32At(out, at + 4)) * layout->recordSize != size)
          return "vertex records do not fill their chunk";
      }
      last = id;
      at += size;
    }
    if (last != kIndicesChunk) return "child does not end with its indices";
    if (textures != 1) return "child without exactly one texture chunk";
  }
  return {};
}

// Calls FreeModel and then delete, the same pair LoadModelFuzzer uses after each load.
struct ModelDeleter {
  void operator()(Model* model) const {
    FreeModel(model);
    delete model;
  }
};

// What a run puts in the level's folder, removed again when it ends: the
// files, the folders made for them and the converter's own files.
class LevelFiles {
 public:
  // The spawn and output names are registered up front, so they are removed even though
  // ConvertPackedLevel never adds them.
  explicit LevelFiles(const std::filesystem::path& folder) : folder_(folder) {
    for (const char* name : {kPackedSpawnName, kPackedOutputName}) files_.push_back(folder / name);
  }
  ~LevelFiles() {
    std::error_code ignored;
    for (const auto& file : files_) std::filesystem::remove(file, ignored);
    // Folders go once empty, whichever file was the last one in them.
    for (const auto& file : files_)
      for (auto up = file.parent_path(); up != folder_ && up.has_relative_path(); up = up.parent_path())
        std::filesystem::remove(up, ignored);
  }
  LevelFiles(const LevelFiles&) = delete;
  LevelFiles& operator=(const LevelFiles&) = delete;

  void Add(const std::filesystem::path& file) { files_.push_back(file); }

 private:
  std::filesystem::path folder_;
  std::vector<std::filesystem::path> files_;
};

}  // namespace

std::string ConvertPackedLevel(const uint8_t* data, size_t size, const std::filesystem::path& folder) {
  const PackedLevel level = UnpackLevel(data, size);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Made before the spawn is written, so even that first write failing leaves none of the listed
  // files behind.
  LevelFiles made(folder);
  if (ec || !WriteAll(folder / kPackedSpawnName, level.spawn)) return "cannot write the level";
  for (const PackedFile& file : level.files) {
    // A name that clashes with a folder of another file is simply not there.
    const std::filesystem::path path = folder / file.name;
    made.Add(path);
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!ec) WriteAll(path, file.bytes);
  }

  // The converter reads its configuration file and some visuals from the current folder.
  const std::filesystem::path previous = std::filesystem::current_path(ec);
  if (ec) return "cannot tell the current folder";
  // The current folder is process-wide. Between here and the restore below there is no early
  // return, and a failed switch leaves the previous folder in place.
  std::filesystem::current_path(folder, ec);
  if (ec) return "cannot enter the level folder";
  char* text = nullptr;
  size_t textSize = 0;
  // ConvertSpawn prints into memory. text and textSize are valid only after fclose, and text is
  // then released with free.
  std::FILE* console = open_memstream(&text, &textSize);
  if (!console) std::abort();
  char program[] = "Dravik", spawnArg[] = "game.spawn", outputArg[] = "out.ogf";
  char* argv[] = {program, spawnArg, outputArg, nullptr};
  const int exitCode = ConvertSpawn(3, argv, console);
  std::fclose(console);
  const std::string transcript(text, textSize);
  std::free(text);
  std::filesystem::current_path(previous, ec);
  if (ec) return "cannot leave the level folder";

  if (exitCode != 0) return "exit code " + std::to_string(exitCode) + "\n" + transcript;
  // The staging file is named after the output; the packed files never are.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // rfind at position 0 is a starts-with test: out.ogf.tmp is reported, but out.ogf itself is
    // not.
    if (name != kPackedOutputName && name.rfind(kPackedOutputName, 0) == 0) return "temporary output left behind: " + name;
  }
  if (ec) return "cannot list the level folder";
  char fullSize[64];
  // For example, a spawn of 300 bytes expects the transcript to end with "Full size is 0x0000012C
  // (300)" and a newline.
  std::snprintf(fullSize, sizeof fullSize, "Full size is 0x%08X (%u)\n", unsigned(level.spawn.size()),
                unsigned(level.spawn.size()));
  if (transcript.size() < std::strlen(fullSize) ||
      transcript.compare(transcript.size() - std::strlen(fullSize), std::string::npos, fullSize) != 0)
    return "transcript does not end with the full size";
  std::vector<uint8_t> out;
  if (!ReadAll(folder / kPackedOutputName, out)) return "no output after success";
  if (std::string fault = CheckOutputLayout(out); !fault.empty()) return fault;

  // A null result is no fault here; only a model that does load must have the long OGF header kind
  // and pass DrawableFault.
  const std::unique_ptr<Model, ModelDeleter> model(LoadModel((folder / kPackedOutputName).c_str()));
  if (model) {
    if (model->kind != OgfLongHeader) return "output not read as an OGF model";
    if (const char* fault = DrawableFault(*model)) return std::string("output model not drawable: ") + fault;
  }
  return {};
}
