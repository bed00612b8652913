// Bounds check of a compiled effect, walking the container in the order the
// framework reads it (EffectFile.h has the layout).
#include "EffectFile.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace fx {
namespace {

// The word that ends a shader token stream.
constexpr uint32_t EndToken = 0x0000FFFFu;
constexpr uint32_t MaxCount = 1u << 16;  // elements, members, states, passes, objects
// Deepest nesting of types that is followed.
constexpr int MaxDepth = 8;
// Arrays and structures nest, so the framework's walk can multiply; a file
// that asks for more steps than this is refused instead of walked.
constexpr uint32_t MaxSteps = 1u << 20;

// The offset is compared with size first so that size - offset cannot underflow. For example, size
// 10 and offset 8 leave 2 bytes, so the read fails.
bool ReadWord(const uint8_t* data, size_t size, uint64_t offset, uint32_t* out) {
  if (offset > size || size - offset < 4) return false;
  std::memcpy(out, data + offset, 4);
  return true;
}

// A NUL-terminated text starting at offset inside [0, size).
bool TextAt(const uint8_t* data, size_t size, uint64_t offset) {
  if (offset >= size) return false;
  return std::memchr(data + offset, 0, size - offset) != nullptr;
}

// ---- shader bytecode ------------------------------------------------------

bool ConstantTypeIsSound(const uint8_t* table, size_t size, uint32_t typeOffset, int depth, uint32_t* steps) {
  // steps is shared across the whole table. The type record of TypeInfoBytes must fit; its 16-bit
  // fields give class at 0, element count at 4 and member count at 5.
  if (++*steps > MaxSteps || depth > MaxDepth || static_cast<uint64_t>(typeOffset) + TypeInfoBytes > size) {
    return false;
  }
  uint16_t fields[6];
  std::memcpy(fields, table + typeOffset, sizeof fields);
  const uint16_t cls = fields[0], elements = fields[4], members = fields[5];
  if (cls > Struct || elements > 1024 || members > 1024) return false;
  // An array type is checked once more one level deeper, so each array level spends a step and a
  // depth level.
  if (elements > 1 && !ConstantTypeIsSound(table, size, typeOffset, depth + 1, steps)) return false;
  if (cls == Struct && members) {
    uint32_t memberInfo = 0;
    // The member table's offset sits at byte 12 of the type record. Each member takes 8 bytes, a
    // name offset then a type offset.
    std::memcpy(&memberInfo, table + typeOffset + 12, 4);
    if (static_cast<uint64_t>(memberInfo) + 8ull * members > size) return false;
    for (uint32_t m = 0; m < members; ++m) {
      uint32_t name = 0, type = 0;
      std::memcpy(&name, table + memberInfo + 8 * m, 4);
      std::memcpy(&type, table + memberInfo + 8 * m + 4, 4);
      if (!TextAt(table, size, name) || !ConstantTypeIsSound(table, size, type, depth + 1, steps)) return false;
    }
  }
  return true;
}

bool ConstantTableIsSound(const uint8_t* table, size_t size) {
  if (size < ConstantTableHeaderBytes) return false;
  uint32_t header[7];
  std::memcpy(header, table, sizeof header);
  // Header words used: size 0, creator 1, count 3, info offset 4, target 6.
  const uint32_t headerSize = header[0], creator = header[1], count = header[3], info = header[4], target = header[6];
  if (headerSize != ConstantTableHeaderBytes || count > MaxCount) return false;
  if ((creator && !TextAt(table, size, creator)) || (target && !TextAt(table, size, target))) return false;
  // Counted in 64 bits so a large count cannot wrap past size.
  if (static_cast<uint64_t>(info) + static_cast<uint64_t>(count) * ConstantInfoBytes > size) return false;
  uint32_t steps = 0;
  for (uint32_t c = 0; c < count; ++c) {
    // Each entry gives its name at byte 0, a 16-bit register set at 4, its type at 12 and its
    // default value at 16.
    const uint8_t* entry = table + info + static_cast<size_t>(c) * ConstantInfoBytes;
    uint32_t name = 0, type = 0, defaultValue = 0;
    uint16_t registerSet = 0;
    std::memcpy(&name, entry, 4);
    std::memcpy(&registerSet, entry + 4, 2);
    std::memcpy(&type, entry + 12, 4);
    std::memcpy(&defaultValue, entry + 16, 4);
    // A default value of 0 means none.
    if (!TextAt(table, size, name) || registerSet > SamplerRegisters || (defaultValue && defaultValue >= size)) {
      return false;
    }
    if (!ConstantTypeIsSound(table, size, type, 0, &steps)) return false;
  }
  return true;
}

}  // namespace

