// Writes a compiled effect (the fx_2_0 container of EffectFile.h) from a plain
// description, and gives assembled shaders the constant table through which
// the framework binds parameters to shader registers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "EffectFile.h"

namespace fx {

// A parameter's type: numbers (rows x columns of Float), a structure of
// members, or an object (Texture, VertexShader, PixelShader).
struct TypeDesc {
  std::string name;
  ParameterType type = Float;
  ParameterClass cls = Scalar;
  uint32_t rows = 1;
  uint32_t columns = 1;
  std::vector<TypeDesc> members;
};

TypeDesc FloatType(std::string name, uint32_t columns);     // scalar (1) or vector
TypeDesc MatrixType(std::string name);                      // 4 x 4, row-major
TypeDesc StructType(std::string name, std::vector<TypeDesc> members);
TypeDesc TextureType(std::string name);

// Bytes of a value of this type in the container (objects: one id word).
uint32_t ValueBytes(const TypeDesc& type);

struct ParameterDesc {
  TypeDesc type;
  std::vector<float> value;  // starting value, numbers in order; missing ones are 0
};

// One pass state: a shader (bytecode), or a texture stage fed from a texture parameter.
struct StateDesc {
  StateOperation operation = VertexShaderState;
  uint32_t index = 0;
  std::vector<uint32_t> shader;    // shader states
  std::string parameter;           // texture states: the parameter's name
};

struct PassDesc {
  std::string name;
  std::vector<StateDesc> states;
};

struct TechniqueDesc {
  std::string name;
  std::vector<PassDesc> passes;
};

struct EffectDesc {
  std::vector<ParameterDesc> parameters;
  std::vector<TechniqueDesc> techniques;
};

std::vector<uint8_t> WriteEffect(const EffectDesc& effect);

// A shader register bound to a parameter: float registers c<index> for numbers.
struct ConstantBinding {
  std::string parameter;
  uint16_t registerIndex = 0;
};

// The bytecode with a "CTAB" comment inserted after its version token, one
// constant per binding, typed after the effect's parameter of that name (a
// matrix as four column registers, as row vectors multiplied from the left
// need; a structure member by member). Empty when a binding names no
// parameter of the effect.
std::vector<uint32_t> AddConstantTable(const std::vector<uint32_t>& bytecode,
                                       const std::vector<ConstantBinding>& bindings,
                                       const std::vector<ParameterDesc>& parameters);

}  // namespace fx
