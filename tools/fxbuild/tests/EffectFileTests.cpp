// The container writer against the check the viewer runs before the effect
// framework reads a file: what the builder writes passes, damaged files do not,
// and no input makes the check read outside it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "EffectFile.h"
#include "EffectWriter.h"
#include "TarvexEffect.h"

namespace {

// The shader end token, the last word of every shader FakeAssemble returns.
constexpr uint32_t End = 0x0000FFFFu;

// Stands in for the platform's assembler: a version token, one instruction and the end.
std::vector<uint32_t> FakeAssemble(const std::string& source, const std::vector<std::pair<std::string, std::string>>&) {
  // Any source that mentions ps_2_0 gets the pixel version token and every other source the vertex
  // one. The macros are ignored, so all six techniques get identical code.
  const bool pixel = source.find("ps_2_0") != std::string::npos;
  return {pixel ? 0xFFFF0200u : 0xFFFE0200u, 0x02000001u, 0x800F0000u, 0x90E40000u, End};
}

std::string ReadSource(const char* name) {
  // A file that cannot be opened gives an empty string, and so no bindings.
  std::ifstream in(std::string(TARVEX_SHADER_DIR) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<uint8_t> TarvexEffectBytes() {
  fx::EffectDesc effect;
  std::string error;
  // EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void. The
  // bytes are written and returned even when the build fails.
  EXPECT_TRUE(fx::BuildTarvexEffect(ReadSource("normal_map.vsh"), ReadSource("normal_map.psh"), FakeAssemble, &effect,
                                    &error))
      << error;
  return fx::WriteEffect(effect);
}

// Runs the check on an exact-size copy, so reading past the end is caught by the sanitizer.
bool Sound(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> copy(bytes);
  // An empty copy passes nullptr, so the check is also run with no data pointer at all.
  return fx::EffectFileIsSound(copy.empty() ? nullptr : copy.data(), copy.size());
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t word;
  // memcpy reads a word at any byte offset, in the host's byte order.
  std::memcpy(&word, bytes.data() + at, 4);
  return word;
}

void SetWord(std::vector<uint8_t>* bytes, size_t at, uint32_t word) { std::memcpy(bytes->data() + at, &word, 4); }

// File positions of the header's parts in a written effect.
struct Layout {
  size_t header;      // parameter count
  size_t parameters;  // first parameter record
  size_t firstTechnique;
};

Layout LayoutOf(const std::vector<uint8_t>& bytes) {
  Layout layout;
  // Word 4 gives the header's offset counted from byte 8, so a value of 0x100 puts the header at
  // byte 264.
  layout.header = 8 + WordAt(bytes, 4);
  // The header takes 16 bytes. The tests read the parameter count at 0, the technique count at 4
  // and the object count at 12.
  layout.parameters = layout.header + 16;
  // The offset assumes 16 bytes per parameter record, which holds only when no parameter has
  // annotations.
  layout.firstTechnique = layout.parameters + 16 * WordAt(bytes, layout.header);  // no annotations
  return layout;
}

TEST(EffectFile, TheBuiltEffectPassesTheCheck) {
  const std::vector<uint8_t> bytes = TarvexEffectBytes();
  ASSERT_GT(bytes.size(), 64u);
  EXPECT_EQ(WordAt(bytes, 0), fx::EffectTag);
  const Layout layout = LayoutOf(bytes);
  EXPECT_EQ(WordAt(bytes, layout.header), fx::TarvexParameters().size());
  // Six techniques, one per TarvexTechniques recipe.
  EXPECT_EQ(WordAt(bytes, layout.header + 4), 6u);
  EXPECT_TRUE(Sound(bytes));
}

TEST(EffectFile, EveryTruncationIsRefused) {
  const std::vector<uint8_t> bytes = TarvexEffectBytes();
  // Only the padding after the last name may go without harm.
  for (size_t length = 0; length + 4 <= bytes.size(); ++length) {
    // Each prefix from empty up to size - 4 is tried, so a 1000-byte file is cut at every length
    // from 0 to 996.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_FALSE(Sound(cut)) << "length " << length;
  }
}

TEST(EffectFile, DamagedBytesNeverLeadTheCheckOutside) {
  const std::vector<uint8_t> bytes = TarvexEffectBytes();
  // The fixed seed gives the same damage on each run, so a failure can be replayed.
  std::mt19937 random(12345);
  std::uniform_int_distribution<size_t> position(0, bytes.size() - 1);
  static const uint8_t Values[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0x10};
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> damaged = bytes;
    // One to four bytes are overwritten, cycling with the round. A position may be hit twice.
    const int flips = 1 + round % 4;
    // The new byte is one of a few edge values XORed with a random byte.
    for (int f = 0; f < flips; ++f) damaged[position(random)] = Values[random() % 6] ^ static_cast<uint8_t>(random());
    Sound(damaged);  // the sanitizer fails the test on any read outside
  }
}

TEST(EffectFile, HostileContainersAreRefused) {
  const std::vector<uint8_t> good = TarvexEffectBytes();
  const Layout layout = LayoutOf(good);
  const size_t technique = layout.firstTechnique;
  const size_t firstState = technique + 12 + 12;  // technique words, then pass words
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> damage;
  };
  // Each case overwrites one word of a fresh copy. Offsets stored in the file count from byte 8,
  // hence the "8 + WordAt(...)" pattern for finding what a record points to.
  const Case cases[] = {
      {"header past the end", [](auto* b) { SetWord(b, 4, 0xFFFFFF00u); }},
      {"parameter count beyond the file", [&](auto* b) { SetWord(b, layout.header, 0x10000); }},
      {"no objects", [&](auto* b) { SetWord(b, layout.header + 12, 0); }},
      {"type offset outside", [&](auto* b) { SetWord(b, layout.parameters, 0x7FFFFFF0u); }},
      {"value offset outside", [&](auto* b) { SetWord(b, layout.parameters + 4, 0x7FFFFFF0u); }},
      {"name longer than the file",
       [&](auto* b) { SetWord(b, 8 + WordAt(*b, 8 + WordAt(*b, layout.parameters) + 8), 0x7FFFFFFFu); }},
      {"pass count beyond the file", [&](auto* b) { SetWord(b, technique + 8, 0xFFFF); }},
      {"state outside the framework's table", [&](auto* b) { SetWord(b, firstState, fx::StateOperationCount); }},
      {"pixel-shader state holding a vertex shader", [&](auto* b) { SetWord(b, firstState, fx::PixelShaderState); }},
      {"object id past the object count",
       [&](auto* b) { SetWord(b, 8 + WordAt(*b, firstState + 12), WordAt(*b, layout.header + 12)); }},
      {"texture object id past the object count",
       [&](auto* b) {
         // Record 8 in TarvexParameters order is colorMapTexture. The second word of a parameter
         // record is its value offset, and a texture's value is its object id.
         const size_t textureParameter = layout.parameters + 16 * 8;
         SetWord(b, 8 + WordAt(*b, textureParameter + 4), 0xFFFFFFFFu);
       }},
  };
  // Without this, the refusals below would prove nothing about the damage.
  ASSERT_TRUE(Sound(good));
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = good;
    c.damage(&damaged);
    EXPECT_FALSE(Sound(damaged)) << c.what;
  }
}