bool ShaderBytecodeIsSound(const uint8_t* data, size_t size) {
  // Whole words only, at least the version and one more.
  if (size < 8 || size % 4 != 0) return false;
  const size_t count = size / 4;
  std::vector<uint32_t> tokens(count);
  std::memcpy(tokens.data(), data, size);
  const uint32_t version = tokens[0];
  const uint32_t kind = version >> 16, major = (version >> 8) & 0xFF, minor = version & 0xFF;
  // Upper half 0xFFFE or 0xFFFF, major 2 or 3, minor 0 or 1. For example, 0xFFFF0300 passes with
  // major 3 and minor 0.
  if ((kind != 0xFFFE && kind != 0xFFFF) || major < 2 || major > 3 || minor > 1) return false;

  // The framework's comment search steps one token at a time and jumps over
  // each comment it meets; follow it so that no jump leaves the data.
  bool tableFound = false;
  size_t i = 1;
  for (;; ++i) {
    if (i >= count) return false;
    if (tokens[i] == EndToken) break;
    // Comment tokens have 0xFFFE in their low half. Bits 16 to 30 count the words that follow.
    if ((tokens[i] & 0xFFFF) != 0xFFFE) continue;
    const size_t length = (tokens[i] >> 16) & 0x7FFF;
    // count - i - 1 words remain after this token; the comparison is written so it cannot
    // overflow.
    if (length > count - i - 1) return false;
    if (length >= 1 && tokens[i + 1] == PreshaderTag) return false;
    if (length >= 1 && tokens[i + 1] == ConstantTableTag && !tableFound) {
      tableFound = true;
      // The table starts after the comment token and its tag, and runs length - 1 words. Only the
      // first table found is checked.
      if (!ConstantTableIsSound(data + (i + 2) * 4, (length - 1) * 4)) return false;
    }
    // Together with the loop's ++i this steps past the whole comment.
    i += length;
  }

  // The device reads instruction by instruction, by the lengths the tokens give.
  for (i = 1; i < count;) {
    const uint32_t token = tokens[i];
    if (token == EndToken) return true;
    // Comments give their length as above; any other token gives it in bits 24 to 27.
    const size_t length = (token & 0xFFFF) == 0xFFFE ? (token >> 16) & 0x7FFF : (token >> 24) & 0xF;
    if (length > count - i - 1) return false;
    i += 1 + length;
  }
  // A stream that ends without an EndToken is refused.
  return false;
}

namespace {

// ---- the container ----------------------------------------------------------

struct TypeNode {
  uint32_t type = 0;
  uint32_t cls = 0;
  uint32_t rows = 0;
  uint32_t columns = 0;
  uint32_t elements = 0;
  uint64_t bytes = 0;  // as the framework sizes it: pointers count 8
  std::vector<TypeNode> members;
};

bool IsTexture(uint32_t type) { return type == Texture || (type >= Texture1D && type <= TextureCube); }
bool IsSampler(uint32_t type) { return type >= Sampler && type <= SamplerCube; }
bool IsShader(uint32_t type) { return type == PixelShader || type == VertexShader; }
// Relies on the numeric classes (scalar, vector and both matrix forms) coming first in the class
// enumeration.
bool IsNumber(const TypeNode& t) { return t.cls <= MatrixColumns; }

struct StateRecord {
  TypeNode type;
  // The object id read for an object value; 0 otherwise.
  uint32_t objectId = 0;
};

struct ParameterRecord {
  std::string_view name;
  TypeNode type;
  std::vector<std::vector<StateRecord>> samplerStates;  // per element (one when not an array)
};

struct PassRecord {
  std::vector<StateRecord> states;
};

// Reads the container in its own order with a running cursor, jumping to offsets for types, names
// and values. It keeps the parameters, techniques and object types it has seen so the string and
// resource blocks at the end can be checked against them.
class ContainerWalk {
 public:
  ContainerWalk(const uint8_t* base, size_t size) : base_(base), size_(size) {}

