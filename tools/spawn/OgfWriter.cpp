/*
 * Turns visual files into placed children of the output. PlanVisual walks a visual's chunk tree
 * once, checks every size, and records which chunks make up each child along with the console
 * lines to print. Emit then copies those chunks from the plan's bytes for each object using the
 * visual, moving the header's bounds and every vertex position by the object's placement. The
 * writer's child count and running total persist across Emit calls, so children are numbered in
 * output order and the total can be patched in at the end. OutputStart builds the fixed bytes that
 * precede the children.
 */
#include "OgfWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "FileIo.h"

// U32At, PutU32 and the direct float copies read and write the file's bytes in host order.
static_assert(std::endian::native == std::endian::little, "files are little-endian and copied as they stand");

// Gives each vertex record's size and the offset of its three position floats. Format 2 with 10
// vertices needs a chunk of 8 + 10 × 64 = 648 bytes.
std::optional<VertexLayout> FindVertexLayout(uint32_t formatCode) {
  switch (formatCode) {
    case 1:
    case 0x12071980: return VertexLayout{60, 0};
    case 2:
    case 0x240e3300: return VertexLayout{64, 4};
    case 3: return VertexLayout{70, 6};
    case 4: return VertexLayout{76, 8};
    case 0x112: return VertexLayout{32, 0};
    default: return std::nullopt;
  }
}

PlacedTransform::PlacedTransform(const Placement& placement) {
  // Sines and cosines of the 32-bit angles.
  auto sine = [](float a) { return static_cast<float>(std::sin(static_cast<double>(a))); };
  auto cosine = [](float a) { return static_cast<float>(std::cos(static_cast<double>(a))); };
  sinX_ = sine(placement.rotation[0]);
  cosX_ = cosine(placement.rotation[0]);
  sinY_ = sine(placement.rotation[1]);
  cosY_ = cosine(placement.rotation[1]);
  sinZ_ = sine(placement.rotation[2]);
  cosZ_ = cosine(placement.rotation[2]);
  for (int i = 0; i < 3; ++i) position_[i] = placement.position[i];
  // A -0 angle compares equal to 0, so it counts as unturned.
  turned_ = placement.rotation[0] != 0 || placement.rotation[1] != 0 || placement.rotation[2] != 0;
}

// Turns about X, then Y, then Z, then adds the position. With only Z at π/2, (1,0,0) goes to about
// (0,1,0) before the shift.
Point3 PlacedTransform::Apply(float x, float y, float z) const {
  // Every step rounds to float, as the stored intermediates did.
  const float y1 = y * cosX_ - z * sinX_;
  const float z1 = y * sinX_ + z * cosX_;
  const float x2 = x * cosY_ - z1 * sinY_;
  const float z2 = x * sinY_ + z1 * cosY_;
  const float x3 = x2 * cosZ_ - y1 * sinZ_;
  const float y3 = x2 * sinZ_ + y1 * cosZ_;
  return {x3 + position_[0], y3 + position_[1], z2 + position_[2]};
}

Point3 TransformPoint(const Placement& placement, float x, float y, float z) {
  return PlacedTransform(placement).Apply(x, y, z);
}

namespace {

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// Walks a visual file's chunks the way the writer consumes them, with every
// size checked against what encloses it, and collects the children to write.
class Planner {
 public:
  explicit Planner(VisualPlan& plan) : plan_(plan), bytes_(plan.bytes) {}

  // childNumber persists across children chunks. A sub-chunk whose id equals the next expected
  // number is opened as a child. Any other sub-chunk is handled as a plain chunk, as top-level
  // chunks are.
  void Run() {
    const size_t end = bytes_.size();
    size_t pos = 0;
    uint32_t childNumber = 0;  // children of this file met so far
    // Fewer than four bytes left cannot hold another id: the file has ended.
    while (end - pos >= 4 && Ok()) {
      uint32_t id, size;
      if (!ReadHeader(pos, end, id, size)) return;
      const size_t payload = pos;
      pos += size;
      if (id != kChildrenChunk) {
        Handle(id, payload, size);
        continue;
      }
      size_t at = payload;
      const size_t childrenEnd = payload + size;
      while (at < childrenEnd && Ok()) {
        uint32_t subId, subSize;
        if (!ReadHeader(at, childrenEnd, subId, subSize)) return;
        if (subId == childNumber) {
          size_t inner = at;
          const size_t childEnd = at + subSize;
          while (inner < childEnd && Ok()) {
            uint32_t chunkId, chunkSize;
            if (!ReadHeader(inner, childEnd, chunkId, chunkSize)) return;
            Handle(chunkId, inner, chunkSize);
            inner += chunkSize;
          }
          ++childNumber;
        } else {
          Handle(subId, at, subSize);
        }
        at += subSize;
      }
    }
    // A child left open would swallow the next visual's chunks and break the numbering.
    if (Ok() && open_) Drop("no indices chunk");
  }

