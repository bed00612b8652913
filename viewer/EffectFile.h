// The compiled effect container (fx_2_0) that the platform's effect framework
// loads, and a check of "tarvex_dx.fx" run before the framework sees it: the
// framework follows every offset and count in the file without bounds, so a
// damaged file would take the viewer down instead of giving the fall-back box.
//
// Every value is a little-endian 32-bit word. Offsets count from byte 8, the
// "base", and point into the blob that sits between the two first words and
// the header:
//
//   word tag                 EffectTag
//   word headerOffset        base offset of the header
//   blob                     names, types and values (base offset 0 holds a
//                            zero word: the empty name)
//   header:
//     word parameterCount
//     word techniqueCount
//     word reserved          0
//     word objectCount       ids of textures, shaders and strings: 0 .. count-1
//     parameterCount x Parameter, techniqueCount x Technique
//     word stringCount, word resourceCount
//     stringCount x String, resourceCount x Resource
//
//   Parameter:  word typeOffset, word valueOffset, word flags, word annotationCount,
//               annotationCount x Annotation
//   Annotation: word typeOffset, word valueOffset
//   Technique:  word nameOffset, word annotationCount, word passCount, annotations, passes
//   Pass:       word nameOffset, word annotationCount, word stateCount, annotations,
//               stateCount x State
//   State:      word operation (row of StateOperation), word index (stage), word typeOffset,
//               word valueOffset
//   Type:       word type (ParameterType), word class (ParameterClass), word nameOffset,
//               word semanticOffset, word elementCount, then by class: vector columns, rows;
//               scalar and matrices rows, columns; structure memberCount and its member
//               Types one after another; object nothing
//   Name:       word byteCount (with the NUL), the bytes, padded to a word
//   Value:      numbers and structures: 4 bytes a component, matrices row by row;
//               textures, shaders and strings: one word, the object id
//   String:     word objectId, word byteCount, the bytes padded to a word
//   Resource:   word technique, word pass, word element, word state, word usage
//               (ResourceUsage), word byteCount, the bytes padded to a word: the data
//               of the object that the pass state's value names
#pragma once

#include <cstddef>
#include <cstdint>

namespace fx {

inline constexpr uint32_t EffectTag = 0xFEFF0901u;

// The framework's parameter classes and types (the values of D3DXPARAMETER_CLASS/TYPE).
enum ParameterClass : uint32_t { Scalar = 0, Vector = 1, MatrixRows = 2, MatrixColumns = 3, Object = 4, Struct = 5 };
enum ParameterType : uint32_t {
  Void = 0,
  Bool = 1,
  Int = 2,
  Float = 3,
  String = 4,
  Texture = 5,
  Texture1D = 6,
  Texture2D = 7,
  Texture3D = 8,
  TextureCube = 9,
  Sampler = 10,
  Sampler1D = 11,
  Sampler2D = 12,
  Sampler3D = 13,
  SamplerCube = 14,
  PixelShader = 15,
  VertexShader = 16,
};

// Rows of the framework's state table that the viewer's effect uses, and its size.
enum StateOperation : uint32_t {
  LastTextureStageState = 0x78,  // render states 0x00..0x66, texture-stage states 0x67..0x78
  VertexShaderState = 0x92,
  PixelShaderState = 0x93,
  TextureState = 0xA4,           // index: the texture stage
  FirstSamplerState = 0xA5,
  LastSamplerState = 0xB1,
  StateOperationCount = 0xB3,
};

enum ResourceUsage : uint32_t { ObjectData = 0, ParameterName = 1, ArraySelector = 2 };

// The shader constant table: a comment block "CTAB" right after the version token.
inline constexpr uint32_t ConstantTableTag = 0x42415443u;  // 'C','T','A','B'
inline constexpr uint32_t PreshaderTag = 0x53455250u;      // 'P','R','E','S'
inline constexpr uint32_t ConstantTableHeaderBytes = 28;   // size, creator, version, count, info, flags, target
inline constexpr uint32_t ConstantInfoBytes = 20;          // name, set/index, count/reserved, type, default
inline constexpr uint32_t TypeInfoBytes = 16;              // class/type, rows/columns, elements/members, members
enum RegisterSet : uint16_t { BoolRegisters = 0, IntRegisters = 1, FloatRegisters = 2, SamplerRegisters = 3 };

// True when the framework can read data as a compiled effect without leaving
// it, or when data is not a compiled effect at all (effect text, which the
// framework compiles itself). Accepts the subset of the container the viewer's
// effect uses: parameters of numbers, structures of numbers, textures, strings
// and shaders (vs/ps 2.0 and 3.0 with a sound constant table); pass states that
// set render, texture-stage and sampler states, shaders and textures.
bool EffectFileIsSound(const uint8_t* data, size_t size);

// EffectFileIsSound of the file at path; false when it cannot be read whole
// or is larger than any effect the viewer would load (64 MiB).
bool EffectFileOnDiskIsSound(const char* path);

// The same check for one shader's bytecode: a 2.0 or 3.0 version token, tokens
// that end inside the data, and a constant table whose offsets stay inside it.
bool ShaderBytecodeIsSound(const uint8_t* data, size_t size);

}  // namespace fx