  // The order is fixed. StringObject needs objectTypes_ as set by parameter and state values, and
  // Resource needs the parameter and technique records.
  bool Run(uint32_t headerOffset) {
    uint64_t at = headerOffset;
    uint32_t parameterCount = 0, techniqueCount = 0, reserved = 0;
    if (!Next(&at, &parameterCount) || !Next(&at, &techniqueCount) || !Next(&at, &reserved) ||
        !Next(&at, &objectCount_)) {
      return false;
    }
    // An object count of 0 is refused along with oversized counts.
    if (parameterCount > MaxCount || techniqueCount > MaxCount || objectCount_ > MaxCount || objectCount_ == 0) {
      return false;
    }
    // Every id starts unused. A string block for an id that no value named is refused unless it is
    // empty.
    objectTypes_.assign(objectCount_, UnusedObject);
    for (uint32_t p = 0; p < parameterCount; ++p) {
      if (!Parameter(&at)) return false;
    }
    for (uint32_t t = 0; t < techniqueCount; ++t) {
      if (!Technique(&at)) return false;
    }
    uint32_t stringCount = 0, resourceCount = 0;
    if (!Next(&at, &stringCount) || !Next(&at, &resourceCount)) return false;
    if (stringCount > MaxCount || resourceCount > MaxCount) return false;
    for (uint32_t s = 0; s < stringCount; ++s) {
      if (!StringObject(&at)) return false;
    }
    for (uint32_t r = 0; r < resourceCount; ++r) {
      if (!Resource(&at)) return false;
    }
    return true;
  }

 private:
  static constexpr uint32_t UnusedObject = 0xFFFFFFFFu;

  bool Next(uint64_t* at, uint32_t* out) {
    if (!ReadWord(base_, size_, *at, out)) return false;
    *at += 4;
    return true;
  }

  // Name: byte count (with its NUL), then the bytes; count 0 is no name.
  bool Name(uint32_t offset, std::string_view* out) {
    uint32_t length = 0;
    if (!ReadWord(base_, size_, offset, &length)) return false;
    if (length == 0) {
      *out = {};
      return true;
    }
    const uint64_t start = static_cast<uint64_t>(offset) + 4;
    if (start + length > size_ || base_[start + length - 1] != 0) return false;
    *out = std::string_view(reinterpret_cast<const char*>(base_ + start), length - 1);
    return true;
  }

  // Data: byte count, then the bytes padded to a word.
  bool Data(uint64_t* at, const uint8_t** bytes, uint32_t* length) {
    if (!Next(at, length)) return false;
    const uint64_t padded = (static_cast<uint64_t>(*length) + 3) & ~uint64_t{3};
    if (*at + *length > size_) return false;
    *bytes = base_ + *at;
    *at = *at + padded > size_ ? size_ : *at + padded;
    return true;
  }