 private:
  // The first failure reason wins; later ones are dropped.
  bool Ok() const { return plan_.badReason.empty(); }

  void Fail(std::string reason) {
    if (Ok()) plan_.badReason = std::move(reason);
  }

  // Reads an 8-byte chunk header at pos (moved past it); the chunk must end by limit.
  bool ReadHeader(size_t& pos, size_t limit, uint32_t& id, uint32_t& size) {
    // pos never passes limit here, so the subtraction cannot wrap.
    if (limit - pos < 8) {
      Fail("chunk sizes do not add up");
      return false;
    }
    id = U32At(bytes_, pos);
    size = U32At(bytes_, pos + 4);
    pos += 8;
    if (size > limit - pos) {
      Fail("chunk sizes do not add up");
      return false;
    }
    return true;
  }

  // A step without chunks only carries a console line that Emit prints.
  void Note(std::string line) {
    PlannedStep step;
    step.note = std::move(line);
    plan_.steps.push_back(std::move(step));
  }

  void Drop(const char* reason) {
    Note(std::string("\t\t!!! OGF child dropped: ") + reason + "\n");
    open_ = false;
  }

  void Stray(uint32_t id) {
    char line[64];
    std::snprintf(line, sizeof line, "\t\t!!! OGF chunk %u outside a child dropped\n", id);
    Note(line);
  }

  // A header opens a child, textures are counted, and indices close it. A header met while a child
  // is open is ignored. The vertex format and size are checked even outside a child, so one bad
  // vertices chunk rejects the whole file.
  void Handle(uint32_t id, size_t offset, uint32_t size) {
    const PlannedChunk chunk{id, static_cast<uint32_t>(offset), size};
    switch (id) {
      case kHeaderChunk:
        if (open_) return;  // passed over while a child is open
        if (size != kOgfHeaderSize) return Fail("header is not 44 bytes");
        open_ = true;
        textures_ = 0;
        ordered_ = true;
        child_ = PlannedStep{};
        Add(chunk, "\t\twriting blocks: sub-head, 01, ");
        return;
      case kTextureChunk:
        if (!open_) return Stray(id);
        ++textures_;
        Add(chunk, "02, ");
        return;
      case kVerticesChunk: {
        if (size < 8) return Fail("vertices chunk too short");
        const uint32_t format = U32At(bytes_, offset);
        const auto layout = FindVertexLayout(format);
        if (!layout) {
          char reason[48];
          std::snprintf(reason, sizeof reason, "unknown vertex format 0x%X", format);
          return Fail(reason);
        }
        // The product is taken in 64 bits so a huge count cannot wrap. size - 8 cannot underflow
        // after the check above.
        const uint64_t records = uint64_t(U32At(bytes_, offset + 4)) * layout->recordSize;
        if (records != size - 8u) return Fail("vertex count does not match its chunk");
        if (!open_) return Stray(id);
        if (textures_ == 0) ordered_ = false;
        Add(chunk, "03, ");
        return;
      }
      case kIndicesChunk: {
        if (!open_) return Stray(id);
        if (textures_ == 0) ordered_ = false;
        Add(chunk, "04. ");
        // A dropped child leaves its chunks in child_, and the next header resets them.
        if (!ordered_) return Drop("no texture chunk before its data");
        if (textures_ > 1) return Drop("more than one texture chunk");
        char tail[32];
        // childSize sums 8 + size per chunk. A 44-byte header, 16-byte texture, 648-byte vertices
        // and 100-byte indices give 52 + 24 + 656 + 108 = 840.
        std::snprintf(tail, sizeof tail, "size is %u\n", child_.childSize);
        child_.progress += tail;
        plan_.steps.push_back(std::move(child_));
        open_ = false;
        return;
      }
      default: return;
    }
  }

  void Add(const PlannedChunk& chunk, const char* progress) {
    child_.chunks.push_back(chunk);
    child_.childSize += 8 + chunk.size;
    child_.progress += progress;
  }

