/*
 * Checks three converter steps: TransformPoint's rotation order, how PlanVisual splits a visual
 * file into per-child steps, and OgfWriter's cap on total child size. PlanVisual takes a whole
 * file's bytes. It returns either a refusal reason with no steps, or steps that each carry chunks
 * and a child size, or only a console note. Outcome flattens that result into the three lists the
 * tables compare. Inputs come from the SpawnFixtures writers, so expected sizes are ChildSize of
 * the same mesh rather than hand-counted numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FileIo.h"
#include "OgfWriter.h"
#include "SpawnFixtures.h"

namespace {

// The cosine of this float is not exactly zero, which is why the comparisons below allow 1e-6.
constexpr float kHalfPi = 1.5707964f;

// With x and y both turned by π/2, (0,1,0) goes to (0,0,1) about x and then to (-1,0,0) about y; y
// first would leave (0,0,1). In the last case (1,0,0) turns to (0,1,0) before the position moves
// it to (10,21,30).
TEST(TransformPoint, RotationsComeInTheirOrderThenThePosition) {
  const struct {
    Placement placement;
    Point3 in, out;
  } cases[] = {
      {{{0, 0, 0}, {0, 0, 0}}, {1.5f, -2.5f, 3.5f}, {1.5f, -2.5f, 3.5f}},
      {{{0, 0, 0}, {0, kHalfPi, 0}}, {1, 0, 0}, {0, 0, 1}},
      {{{0, 0, 0}, {kHalfPi, 0, 0}}, {0, 1, 0}, {0, 0, 1}},
      {{{0, 0, 0}, {0, 0, kHalfPi}}, {1, 0, 0}, {0, 1, 0}},
      {{{0, 0, 0}, {kHalfPi, kHalfPi, 0}}, {0, 1, 0}, {-1, 0, 0}},  // x first
      {{{10, 20, 30}, {0, 0, 0}}, {1, 2, 3}, {11, 22, 33}},
      {{{10, 20, 30}, {0, 0, kHalfPi}}, {1, 0, 0}, {10, 21, 30}},
  };
  for (const auto& c : cases) {
    const Point3 p = TransformPoint(c.placement, c.in.x, c.in.y, c.in.z);
    EXPECT_NEAR(p.x, c.out.x, 1e-6) << c.in.x << "," << c.in.y << "," << c.in.z;
    EXPECT_NEAR(p.y, c.out.y, 1e-6);
    EXPECT_NEAR(p.z, c.out.z, 1e-6);
  }
}

// Concatenates the writers' bytes in list order, to build files whose chunks are not laid out as
// VisualChunks lays them.
std::vector<uint8_t> Join(std::initializer_list<ByteWriter> parts) {
  std::vector<uint8_t> bytes;
  for (const ByteWriter& part : parts) bytes.insert(bytes.end(), part.Data().begin(), part.Data().end());
  return bytes;
}

struct PlanOutcome {
  std::string badReason;
  std::vector<std::string> notes;
  std::vector<uint32_t> childSizes;
};

// A step with no chunks contributes only its note, and any other step only its child size, so one
// table can state both the console text and the kept children.
PlanOutcome Outcome(std::vector<uint8_t> bytes) {
  const VisualPlan plan = PlanVisual(std::move(bytes));
  PlanOutcome outcome{plan.badReason, {}, {}};
  for (const PlannedStep& step : plan.steps) {
    if (step.chunks.empty())
      outcome.notes.push_back(step.note);
    else
      outcome.childSizes.push_back(step.childSize);
  }
  return outcome;
}

// Chunks 5 and 6 mixed in add nothing: the child still measures ChildSize(mesh), which counts only
// chunks 1 to 4. Three trailing bytes are ignored, unlike the five in the cut-off header case
// below.
TEST(PlanVisual, WellFormedVisualsGiveOneChildPerSubVisual) {
  const VisualMesh mesh = TriangleMesh();
  const uint32_t size = ChildSize(mesh);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> children;
  } cases[] = {
      {"single visual", VisualChunks(mesh).Data(), {size}},
      {"hierarchy of three", HierarchyVisual({mesh, mesh, mesh}).Data(), {size, size, size}},
      {"other chunks are left out", Join({ByteWriter().Chunk(1, HeaderPayload(mesh)), ByteWriter().Chunk(6, ByteWriter().Zeros(28)),
                                          ByteWriter().Chunk(2, TexturePayload(mesh)), ByteWriter().Chunk(3, VerticesPayload(mesh)),
                                          ByteWriter().Chunk(4, IndicesPayload(mesh)), ByteWriter().Chunk(5, ByteWriter().Zeros(9))}),
       {size}},
      // A header numbered out of turn inside the children chunk is taken as a header chunk.
      {"child numbered out of turn",
       ByteWriter().BeginChunk(9).Chunk(1, HeaderPayload(mesh)).Chunk(0, VisualChunks(mesh)).Chunk(7, ByteWriter().Zeros(3)).EndChunk().Data(),
       {size}},
      {"fewer than four trailing bytes end the file", Join({VisualChunks(mesh), ByteWriter().Zeros(3)}), {size}},
      {"empty file", {}, {}},
  };
  for (const auto& c : cases) {
    const PlanOutcome outcome = Outcome(c.bytes);
    EXPECT_EQ(outcome.badReason, "") << c.what;
    EXPECT_TRUE(outcome.notes.empty()) << c.what;
    EXPECT_EQ(outcome.childSizes, c.children) << c.what;
  }
}

// A refused file yields no steps at all, not even for chunks that read well before the fault.
TEST(PlanVisual, InconsistentFilesAreRefusedWhole) {
  const VisualMesh mesh = TriangleMesh();
  ByteWriter shortHeader;
  shortHeader.Chunk(1, ByteWriter().U32(4)).Chunk(2, TexturePayload(mesh)).Chunk(3, VerticesPayload(mesh)).Chunk(4, IndicesPayload(mesh));
  VisualMesh unknownFormat = mesh;
  unknownFormat.format = 5;
  // 0x04444445 records of 60 bytes wrap to 44 bytes in 32 bits.
  const ByteWriter overflowing = ByteWriter().U32(1).U32(0x04444445).Zeros(44);
  ByteWriter countTooBig = VerticesPayload(mesh);
  countTooBig.PatchU32(4, 4);
  ByteWriter pastEnd = VisualChunks(mesh);
  // 8 + 44 passes the header chunk, 8 plus the texture payload passes the texture chunk, and 4
  // more passes the vertices chunk's id.
  pastEnd.PatchU32(8 + 44 + 8 + TexturePayload(mesh).Size() + 4, 10000);  // the vertices chunk's size
  ByteWriter childOverrun = HierarchyVisual({mesh});
  childOverrun.PatchU32(8 + 44 + 8 + 4, ChildSize(mesh) - 9);  // child 0 claims less than its chunks

  // In the overflow case the 44 zero bytes equal the wrapped product, so the count is caught only
  // by a check that does not wrap in 32 bits.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"header of the 4-byte kind", shortHeader.Data(), "header is not 44 bytes"},
      {"vertex format not in the table", VisualChunks(unknownFormat).Data(), "unknown vertex format 0x5"},
      {"count times record size overflows",
       Join({ByteWriter().Chunk(1, HeaderPayload(mesh)).Chunk(2, TexturePayload(mesh)).Chunk(3, overflowing)}),
       "vertex count does not match its chunk"},
      {"count beyond the chunk",
       Join({ByteWriter().Chunk(1, HeaderPayload(mesh)).Chunk(2, TexturePayload(mesh)).Chunk(3, countTooBig)}),
       "vertex count does not match its chunk"},
      {"vertices chunk without its count", Join({ByteWriter().Chunk(1, HeaderPayload(mesh)).Chunk(3, ByteWriter().U32(1))}),
       "vertices chunk too short"},
      {"chunk past the end of the file", pastEnd.Data(), "chunk sizes do not add up"},
      {"child sizes do not add up", childOverrun.Data(), "chunk sizes do not add up"},
      {"chunk header cut off", Join({VisualChunks(mesh), ByteWriter().U32(1).U8(0)}), "chunk sizes do not add up"},
  };
  for (const auto& c : cases) {
    const PlanOutcome outcome = Outcome(c.bytes);
    EXPECT_EQ(outcome.badReason, c.reason) << c.what;
    EXPECT_TRUE(outcome.childSizes.empty()) << c.what;
    EXPECT_TRUE(outcome.notes.empty()) << c.what;
  }
}

// A child opens at a header chunk and closes at its indices chunk. Chunks met outside an open
// child are dropped one note each, and a child missing its texture or indices, or holding two
// textures, is dropped whole. The file stays accepted and the other children are kept.
TEST(PlanVisual, IncompleteChildrenAreDroppedWithANote) {
  const VisualMesh mesh = TriangleMesh();
  const uint32_t size = ChildSize(mesh);
  const ByteWriter header = ByteWriter().Chunk(1, HeaderPayload(mesh));
  const ByteWriter texture = ByteWriter().Chunk(2, TexturePayload(mesh));
  const ByteWriter vertices = ByteWriter().Chunk(3, VerticesPayload(mesh));
  const ByteWriter indices = ByteWriter().Chunk(4, IndicesPayload(mesh));
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<std::string> notes;
    std::vector<uint32_t> children;
  } cases[] = {
      {"no indices chunk", Join({header, texture, vertices}), {"\t\t!!! OGF child dropped: no indices chunk\n"}, {}},
      {"last sub-visual without indices", Join({VisualChunks(mesh), header, texture}),
       {"\t\t!!! OGF child dropped: no indices chunk\n"}, {size}},
      {"texture before any header", Join({texture, VisualChunks(mesh)}),
       {"\t\t!!! OGF chunk 2 outside a child dropped\n"}, {size}},
      {"indices after the child closed", Join({VisualChunks(mesh), vertices, indices}),
       {"\t\t!!! OGF chunk 3 outside a child dropped\n", "\t\t!!! OGF chunk 4 outside a child dropped\n"}, {size}},
      {"no texture chunk", Join({header, vertices, indices}),
       {"\t\t!!! OGF child dropped: no texture chunk before its data\n"}, {}},
      {"two texture chunks", Join({header, texture, texture, vertices, indices, VisualChunks(mesh)}),
       {"\t\t!!! OGF child dropped: more than one texture chunk\n"}, {size}},
  };
  for (const auto& c : cases) {
    const PlanOutcome outcome = Outcome(c.bytes);
    EXPECT_EQ(outcome.badReason, "") << c.what;
    EXPECT_EQ(outcome.notes, c.notes) << c.what;
    EXPECT_EQ(outcome.childSizes, c.children) << c.what;
  }
}

// The third Emit would bring the total to 3 * child, past 2 * child + 7, so it only prints a note
// and still returns true.
TEST(OgfWriter, ChildrenPastTheSizeFieldAreDroppedWithANote) {
  const VisualMesh mesh = TriangleMesh();
  const VisualPlan plan = PlanVisual(VisualChunks(mesh).Data());
  const uint32_t child = 8 + ChildSize(mesh);
  // Room for two children and a little more: the third would not fit.
  OgfWriter writer(2 * child + 7);
  ScratchDir dir;
  OutputFile output;
  const std::string path = (dir.Path() / "out.ogf").string();
  ASSERT_TRUE(output.Open(path));
  // Opened for update so the same handle can read back, after the rewind, what Emit printed.
  std::FILE* console = std::fopen((dir.Path() / "console.txt").string().c_str(), "w+b");
  ASSERT_NE(console, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(writer.Emit(plan, Placement{}, output, console));
  EXPECT_EQ(writer.ChildCount(), 2u);
  EXPECT_EQ(writer.ChildrenTotal(), 2 * child);
  ASSERT_TRUE(output.Commit());
  // The committed file holds just the two children's bytes, matching ChildrenTotal.
  EXPECT_EQ(ReadWholeFile(path).size(), 2 * child);

  std::rewind(console);
  std::string text;
  for (int c; (c = std::fgetc(console)) != EOF;) text += static_cast<char>(c);
  std::fclose(console);
  const std::string progress = ProgressLine(ChildSize(mesh)) + "\n";
  EXPECT_EQ(text, progress + progress + "\t\t!!! OGF child dropped: the output would pass 4 GiB\n");
}

}  // namespace