  bool Type(uint64_t* at, int depth, TypeNode* out) {
    if (depth > MaxDepth) return false;
    uint32_t nameOffset = 0, semanticOffset = 0;
    std::string_view ignored;
    if (!Next(at, &out->type) || !Next(at, &out->cls) || !Next(at, &nameOffset) || !Next(at, &semanticOffset) ||
        !Next(at, &out->elements) || !Name(nameOffset, &ignored) || !Name(semanticOffset, &ignored)) {
      return false;
    }
    if (out->elements > MaxCount) return false;
    switch (out->cls) {
      case Vector:
        // Vectors store columns before rows; every other numeric class stores rows first.
        if (!Next(at, &out->columns) || !Next(at, &out->rows)) return false;
        break;
      case Scalar:
      case MatrixRows:
      case MatrixColumns:
        if (!Next(at, &out->rows) || !Next(at, &out->columns)) return false;
        break;
      case Struct: {
        uint32_t memberCount = 0;
        if (!Next(at, &memberCount) || memberCount == 0 || memberCount > 1024) return false;
        // Between 1 and 1024 members; a structure's size is the sum of its members' sizes.
        out->members.resize(memberCount);
        for (TypeNode& member : out->members) {
          if (!Type(at, depth + 1, &member)) return false;
          // The framework copies a structure's bytes from the file, object slots included.
          if (member.cls == Object) return false;
          out->bytes += member.bytes;
        }
        break;
      }
      case Object:
        if (out->type == String || IsTexture(out->type) || IsShader(out->type)) {
          // Strings, textures and shaders occupy 8 bytes in a value. Samplers add nothing, and any
          // other object type is refused.
          out->bytes = 8;
        } else if (!IsSampler(out->type)) {
          return false;
        }
        break;
      default:
        return false;
    }
    if (IsNumber(*out)) {
      if (out->type != Bool && out->type != Int && out->type != Float) return false;
      if (out->rows < 1 || out->rows > 4 || out->columns < 1 || out->columns > 4) return false;
      // For example, a float4x4 is 4 × 4 × 4 = 64 bytes.
      out->bytes = 4ull * out->rows * out->columns;
    }
    // Arrays multiply, so float3[10] is 12 × 10 = 120 bytes.
    if (out->elements) out->bytes *= out->elements;
    return true;
  }

  // A separate cursor, so reading a type at an offset leaves the main walk where it was.
  bool TypeAt(uint32_t offset, TypeNode* out) {
    uint64_t at = offset;
    return Type(&at, 0, out);
  }

  // The words the framework reads while it takes a value apart.
  bool ValueParts(const TypeNode& type, uint64_t* at, int depth, StateRecord* state,
                  std::vector<std::vector<StateRecord>>* samplerStates) {
    // Numeric parts read nothing here, since Value has already bounds-checked them as a whole.
    // Only object parts consume words from the cursor.
    if (depth > MaxDepth || ++steps_ > MaxSteps) return false;
    if (type.elements) {
      TypeNode element = type;
      element.elements = 0;
      for (uint32_t e = 0; e < type.elements; ++e) {
        if (!ValueParts(element, at, depth + 1, state, samplerStates)) return false;
      }
      return true;
    }
    if (type.cls == Struct) {
      for (const TypeNode& member : type.members) {
        if (!ValueParts(member, at, depth + 1, state, samplerStates)) return false;
      }
      return true;
    }
    if (type.cls != Object) return true;
    if (IsSampler(type.type)) {
      uint32_t count = 0;
      if (!Next(at, &count) || count > MaxCount) return false;
      std::vector<StateRecord> states(count);
      for (StateRecord& sampled : states) {
        // Each sampler's states are read inline from the same cursor. A state cannot hold a
        // sampler, so this does not recurse further.
        if (depth >= MaxDepth || !State(at, true, &sampled)) return false;
      }
      // One entry per sampler element, in order, so the element number of a resource indexes it
      // directly.
      if (samplerStates) samplerStates->push_back(std::move(states));
      return true;
    }
    uint32_t id = 0;
    if (!Next(at, &id) || id >= objectCount_) return false;
    // When several values name one id, the last type written is the one StringObject checks
    // against.
    objectTypes_[id] = type.type;
    if (state) state->objectId = id;
    return true;
  }

  // A value: a numeric one is copied whole from the offset, then its objects are read.
  bool Value(const TypeNode& type, uint32_t offset, StateRecord* state,
             std::vector<std::vector<StateRecord>>* samplerStates) {
    // Object values are not copied as a block, so only numeric ones need the whole range to fit.
    if (type.cls != Object && static_cast<uint64_t>(offset) + type.bytes > size_) return false;
    uint64_t at = offset;
    return ValueParts(type, &at, 0, state, samplerStates);
  }

  bool Annotations(uint64_t* at, uint32_t count) {
    if (count > MaxCount) return false;
    for (uint32_t a = 0; a < count; ++a) {
      // Each annotation is a type offset and a value offset read from the main cursor. Its value
      // may not hold states or samplers to keep.
      uint32_t typeOffset = 0, valueOffset = 0;
      TypeNode type;
      if (!Next(at, &typeOffset) || !Next(at, &valueOffset) || !TypeAt(typeOffset, &type) ||
          !Value(type, valueOffset, nullptr, nullptr)) {
        return false;
      }
    }
    return true;
  }