  VisualPlan& plan_;
  const std::vector<uint8_t>& bytes_;
  bool open_ = false;
  unsigned textures_ = 0;
  bool ordered_ = true;
  PlannedStep child_;
};

void PutU32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

// The header's box and sphere centre follow the object, so the viewer culls
// it where its geometry stands; turning keeps the radius. An object that only
// moves gets the box moved as it stands (an inverted box stays inverted).
void PlaceHeader(uint8_t* header, const PlacedTransform& transform) {
  // The box is six floats at offset 4, minimum xyz then maximum xyz, and the centre is at 28. When
  // turned, all eight corners are moved and a new min/max is taken. The unit box turned π/2 about
  // Z spans x from -1 to 0 and y from 0 to 1 before the shift.
  float box[6], centre[3];
  std::memcpy(box, header + 4, sizeof box);
  std::memcpy(centre, header + 28, sizeof centre);
  const float* p = transform.Position();
  if (!transform.Turned()) {
    // i % 3 adds the same position to both the minimum and the maximum.
    for (int i = 0; i < 6; ++i) box[i] += p[i % 3];
    // Adding a zero would turn a position of -0 into +0.
    for (int i = 0; i < 3; ++i) centre[i] = centre[i] == 0 ? p[i] : centre[i] + p[i];
  } else {
    float placed[6];
    for (int corner = 0; corner < 8; ++corner) {
      const Point3 q = transform.Apply(box[corner & 1 ? 3 : 0], box[corner & 2 ? 4 : 1], box[corner & 4 ? 5 : 2]);
      const float xyz[3] = {q.x, q.y, q.z};
      for (int i = 0; i < 3; ++i) {
        placed[i] = corner ? std::min(placed[i], xyz[i]) : xyz[i];
        placed[i + 3] = corner ? std::max(placed[i + 3], xyz[i]) : xyz[i];
      }
    }
    std::memcpy(box, placed, sizeof box);
    const Point3 c = transform.Apply(centre[0], centre[1], centre[2]);
    centre[0] = c.x;
    centre[1] = c.y;
    centre[2] = c.z;
  }
  std::memcpy(header + 4, box, sizeof box);
  std::memcpy(header + 28, centre, sizeof centre);
}

}  // namespace

VisualPlan PlanVisual(std::vector<uint8_t> bytes) {
  VisualPlan plan;
  plan.bytes = std::move(bytes);
  Planner(plan).Run();
  // A rejected plan keeps no steps, so Emit only prints its reason. The plan stays cached for
  // later objects.
  if (!plan.badReason.empty()) plan.steps.clear();
  return plan;
}

// The children chunk's size is left zero here and patched once every child is written.
std::vector<uint8_t> OgfWriter::OutputStart() {
  std::vector<uint8_t> start(kOutputStartSize, 0);
  PutU32(&start[0], kHeaderChunk);
  PutU32(&start[4], kOgfHeaderSize);
  start[8] = 4;  // version
  PutU32(&start[52], kChildrenChunk);
  return start;
}

bool OgfWriter::Emit(const VisualPlan& plan, const Placement& placement, OutputFile& output, std::FILE* console) {
  if (!plan.badReason.empty()) {
    std::fprintf(console, "\t\t!!! OGF BAD: %s\n", plan.badReason.c_str());
    // A bad visual is only reported; the walk continues.
    return true;
  }
  const PlacedTransform transform(placement);
  for (const PlannedStep& step : plan.steps) {
    if (step.chunks.empty()) {
      std::fputs(step.note.c_str(), console);
      continue;
    }
    // Checked in 64 bits. A dropped child does not advance childCount_, so numbering stays
    // consecutive.
    if (childrenTotal_ + 8 + uint64_t(step.childSize) > childrenLimit_) {
      std::fputs("\t\t!!! OGF child dropped: the output would pass 4 GiB\n", console);
      continue;
    }
    // The whole child is built first, so its size goes out with its header.
    uint8_t* out = output.Append(8 + size_t(step.childSize));
    if (!out) return false;
    // The child id is the running count over all objects.
    PutU32(out, childCount_);
    PutU32(out + 4, step.childSize);
    out += 8;
    for (const PlannedChunk& chunk : step.chunks) {
      PutU32(out, chunk.id);
      PutU32(out + 4, chunk.size);
      out += 8;
      std::memcpy(out, plan.bytes.data() + chunk.offset, chunk.size);
      // Only the copy in the output is changed, so plan.bytes stays unplaced for the next object.
      if (chunk.id == kHeaderChunk) {
        PlaceHeader(out, transform);
      } else if (chunk.id == kVerticesChunk) {
        uint32_t format, count;
        std::memcpy(&format, out, 4);
        std::memcpy(&count, out + 4, 4);
        // Planning already checked this format and that count × recordSize fills the chunk, so the
        // layout exists and the loop stays inside it.
        const VertexLayout layout = *FindVertexLayout(format);
        uint8_t* record = out + 8 + layout.positionOffset;
        for (uint32_t i = 0; i < count; ++i, record += layout.recordSize) {
          float xyz[3];
          std::memcpy(xyz, record, sizeof xyz);
          const Point3 placed = transform.Apply(xyz[0], xyz[1], xyz[2]);
          std::memcpy(record, &placed, sizeof placed);
        }
      }
      out += chunk.size;
    }
    std::fputs(step.progress.c_str(), console);
    ++childCount_;
    // This total becomes the children chunk's size.
    childrenTotal_ += 8 + step.childSize;
  }
  return true;
}