// A minimal effect: one texture parameter, one technique whose pass sets a
// pixel shader and stage 0 from the texture; resources are the file's tail.
std::vector<uint8_t> SmallEffect(const std::string& textureName, const std::vector<uint32_t>& shader) {
  fx::EffectDesc effect;
  effect.parameters.push_back({fx::TextureType("colorMapTexture"), {}});
  // The fields of a state record: operation, index, shader words, texture parameter name.
  fx::PassDesc pass{"P0", {{fx::PixelShaderState, 0, shader, {}}, {fx::TextureState, 0, {}, textureName}}};
  effect.techniques.push_back({"T", {pass}});
  return fx::WriteEffect(effect);
}

TEST(EffectFile, ResourcesMustNameWhatTheEffectHas) {
  // Mentioning ps_2_0 makes FakeAssemble return a pixel shader, matching PixelShaderState.
  const std::vector<uint32_t> shader = FakeAssemble("ps_2_0", {});
  EXPECT_TRUE(Sound(SmallEffect("colorMapTexture", shader)));
  EXPECT_FALSE(Sound(SmallEffect("missingTexture", shader)));
  EXPECT_FALSE(Sound(SmallEffect("colorMapTexture", {0xFFFF0200u, 0x02000001u})));  // no end token

  // Usage 2 (array selector) and 1 for a shader state are not taken.
  std::vector<uint8_t> bytes = SmallEffect("colorMapTexture", shader);
  const Layout layout = LayoutOf(bytes);
  // The resources start after the technique (12 bytes), the pass (12), two 16-byte state records
  // and 8 more bytes. The word 16 bytes in holds the usage.
  const size_t resources = layout.firstTechnique + 12 + 12 + 2 * 16 + 8;
  // Confirms the offset arithmetic before anything is overwritten.
  ASSERT_EQ(WordAt(bytes, resources + 16), fx::ObjectData);
  SetWord(&bytes, resources + 16, fx::ArraySelector);
  EXPECT_FALSE(Sound(bytes));
  SetWord(&bytes, resources + 16, fx::ParameterName);
  EXPECT_FALSE(Sound(bytes));
}