  bool State(uint64_t* at, bool inSampler, StateRecord* out) {
    uint32_t operation = 0, index = 0, typeOffset = 0, valueOffset = 0;
    if (!Next(at, &operation) || !Next(at, &index) || !Next(at, &typeOffset) || !Next(at, &valueOffset)) return false;
    // Array-typed states are refused.
    if (operation >= StateOperationCount || !TypeAt(typeOffset, &out->type) || out->type.elements) return false;
    const TypeNode& type = out->type;
    const bool numberState = operation <= LastTextureStageState ||
                             (operation >= FirstSamplerState && operation <= LastSamplerState);
    if (numberState) {
      if (!(type.cls == Scalar || type.cls == Vector)) return false;
    } else if (operation == TextureState) {
      if (type.cls != Object || !IsTexture(type.type)) return false;
    } else if (operation == VertexShaderState || operation == PixelShaderState) {
      const uint32_t wanted = operation == VertexShaderState ? VertexShader : PixelShader;
      // Shader states are refused inside a sampler and must match the shader kind of the
      // operation.
      if (inSampler || type.cls != Object || type.type != wanted) return false;
    } else {
      return false;
    }
    return Value(type, valueOffset, out, nullptr);
  }

  bool Parameter(uint64_t* at) {
    uint32_t typeOffset = 0, valueOffset = 0, flags = 0, annotationCount = 0;
    ParameterRecord record;
    if (!Next(at, &typeOffset) || !Next(at, &valueOffset) || !Next(at, &flags) || !Next(at, &annotationCount)) {
      return false;
    }
    uint64_t typeAt = typeOffset;
    uint32_t nameOffset = 0;
    // The name offset is the third word of the type record, after type and class, the same order
    // Type reads.
    if (!ReadWord(base_, size_, static_cast<uint64_t>(typeOffset) + 8, &nameOffset) ||
        !Type(&typeAt, 0, &record.type) || !Name(nameOffset, &record.name)) {
      return false;
    }
    if (!Value(record.type, valueOffset, nullptr, &record.samplerStates) || !Annotations(at, annotationCount)) {
      return false;
    }
    parameters_.push_back(std::move(record));
    return true;
  }

  bool Technique(uint64_t* at) {
    uint32_t nameOffset = 0, annotationCount = 0, passCount = 0;
    std::string_view name;
    if (!Next(at, &nameOffset) || !Next(at, &annotationCount) || !Next(at, &passCount) || !Name(nameOffset, &name) ||
        passCount > MaxCount || !Annotations(at, annotationCount)) {
      return false;
    }
    std::vector<PassRecord> passes(passCount);
    for (PassRecord& pass : passes) {
      uint32_t stateCount = 0;
      if (!Next(at, &nameOffset) || !Next(at, &annotationCount) || !Next(at, &stateCount) ||
          !Name(nameOffset, &name) || stateCount > MaxCount || !Annotations(at, annotationCount)) {
        return false;
      }
      pass.states.resize(stateCount);
      for (StateRecord& state : pass.states) {
        if (!State(at, false, &state)) return false;
      }
    }
    // The position in techniques_ is the technique number that resources refer to.
    techniques_.push_back(std::move(passes));
    return true;
  }

  bool StringObject(uint64_t* at) {
    uint32_t id = 0, length = 0;
    const uint8_t* bytes = nullptr;
    if (!Next(at, &id) || id >= objectCount_ || !Data(at, &bytes, &length)) return false;
    // An empty block is accepted whatever the id was used for.
    if (length == 0) return true;
    // The framework makes the object of the parameter that named this id.
    const uint32_t type = objectTypes_[id];
    if (type == String) return std::memchr(bytes, 0, length) != nullptr;
    if (IsShader(type)) return ShaderBytecodeIsSound(bytes, length);
    // Any other object type only needs to have been named by some value.
    return type != UnusedObject;
  }

