// Damaged and hostile OGF files: no read outside the file, no endless loop,
// and whatever comes back is safe to draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelChecks.h"
#include "OgfWriter.h"

namespace {

using ogf::HeaderKind;

// A 3 by 2 grid with its own texture name and a fixed box, so the visuals in one file differ by
// texture.
ogf::Visual SmallVisual(const std::string& texture) {
  ogf::Visual v = ogf::Grid(3, 2);
  v.texture = texture;
  v.box = {{0, 0, 0}, {2, 0, 1}};
  return v;
}

// Long: root header, container with two children, then a level-of-detail
// chunk in a top-level visual. Short: root header, container, bounds chunks.
std::vector<std::pair<std::string, ByteWriter>> SmallFiles() {
  std::vector<std::pair<std::string, ByteWriter>> files;
  files.emplace_back("long hierarchy",
                     ogf::Hierarchy(HeaderKind::Long, {{0, 0, 0}, {1, 1, 1}}, {SmallVisual("a"), SmallVisual("b")}));
  ByteWriter single;
  ogf::WriteVisual(single, HeaderKind::Long, SmallVisual("c"));
  // The level-of-detail chunk follows the visual at the top level of the same file.
  ogf::WriteLevelOfDetail(single, 3, 2, 2);
  files.emplace_back("long single with level of detail", single);
  files.emplace_back("short hierarchy", ogf::Hierarchy(HeaderKind::Short, {}, {SmallVisual("a"), SmallVisual("b")}));
  return files;
}

TEST(HostileOgf, TruncatedAtEveryByte) {
  for (const auto& [what, file] : SmallFiles()) {
    SCOPED_TRACE(what);
    ScratchDir dir;
    // Every prefix length, from 0 to the full size, is written to a file of its own.
    for (size_t length = 0; length <= file.Size(); ++length) {
      SCOPED_TRACE("length " + std::to_string(length));
      std::vector<uint8_t> bytes(file.Data().begin(), file.Data().begin() + length);
      // A new name each time: rewriting one file makes the file system flush it.
      ModelPtr model(LoadModel(dir.Write("cut" + std::to_string(length), bytes).string().c_str()));
      // Under 8 bytes not even the first chunk's id and size are whole, so no model comes back.
      if (length < 8) {
        EXPECT_EQ(model, nullptr);
        continue;
      }
      // What was read before the end of the file is kept.
      ASSERT_NE(model, nullptr);
      ExpectDrawable(*model);
      // Only the whole file must give at least one mesh.
      if (length == file.Size()) {
        EXPECT_GE(model->meshCount, 1u);
      }
    }
  }
}

TEST(HostileOgf, SizesNearTwoToThe32AtEveryOffset) {
  for (const auto& [what, file] : SmallFiles()) {
    SCOPED_TRACE(what);
    ScratchDir dir;
    // Every 4-byte aligned offset is overwritten in turn, whether it holds a header field or
    // payload.
    for (size_t at = 0; at + 4 <= file.Size(); at += 4) {
      // This runs through the eight values 0xFFFFFFF8 to 0xFFFFFFFF and ends when size wraps to 0.
      for (uint32_t size = 0xFFFFFFF8; size != 0; ++size) {
        SCOPED_TRACE(testing::Message() << "offset " << at << " value 0x" << std::hex << size);
        ByteWriter patched = file;
        patched.PatchU32(at, size);
        // The name holds the offset and the low three bits of the value, so each of the eight
        // patches at an offset goes to its own file.
        std::string name = std::to_string(at) + "-" + std::to_string(size & 7);
        ModelPtr model(LoadModel(dir.Write(name, patched).string().c_str()));
        if (model) ExpectDrawable(*model);
        // Returning at the first failure keeps one bad offset from repeating its report for every
        // later patch.
        if (HasFailure()) return;
      }
    }
  }
}

// Offsets of the size fields in a long hierarchy of three children followed
// by a visual at the top level.
struct LongHierarchy {
  ByteWriter file;
  size_t containerSize, childSize[3], childVerticesSize[3], topTextureSize;
};

LongHierarchy BuildLongHierarchy() {
  LongHierarchy h;
  ByteWriter& w = h.file;
  ogf::WriteHeader(w, HeaderKind::Long, {{0, 0, 0}, {2, 2, 2}});
  // A chunk's size field follows its 4-byte id, so each offset is the writer's size before
  // BeginChunk plus 4.
  h.containerSize = w.Size() + 4;
  w.BeginChunk(9);
  for (uint32_t n = 0; n < 3; ++n) {
    h.childSize[n] = w.Size() + 4;
    w.BeginChunk(n);
    ogf::Visual v = SmallVisual("child" + std::to_string(n));
    ogf::WriteHeader(w, HeaderKind::Long, v.box);
    ogf::WriteTexture(w, v.texture, v.shader);
    // This is the offset of the size field of child n's vertices chunk.
    h.childVerticesSize[n] = w.Size() + 4;
    ogf::WriteVertices(w, HeaderKind::Long, v.format, v.vertices);
    ogf::WriteIndices(w, HeaderKind::Long, v.indices);
    w.EndChunk();
  }
  w.EndChunk();
  ogf::Visual top = SmallVisual("top");
  ogf::WriteHeader(w, HeaderKind::Long, top.box);
  // This is the offset of the size field of the top-level texture chunk.
  h.topTextureSize = w.Size() + 4;
  ogf::WriteTexture(w, top.texture, top.shader);
  ogf::WriteVertices(w, HeaderKind::Long, top.format, top.vertices);
  ogf::WriteIndices(w, HeaderKind::Long, top.indices);
  return h;
}

TEST(HostileOgf, OversizedChunksKeepWhatCameBefore) {
  const LongHierarchy h = BuildLongHierarchy();
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint32_t> indexCounts;  // per mesh
  };
  // Unpatched, the file gives four meshes of 12 indices each: three children and the top visual.
  const Case cases[] = {
      {"container size plays no part", h.containerSize, {12, 12, 12, 12}},
      // Child 1 runs to the end of the file: child 2's frame reads as a texture
      // chunk with no header before it and is dropped; the top-level visual follows.
      {"child size", h.childSize[1], {12, 12, 12}},
      // The vertices swallow the indices chunk, clamped to the end of child 1.
      {"vertices chunk size", h.childVerticesSize[1], {12, 0, 12, 12}},
      // Read up to the end of the file (size + 8 must not wrap to nothing).
      {"top-level texture size", h.topTextureSize, {12, 12, 12, 0}},
  };
  for (const Case& c : cases) {
    // With the 8-byte frame added, 0xFFFFFFF7 reaches 0xFFFFFFFF and still fits in 32 bits.
    // 0xFFFFFFF8 is the first size that wraps, to 0, and 0xFFFFFFFF wraps to 7.
    for (uint32_t size : {0xFFFFFFF7u, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(testing::Message() << c.what << " 0x" << std::hex << size);
      ByteWriter patched = h.file;
      patched.PatchU32(c.offset, size);
      ModelPtr model = LoadBytes(patched);
      ASSERT_NE(model, nullptr);
      std::vector<uint32_t> indexCounts;
      // One index count per mesh, in load order, to compare with the case's list.
      for (uint32_t m = 0; m < model->meshCount; ++m) indexCounts.push_back(model->meshes[m].indexCount);
      EXPECT_EQ(indexCounts, c.indexCounts);
      ExpectDrawable(*model);
    }
  }
}

// A single vertex of format 0x112. The indices chunk that follows is all zeros, so every index in
// it is in range.
void FewVerticesFor(ByteWriter& w) { ogf::WriteVertices(w, HeaderKind::Long, 0x112, {{{0, 0, 0}, {0, 1, 0}, 0, 0}}); }

TEST(HostileOgf, CountsBeyondTheChunkKeepWhatIsPresent) {
  struct Case {
    const char* what;
    uint32_t chunk;  // 3 vertices, 4 indices
    uint32_t format;
    uint32_t count;
    size_t payloadBytes;  // after format and count (vertices) or after count (indices)
    uint32_t expected;
  };
  // Each payload holds whole records plus a partial one: 2 x 60 + 59 bytes gives 2 vertices of a
  // listed format, 3 x 32 + 31 gives 3 of an unlisted one, and 7 x 2 + 1 gives 7 indices. A count
  // of 0x80000000 times 2 bytes is 2^32, which wraps to 0 in 32 bits, and 18 bytes still give 9
  // indices.
  const Case cases[] = {
      {"vertices, listed format", 3, 1, 0xFFFFFFFF, 2 * 60 + 59, 2},
      {"vertices, unlisted format", 3, 0x999, 0xFFFFFFFF, 3 * 32 + 31, 3},
      {"vertices, unlisted format, count within", 3, 0x999, 2, 3 * 32, 2},
      {"indices (a trailing partial triangle in range stays)", 4, 0, 0xFFFFFFFF, 7 * 2 + 1, 7},
      {"indices, count 2^31", 4, 0, 0x80000000, 9 * 2, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteWriter w;
    ogf::WriteHeader(w, HeaderKind::Long);
    ogf::WriteTexture(w, "t", "s");
    // Indices are checked against vertices, so the indices case needs a vertices chunk before it.
    if (c.chunk == 4) FewVerticesFor(w);
    w.BeginChunk(c.chunk);
    // A vertices chunk starts with format and then count, while an indices chunk has only a count.
    if (c.chunk == 3) w.U32(c.format);
    w.U32(c.count).Zeros(c.payloadBytes).EndChunk();
    ModelPtr model = LoadBytes(w);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->meshCount, 1u);
    const MeshPart& mesh = model->meshes[0];
    // Vertex cases look at the vertex count and index cases at the index count.
    EXPECT_EQ(c.chunk == 3 ? mesh.vertexCount : mesh.indexCount, c.expected);
    ExpectDrawable(*model);
  }
}

// Chunk builders for files in an order the reader does not expect.
using Step = void (*)(ByteWriter&);
void Header(ByteWriter& w) { ogf::WriteHeader(w, HeaderKind::Long, {{1, 1, 1}, {3, 3, 3}}); }
void TextureA(ByteWriter& w) { ogf::WriteTexture(w, "a", "s"); }
void TextureB(ByteWriter& w) { ogf::WriteTexture(w, "b", "s"); }
void Vertices(ByteWriter& w) { ogf::WriteVertices(w, HeaderKind::Long, 1, SmallVisual("").vertices); }
void FewVertices(ByteWriter& w) { ogf::WriteVertices(w, HeaderKind::Long, 0x112, {{{0, 0, 0}, {0, 1, 0}, 0, 0}}); }
void Indices(ByteWriter& w) { ogf::WriteIndices(w, HeaderKind::Long, SmallVisual("").indices); }
// Eleven indices. Against 6 vertices the triangle 0, 1, 6 is out of range, which leaves 0, 1, 2,
// then 5, 4, 3, then the trailing pair 1, 2: 8 indices.
void BadIndices(ByteWriter& w) { ogf::WriteIndices(w, HeaderKind::Long, {0, 1, 2, 0, 1, 6, 5, 4, 3, 1, 2}); }
void Lod(ByteWriter& w) { ogf::WriteLevelOfDetail(w, 0, 1); }
// A header chunk of only 8 bytes, shorter than the box a long header holds.
void ShortHeaderChunk(ByteWriter& w) { w.BeginChunk(1).U32(0).U32(0).EndChunk(); }
void UnterminatedTexture(ByteWriter& w) { w.BeginChunk(2).Text("abc").EndChunk(); }
void EmptyTexture(ByteWriter& w) { w.BeginChunk(2).EndChunk(); }
// A level-of-detail chunk of 27 zero bytes.
void ShortLod(ByteWriter& w) { w.BeginChunk(6).Zeros(27).EndChunk(); }
// A vertices chunk with a format and nothing after it.
void EmptyVertices(ByteWriter& w) { w.BeginChunk(3).U32(1).EndChunk(); }

TEST(HostileOgf, ChunksOutOfOrder) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<uint32_t> vertexCounts, indexCounts;  // per mesh
    std::vector<std::string> textures;                // per mesh
  };
  // Each case lists the vertex counts, index counts and texture names of the meshes that must come
  // back. An empty list means no mesh at all.
  const Case cases[] = {
      {"vertices, indices and level of detail before any texture",
       {Header, Vertices, Indices, Lod}, {}, {}, {}},
      {"texture without a header leaves the earlier mesh alone",
       {Header, TextureA, Vertices, Indices, TextureB, FewVertices, BadIndices}, {6}, {12}, {"a"}},
      {"header and texture without vertices", {Header, TextureA}, {0}, {0}, {"a"}},
      {"indices without vertices are dropped", {Header, TextureA, Indices}, {0}, {0}, {"a"}},
      {"triangles past the vertices are dropped, a trailing pair in range stays",
       {Header, TextureA, Vertices, BadIndices}, {6}, {8}, {"a"}},
      {"a second vertices chunk replaces the first",
       {Header, TextureA, Vertices, FewVertices, Indices}, {1}, {0}, {"a"}},
      {"a header too short for its box still opens a slot",
       {Header, ShortHeaderChunk, TextureA, Vertices, Indices}, {6}, {12}, {"a"}},
      {"texture text without NUL", {Header, UnterminatedTexture, Vertices}, {6}, {0}, {"abc"}},
      {"empty texture chunk", {Header, EmptyTexture, Vertices}, {6}, {0}, {""}},
      {"level of detail chunk too short", {Header, TextureA, Vertices, Indices, ShortLod}, {6}, {12}, {"a"}},
      {"vertices chunk without a count", {Header, TextureA, EmptyVertices}, {0}, {0}, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteWriter w;
    // The file is built by running the steps in order.
    for (Step step : c.steps) step(w);
    ModelPtr model = LoadBytes(w);
    ASSERT_NE(model, nullptr);
    std::vector<uint32_t> vertexCounts, indexCounts;
    std::vector<std::string> textures;
    for (uint32_t m = 0; m < model->meshCount; ++m) {
      vertexCounts.push_back(model->meshes[m].vertexCount);
      indexCounts.push_back(model->meshes[m].indexCount);
      // The texture is found through the mesh's material index.
      textures.push_back(model->materials[model->meshes[m].materialIndex].textureName);
    }
    EXPECT_EQ(vertexCounts, c.vertexCounts);
    EXPECT_EQ(indexCounts, c.indexCounts);
    EXPECT_EQ(textures, c.textures);
    EXPECT_EQ(model->materialCount, c.textures.size() + SkyMaterials) << "an ignored texture adds no material";
    ExpectDrawable(*model);
  }
}

}  // namespace
