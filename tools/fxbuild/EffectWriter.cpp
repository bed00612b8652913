/*
 * Builds an effect container as a word-aligned byte image: WriteEffect stores names, types and
 * values in a Blob, keeping their offsets, then appends a header and parameter, technique, pass
 * and state records that refer to them, and finally a resource list holding shader bytecode or
 * texture parameter names. Object ids are handed out from 1, first to object parameters and then
 * to every pass state. AddConstantTable separately builds a constant table with
 * ConstantTableWriter and splices it into shader bytecode as a comment block after the version
 * token, typing each constant after the parameter of the same name.
 */
#include "EffectWriter.h"

#include <cstring>
#include <map>

namespace fx {
namespace {

// Grows a little-endian byte image word by word.
class Words {
 public:
  uint32_t Offset() const { return static_cast<uint32_t>(bytes_.size()); }
  void Push(uint32_t word) {
    const size_t at = bytes_.size();
    bytes_.resize(at + 4);
    std::memcpy(bytes_.data() + at, &word, 4);
  }
  void PushFloat(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    Push(word);
  }
  // Bytes padded with zeros to a whole word.
  void PushPadded(const void* data, size_t size) {
    const size_t at = bytes_.size();
    // Rounds the end up to a multiple of 4 with the new bytes zeroed: at 4 with 5 bytes the image
    // grows to (4 + 5 + 3) & ~3 = 12, three of them padding.
    bytes_.resize((at + size + 3) & ~size_t{3}, 0);
    if (size) std::memcpy(bytes_.data() + at, data, size);
  }
  void PushHalves(uint16_t low, uint16_t high) { Push(static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 16); }
  // Overwrites a word already pushed; offset + 4 must not exceed the current size.
  void Patch(uint32_t offset, uint32_t word) { std::memcpy(bytes_.data() + offset, &word, 4); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Number of scalar components: rows times columns, the sum of members for a structure, 0 for an
// object; a 4 x 4 matrix gives 16.
uint32_t ComponentCount(const TypeDesc& type) {
  if (type.cls == Struct) {
    uint32_t count = 0;
    for (const TypeDesc& member : type.members) count += ComponentCount(member);
    return count;
  }
  return type.cls == Object ? 0 : type.rows * type.columns;
}

// The blob part of the container: names, types and values, found by offset.
class Blob {
 public:
  Blob() { words_.Push(0); }  // offset 0: the empty name

  uint32_t Name(const std::string& text) {
    if (text.empty()) return 0;
    // Each distinct text is stored once; later requests return the first offset.
    if (auto found = names_.find(text); found != names_.end()) return found->second;
    const uint32_t offset = words_.Offset();
    // A name is its length including the NUL, then the padded text: "abc" takes the word 4 plus 4
    // bytes.
    words_.Push(static_cast<uint32_t>(text.size() + 1));
    words_.PushPadded(text.c_str(), text.size() + 1);
    names_.emplace(text, offset);
    return offset;
  }

  uint32_t Type(const TypeDesc& type) {
    // Stores every name of the type tree first, so the Name calls inside TypeWords only find
    // existing offsets and the type's words stay contiguous.
    NamesOf(type);
    const uint32_t offset = words_.Offset();
    TypeWords(type);
    return offset;
  }

  uint32_t Value(const std::vector<uint32_t>& words) {
    const uint32_t offset = words_.Offset();
    for (uint32_t word : words) words_.Push(word);
    return offset;
  }

  Words& Raw() { return words_; }

 private:
  void NamesOf(const TypeDesc& type) {
    Name(type.name);
    for (const TypeDesc& member : type.members) NamesOf(member);
  }

  // Structure members follow their parent's record inline, recursively, after a member count.
  void TypeWords(const TypeDesc& type) {
    words_.Push(type.type);
    words_.Push(type.cls);
    words_.Push(Name(type.name));
    words_.Push(0);  // no semantic
    words_.Push(0);  // not an array
    switch (type.cls) {
      case Vector:
        words_.Push(type.columns);
        words_.Push(type.rows);
        break;
      case Scalar:
      case MatrixRows:
      case MatrixColumns:
        words_.Push(type.rows);
        words_.Push(type.columns);
        break;
      case Struct:
        words_.Push(static_cast<uint32_t>(type.members.size()));
        for (const TypeDesc& member : type.members) TypeWords(member);
        break;
      case Object:
        break;
    }
  }

  Words words_;
  std::map<std::string, uint32_t> names_;
};

std::vector<uint32_t> NumberWords(const ParameterDesc& parameter) {
  // Float bits in order; values beyond the component count are ignored and missing ones stay 0, so
  // a 3-column vector given two values gets a zero third word.
  std::vector<uint32_t> words(ComponentCount(parameter.type), 0);
  for (size_t i = 0; i < words.size() && i < parameter.value.size(); ++i) {
    std::memcpy(&words[i], &parameter.value[i], 4);
  }
  return words;
}

}  // namespace

TypeDesc FloatType(std::string name, uint32_t columns) {
  TypeDesc type;
  type.name = std::move(name);
  type.cls = columns == 1 ? Scalar : Vector;
  type.columns = columns;
  return type;
}

TypeDesc MatrixType(std::string name) {
  TypeDesc type;
  type.name = std::move(name);
  type.cls = MatrixRows;
  type.rows = type.columns = 4;
  return type;
}

TypeDesc StructType(std::string name, std::vector<TypeDesc> members) {
  TypeDesc type;
  type.name = std::move(name);
  type.type = Void;
  type.cls = Struct;
  type.members = std::move(members);
  return type;
}

TypeDesc TextureType(std::string name) {
  TypeDesc type;
  type.name = std::move(name);
  type.type = Texture;
  type.cls = Object;
  return type;
}

uint32_t ValueBytes(const TypeDesc& type) { return type.cls == Object ? 4 : 4 * ComponentCount(type); }

std::vector<uint8_t> WriteEffect(const EffectDesc& effect) {
  Blob blob;
  uint32_t nextObject = 1;  // id 0 stays unused

  struct ParameterEntry {
    uint32_t typeOffset, valueOffset;
  };
  std::vector<ParameterEntry> parameters;
  for (const ParameterDesc& parameter : effect.parameters) {
    const uint32_t typeOffset = blob.Type(parameter.type);
    // Object parameters get the next id as their value; numeric ones get their component words.
    const uint32_t valueOffset =
        parameter.type.cls == Object ? blob.Value({nextObject++}) : blob.Value(NumberWords(parameter));
    parameters.push_back({typeOffset, valueOffset});
  }

  TypeDesc vertexShaderType, pixelShaderType, textureType = TextureType("");
  vertexShaderType.type = VertexShader;
  vertexShaderType.cls = Object;
  pixelShaderType.type = PixelShader;
  pixelShaderType.cls = Object;
  // One shared type record each for vertex shaders, pixel shaders and textures serves every state
  // of that kind; the texture type's empty name maps to offset 0.
  const uint32_t vertexShaderOffset = blob.Type(vertexShaderType);
  const uint32_t pixelShaderOffset = blob.Type(pixelShaderType);
  const uint32_t textureOffset = blob.Type(textureType);

  struct StateEntry {
    uint32_t typeOffset, valueOffset;
  };
  std::vector<std::vector<std::vector<StateEntry>>> states;  // technique, pass, state
  std::vector<uint32_t> techniqueNames;
  std::vector<std::vector<uint32_t>> passNames;
  for (const TechniqueDesc& technique : effect.techniques) {
    techniqueNames.push_back(blob.Name(technique.name));
    passNames.emplace_back();
    states.emplace_back();
    for (const PassDesc& pass : technique.passes) {
      passNames.back().push_back(blob.Name(pass.name));
      std::vector<StateEntry> entries;
      for (const StateDesc& state : pass.states) {
        const uint32_t typeOffset = state.operation == VertexShaderState  ? vertexShaderOffset
                                    : state.operation == PixelShaderState ? pixelShaderOffset
                                                                          : textureOffset;
        // Every state, of any kind, takes a fresh object id, so ids continue after the object
        // parameters in technique, pass, state order.
        entries.push_back({typeOffset, blob.Value({nextObject++})});
      }
      states.back().push_back(std::move(entries));
    }
  }

  Words file;
  file.Push(EffectTag);
  // The header follows everything already in the blob, and the second file word points to it;
  // offsets count from the blob's start, 8 bytes into the file.
  const uint32_t headerOffset = blob.Raw().Offset();
  file.Push(headerOffset);
  Words& out = blob.Raw();
  out.Push(static_cast<uint32_t>(effect.parameters.size()));
  out.Push(static_cast<uint32_t>(effect.techniques.size()));
  out.Push(0);
  // nextObject is one past the last id handed out, so this is the number of ids including the
  // unused 0.
  out.Push(nextObject);
  for (const ParameterEntry& parameter : parameters) {
    out.Push(parameter.typeOffset);
    out.Push(parameter.valueOffset);
    out.Push(0);  // flags
    out.Push(0);  // annotations
  }
  uint32_t resourceCount = 0;
  for (size_t t = 0; t < effect.techniques.size(); ++t) {
    out.Push(techniqueNames[t]);
    out.Push(0);
    out.Push(static_cast<uint32_t>(effect.techniques[t].passes.size()));
    for (size_t p = 0; p < effect.techniques[t].passes.size(); ++p) {
      const PassDesc& pass = effect.techniques[t].passes[p];
      out.Push(passNames[t][p]);
      out.Push(0);
      out.Push(static_cast<uint32_t>(pass.states.size()));
      for (size_t s = 0; s < pass.states.size(); ++s) {
        out.Push(pass.states[s].operation);
        out.Push(pass.states[s].index);
        out.Push(states[t][p][s].typeOffset);
        out.Push(states[t][p][s].valueOffset);
        // Each state gets exactly one resource entry below, written in the same technique, pass,
        // state order.
        ++resourceCount;
      }
    }
  }
  out.Push(0);  // strings
  out.Push(resourceCount);
  for (size_t t = 0; t < effect.techniques.size(); ++t) {
    for (size_t p = 0; p < effect.techniques[t].passes.size(); ++p) {
      const PassDesc& pass = effect.techniques[t].passes[p];
      for (size_t s = 0; s < pass.states.size(); ++s) {
        const StateDesc& state = pass.states[s];
        const bool shader = state.operation == VertexShaderState || state.operation == PixelShaderState;
        out.Push(static_cast<uint32_t>(t));
        out.Push(static_cast<uint32_t>(p));
        out.Push(0);  // element
        out.Push(static_cast<uint32_t>(s));
        out.Push(shader ? ObjectData : ParameterName);
        if (shader) {
          // Shader bytecode length in bytes, words times 4; texture states instead carry the
          // parameter name with its NUL.
          out.Push(static_cast<uint32_t>(state.shader.size() * 4));
          out.PushPadded(state.shader.data(), state.shader.size() * 4);
        } else {
          out.Push(static_cast<uint32_t>(state.parameter.size() + 1));
          out.PushPadded(state.parameter.c_str(), state.parameter.size() + 1);
        }
      }
    }
  }

  std::vector<uint8_t> bytes = file.Bytes();
  // Final image: tag word, header offset, then the blob with the header and resources at its end.
  bytes.insert(bytes.end(), out.Bytes().begin(), out.Bytes().end());
  return bytes;
}

namespace {

// Register count of a constant of this type: a register a scalar or vector,
// four for a matrix (its columns), a structure its members'.
uint16_t RegisterCount(const TypeDesc& type) {
  // A structure uses its members' registers added together; a matrix and a 4-column vector need 4
  // + 1 = 5.
  if (type.cls == Struct) {
    uint16_t count = 0;
    for (const TypeDesc& member : type.members) count = static_cast<uint16_t>(count + RegisterCount(member));
    return count;
  }
  return type.cls == MatrixRows || type.cls == MatrixColumns ? static_cast<uint16_t>(type.columns) : 1;
}

class ConstantTableWriter {
 public:
  // Type information (16 bytes), members after it; returns its offset.
  uint32_t Type(const TypeDesc& type) {
    // Member names and member types are written first, because each Type and Text call appends to
    // the same table; the member array then refers to them and the type's own 16 bytes come last.
    std::vector<uint32_t> memberNames;
    for (const TypeDesc& member : type.members) memberNames.push_back(Text(member.name));
    std::vector<uint32_t> memberTypes;
    for (const TypeDesc& member : type.members) memberTypes.push_back(Type(member));
    uint32_t memberInfo = 0;
    if (!type.members.empty()) {
      memberInfo = table_.Offset();
      for (size_t m = 0; m < type.members.size(); ++m) {
        table_.Push(memberNames[m]);
        table_.Push(memberTypes[m]);
      }
    }
    const uint32_t offset = table_.Offset();
    const bool matrix = type.cls == MatrixRows || type.cls == MatrixColumns;
    // Both matrix classes are recorded as MatrixColumns, matching the four column registers
    // RegisterCount gives.
    table_.PushHalves(static_cast<uint16_t>(matrix ? MatrixColumns : type.cls), static_cast<uint16_t>(type.type));
    const uint16_t rows = type.cls == Struct ? 1 : static_cast<uint16_t>(type.rows);
    // A structure is described as one row of all its components; a 3-column vector plus a scalar
    // gives 4 columns.
    const uint16_t columns =
        type.cls == Struct ? static_cast<uint16_t>(ComponentCount(type)) : static_cast<uint16_t>(type.columns);
    table_.PushHalves(rows, columns);
    table_.PushHalves(1, static_cast<uint16_t>(type.members.size()));
    table_.Push(memberInfo);
    return offset;
  }