  const ParameterRecord* ParameterNamed(std::string_view name) const {
    for (const ParameterRecord& p : parameters_) {
      // The first parameter of that name wins.
      if (p.name == name) return &p;
    }
    return nullptr;
  }

  bool Resource(uint64_t* at) {
    uint32_t technique = 0, index = 0, element = 0, stateIndex = 0, usage = 0, length = 0;
    const uint8_t* bytes = nullptr;
    if (!Next(at, &technique) || !Next(at, &index) || !Next(at, &element) || !Next(at, &stateIndex) ||
        !Next(at, &usage) || !Data(at, &bytes, &length)) {
      return false;
    }
    const StateRecord* state = nullptr;
    // Technique 0xFFFFFFFF selects a sampler parameter's state. Otherwise the three indices pick
    // technique, pass and state.
    if (technique == 0xFFFFFFFFu) {
      // A state of a sampler parameter.
      if (index >= parameters_.size()) return false;
      const ParameterRecord& parameter = parameters_[index];
      if (parameter.type.cls != Object || !IsSampler(parameter.type.type)) return false;
      // An array must name its element: the framework reads the array itself as a sampler otherwise.
      if (parameter.type.elements && element == 0xFFFFFFFFu) return false;
      const uint32_t slot = parameter.type.elements ? element : 0;
      if (slot >= parameter.samplerStates.size() || stateIndex >= parameter.samplerStates[slot].size()) return false;
      state = &parameter.samplerStates[slot][stateIndex];
    } else {
      if (technique >= techniques_.size() || index >= techniques_[technique].size() ||
          stateIndex >= techniques_[technique][index].states.size()) {
        return false;
      }
      state = &techniques_[technique][index].states[stateIndex];
    }
    const TypeNode& type = state->type;
    if (usage == ObjectData) {
      // Shader bytecode; expressions (preshaders) are not accepted.
      return IsShader(type.type) && (length == 0 || ShaderBytecodeIsSound(bytes, length));
    }
    // The name is taken up to its first NUL, which must lie inside the block.
    if (usage != ParameterName || length == 0 || !std::memchr(bytes, 0, length)) return false;
    const ParameterRecord* named = ParameterNamed(reinterpret_cast<const char*>(bytes));
    // An array parameter cannot be named.
    if (!named || named->type.elements) return false;
    // A texture state must name a texture parameter and a numeric state a numeric one; anything
    // else is refused.
    if (IsTexture(type.type)) return named->type.cls == Object && IsTexture(named->type.type);
    if (IsNumber(type)) return IsNumber(named->type);
    return false;
  }

  const uint8_t* base_;
  size_t size_;
  uint32_t objectCount_ = 0;
  uint32_t steps_ = 0;
  std::vector<uint32_t> objectTypes_;
  std::vector<ParameterRecord> parameters_;
  std::vector<std::vector<PassRecord>> techniques_;
};

}  // namespace

bool EffectFileIsSound(const uint8_t* data, size_t size) {
  uint32_t tag = 0, headerOffset = 0;
  if (!ReadWord(data, size, 0, &tag)) return false;  // the framework reads a whole first word
  if (tag != EffectTag) return true;  // effect text: the framework compiles it
  if (!ReadWord(data, size, 4, &headerOffset)) return false;
  // Container offsets count from byte 8. The read at 4 succeeded, so size is at least 8 and size -
  // 8 cannot wrap.
  ContainerWalk walk(data + 8, size - 8);
  return walk.Run(headerOffset);
}

bool EffectFileOnDiskIsSound(const char* path) {
  // Files over 64 MiB are refused without being read.
  constexpr long MaxBytes = 64L << 20;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  std::vector<uint8_t> bytes;
  bool read = std::fseek(file, 0, SEEK_END) == 0;
  const long size = read ? std::ftell(file) : -1;
  read = size >= 0 && size <= MaxBytes && std::fseek(file, 0, SEEK_SET) == 0;
  if (read) {
    bytes.resize(static_cast<size_t>(size));
    read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  // The file is closed on every path after it opens. Any seek, size or read failure makes the
  // result false.
  std::fclose(file);
  return read && EffectFileIsSound(bytes.data(), bytes.size());
}

}  // namespace fx
