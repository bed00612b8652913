// The placed OGF writer: checks a visual file once, then copies its header,
// texture, vertices and indices chunks into children of the output, placed at
// each object that uses it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

class OutputFile;

enum OgfChunk : uint32_t { kHeaderChunk = 1, kTextureChunk = 2, kVerticesChunk = 3, kIndicesChunk = 4, kChildrenChunk = 9 };

inline constexpr uint32_t kOgfHeaderSize = 44;
// Header chunk, its header, and the children chunk's id and size.
inline constexpr uint32_t kOutputStartSize = 8 + kOgfHeaderSize + 8;
inline constexpr uint32_t kChildrenSizeOffset = 56;

struct VertexLayout {
  uint32_t recordSize;
  uint32_t positionOffset;
};
std::optional<VertexLayout> FindVertexLayout(uint32_t formatCode);

struct Point3 {
  float x, y, z;
};

struct Placement {
  float position[3];
  float rotation[3];  // radians about x, y, z
};

// The placement with its sines and cosines worked out once.
class PlacedTransform {
 public:
  explicit PlacedTransform(const Placement& placement);
  Point3 Apply(float x, float y, float z) const;
  const float* Position() const { return position_; }
  // False when every angle is zero: the placement only moves.
  bool Turned() const { return turned_; }

 private:
  float sinX_, cosX_, sinY_, cosY_, sinZ_, cosZ_;
  float position_[3];
  bool turned_;
};

Point3 TransformPoint(const Placement& placement, float x, float y, float z);

// What one visual file contributes: complete children (chunks that point into
// the file's bytes) and the notes about anything dropped, in file order.
struct PlannedChunk {
  uint32_t id;
  uint32_t offset;  // of the payload in the file
  uint32_t size;
};

struct PlannedStep {
  std::string note;                  // a console line, when the step is one
  std::vector<PlannedChunk> chunks;  // a child, otherwise
  uint32_t childSize = 0;            // sum of 8 + payload size over chunks
  std::string progress;              // the child's progress line
};

struct VisualPlan {
  std::vector<uint8_t> bytes;
  std::string badReason;  // not empty: nothing of the file is written
  std::vector<PlannedStep> steps;
};

VisualPlan PlanVisual(std::vector<uint8_t> bytes);

// Writer state for the whole run.
class OgfWriter {
 public:
  // The children chunk's size field has 32 bits: a child that would take the
  // children past childrenLimit is dropped with a note, so the field stays true.
  explicit OgfWriter(uint64_t childrenLimit = UINT32_MAX) : childrenLimit_(childrenLimit) {}

  // The 60-byte start: header chunk, zero header with version 4, empty children chunk.
  static std::vector<uint8_t> OutputStart();

  // Prints the plan's lines and writes its children placed; false when writing failed.
  bool Emit(const VisualPlan& plan, const Placement& placement, OutputFile& output, std::FILE* console);

  uint32_t ChildCount() const { return childCount_; }
  uint32_t ChildrenTotal() const { return childrenTotal_; }

 private:
  uint64_t childrenLimit_;
  uint32_t childCount_ = 0;
  uint32_t childrenTotal_ = 0;
};