  uint32_t Text(const std::string& text) {
    const uint32_t offset = table_.Offset();
    table_.PushPadded(text.c_str(), text.size() + 1);
    return offset;
  }

  Words& Table() { return table_; }

 private:
  Words table_;
};

}  // namespace

std::vector<uint32_t> AddConstantTable(const std::vector<uint32_t>& bytecode,
                                       const std::vector<ConstantBinding>& bindings,
                                       const std::vector<ParameterDesc>& parameters) {
  if (bytecode.empty()) return {};
  std::vector<const TypeDesc*> types;
  for (const ConstantBinding& binding : bindings) {
    const TypeDesc* found = nullptr;
    for (const ParameterDesc& parameter : parameters) {
      // No break: when names repeat, the last matching parameter wins; object parameters never
      // match.
      if (parameter.type.name == binding.parameter && parameter.type.cls != Object) found = &parameter.type;
    }
    if (!found) return {};
    types.push_back(found);
  }

  ConstantTableWriter writer;
  Words& table = writer.Table();
  const uint32_t count = static_cast<uint32_t>(bindings.size());
  table.Push(ConstantTableHeaderBytes);
  const uint32_t creatorAt = table.Offset();
  table.Push(0);
  table.Push(bytecode[0]);
  table.Push(count);
  table.Push(ConstantTableHeaderBytes);
  table.Push(0);  // flags
  const uint32_t targetAt = table.Offset();
  table.Push(0);
  const uint32_t infoAt = table.Offset();
  // Zeroed info entries are reserved before any text or type is written, so they sit at fixed
  // offsets and are patched afterwards.
  for (uint32_t c = 0; c < count * ConstantInfoBytes / 4; ++c) table.Push(0);
  for (uint32_t c = 0; c < count; ++c) {
    const uint32_t at = infoAt + c * ConstantInfoBytes;
    table.Patch(at, writer.Text(bindings[c].parameter));
    // Register set in the low half, the binding's register index in the high half.
    table.Patch(at + 4, static_cast<uint32_t>(FloatRegisters) | static_cast<uint32_t>(bindings[c].registerIndex) << 16);
    table.Patch(at + 8, RegisterCount(*types[c]));
    table.Patch(at + 12, writer.Type(*types[c]));
  }
  table.Patch(creatorAt, writer.Text("fxbuild"));
  // A high half of 0xFFFF in the version token selects a pixel shader, and its two low bytes give
  // the version: 0xFFFF0300 gives "ps_3_0".
  const bool pixel = (bytecode[0] >> 16) == 0xFFFF;
  const uint32_t major = (bytecode[0] >> 8) & 0xFF, minor = bytecode[0] & 0xFF;
  table.Patch(targetAt, writer.Text(std::string(pixel ? "ps_" : "vs_") + std::to_string(major) + "_" +
                                    std::to_string(minor)));

  const std::vector<uint8_t>& bytes = table.Bytes();
  std::vector<uint32_t> out;
  out.push_back(bytecode[0]);
  const uint32_t tableWords = static_cast<uint32_t>(bytes.size() / 4);
  // Comment token: its high half counts the words that follow it, the tag plus the table; a
  // 40-word table gives 41.
  out.push_back(0xFFFEu | (tableWords + 1) << 16);
  out.push_back(ConstantTableTag);
  for (uint32_t w = 0; w < tableWords; ++w) {
    uint32_t word;
    std::memcpy(&word, bytes.data() + w * 4, 4);
    out.push_back(word);
  }
  // The version token is already at the front, so only the tokens after it are appended.
  out.insert(out.end(), bytecode.begin() + 1, bytecode.end());
  return out;
}

}  // namespace fx