TEST(EffectFile, TextAndTooShortFiles) {
  EXPECT_FALSE(Sound({}));
  // Three bytes are too few even for the tag word.
  EXPECT_FALSE(Sound({'t', 'e', 'x'}));
  const std::string text = "technique T { pass P0 { } }";
  EXPECT_TRUE(Sound(std::vector<uint8_t>(text.begin(), text.end())));  // the framework compiles text itself
  std::vector<uint8_t> tagOnly(4);
  // A correct tag with nothing after it is still refused.
  SetWord(&tagOnly, 0, fx::EffectTag);
  EXPECT_FALSE(Sound(tagOnly));
}

std::vector<uint8_t> AsBytes(const std::vector<uint32_t>& words) {
  // Host byte order, the same as WordAt reads.
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

bool ShaderSound(const std::vector<uint32_t>& words) {
  const std::vector<uint8_t> bytes = AsBytes(words);
  return fx::ShaderBytecodeIsSound(bytes.data(), bytes.size());
}

TEST(EffectFile, ShaderBytecodeChecks) {
  const std::vector<fx::ParameterDesc> parameters = fx::TarvexParameters();
  // A vertex shader, since the source text has no ps_2_0.
  const std::vector<uint32_t> plain = FakeAssemble("vs_2_0", {});
  const std::vector<uint32_t> withTable =
      fx::AddConstantTable(plain, {{"worldViewProjectionMatrix", 0}, {"light", 13}}, parameters);
  ASSERT_FALSE(withTable.empty());
  EXPECT_TRUE(ShaderSound(withTable));
  // The table goes in as a comment right after the version token: word 1 is the comment token and
  // word 2 the tag.
  EXPECT_EQ(withTable[2], fx::ConstantTableTag);

  struct Case {
    const char* what;
    std::function<void(std::vector<uint32_t>*)> damage;
    bool sound;
  };
  // Indices from 3 on address the table's own words, which start after the tag. In the comment
  // case, word 1 keeps the comment opcode but claims 0x7000 words. In the last case, the fake's
  // one instruction token, which sits four words from the end, claims more operand words than are
  // left.
  const Case cases[] = {
      {"as written", [](auto*) {}, true},
      {"shader model 1", [](auto* w) { (*w)[0] = 0xFFFE0101u; }, false},
      {"not a shader", [](auto* w) { (*w)[0] = 0x12345678u; }, false},
      {"no end token", [](auto* w) { w->pop_back(); }, false},
      {"comment longer than the code", [](auto* w) { (*w)[1] = 0xFFFEu | 0x7000u << 16; }, false},
      {"preshader", [](auto* w) { (*w)[2] = fx::PreshaderTag; }, false},
      {"table header size", [](auto* w) { (*w)[3] = 32; }, false},
      {"constant name outside the table", [](auto* w) { (*w)[3 + 7] = 0x7FFF; }, false},
      {"constant type outside the table", [](auto* w) { (*w)[3 + 7 + 3] = 0x7FFF; }, false},
      {"constant count beyond the table", [](auto* w) { (*w)[3 + 3] = 1000; }, false},
      {"instruction longer than the code", [](auto* w) { (*w)[w->size() - 4] = 0x0F000001u; }, false},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy of the good shader.
    std::vector<uint32_t> words = withTable;
    c.damage(&words);
    EXPECT_EQ(ShaderSound(words), c.sound) << c.what;
  }
}

TEST(EffectFile, ConstantTableTypesFollowTheParameters) {
  const std::vector<fx::ParameterDesc> parameters = fx::TarvexParameters();
  const std::vector<uint32_t> plain = FakeAssemble("ps_2_0", {});
  // A binding to a name the effect lacks, or to a texture, makes no table.
  EXPECT_TRUE(fx::AddConstantTable(plain, {{"lightColour", 0}}, parameters).empty());
  EXPECT_TRUE(fx::AddConstantTable(plain, {{"colorMapTexture", 0}}, parameters).empty());

  const std::vector<uint32_t> words = fx::AddConstantTable(plain, {{"worldMatrix", 4}, {"material", 2}}, parameters);
  ASSERT_FALSE(words.empty());
  const std::vector<uint8_t> all = AsBytes(words);
  // The table starts 12 bytes in.
  const uint8_t* table = all.data() + 12;  // version, comment token, tag
  // The first constant's info record, read as 16-bit halves: [2] register set, [3] index, [4]
  // count, [6] and [7] the low and high halves of the type offset.
  uint16_t info[10];
  std::memcpy(info, table + fx::ConstantTableHeaderBytes, sizeof info);
  EXPECT_EQ(info[2], fx::FloatRegisters);
  EXPECT_EQ(info[3], 4);  // register index
  EXPECT_EQ(info[4], 4);  // a matrix fills four registers
  uint16_t type[4];
  // The type offset counts from the start of the table.
  std::memcpy(type, table + (info[6] | info[7] << 16), sizeof type);
  EXPECT_EQ(type[0], fx::MatrixColumns);  // rows of the parameter upload as columns for dp4
  std::memcpy(info, table + fx::ConstantTableHeaderBytes + fx::ConstantInfoBytes, sizeof info);
  EXPECT_EQ(info[3], 2);
  // Material is the second binding, so its info record is the next one.
  EXPECT_EQ(info[4], 5);  // five members, a register each
  std::memcpy(type, table + (info[6] | info[7] << 16), sizeof type);
  EXPECT_EQ(type[0], fx::Struct);
}

TEST(EffectFile, TheShaderSourcesBindOnlyEffectParameters) {
  const std::vector<fx::ParameterDesc> parameters = fx::TarvexParameters();
  for (const char* name : {"normal_map.vsh", "normal_map.psh"}) {
    const std::string source = ReadSource(name);
    const std::vector<fx::ConstantBinding> bindings = fx::ReadBindings(source);
    ASSERT_FALSE(bindings.empty()) << name;
    // FakeAssemble picks a pixel or vertex token from the source text itself, so each source gets
    // the matching kind.
    EXPECT_FALSE(fx::AddConstantTable(FakeAssemble(source, {}), bindings, parameters).empty()) << name;
  }
  // Only the first line counts: the second has no "bind", and on the third "//bind" reads as a
  // single word.
  const std::vector<fx::ConstantBinding> read = fx::ReadBindings("// bind light c13\n// not a binding\n//bind x c1\n");
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].parameter, "light");
  EXPECT_EQ(read[0].registerIndex, 13);
}

}  // namespace
