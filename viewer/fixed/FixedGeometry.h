// Device-free half of the fixed-function geometry: the vertex records of the
// layer sets, the axes and ground grid, the per-triangle tangent frames and
// the per-vertex light vectors written from them.
#pragma once

#include <cstdint>

#include "Model.h"
#include "Tangents.h"

// Full layer set (FVF 0x2d2): diffuse carries the light vector, specular the gloss vector.
struct LitVertex {
  Float3 position;
  Float3 normal;
  uint32_t diffuse;
  uint32_t specular;
  TexCoord uv0, uv1;
};
static_assert(sizeof(LitVertex) == 48);

// Bump and gloss layer sets (FVF 0x252).
struct BumpVertex {
  Float3 position;
  Float3 normal;
  uint32_t diffuse;
  TexCoord uv0, uv1;
};
static_assert(sizeof(BumpVertex) == 44);

// Ground grid and axes (FVF 0x42).
struct LineVertex {
  Float3 position;
  uint32_t colour;
};
static_assert(sizeof(LineVertex) == 16);

//                                            XYZ    NORMAL  DIFFUSE SPECULAR TEXn
inline constexpr uint32_t LitVertexFormat = 0x002 | 0x010 | 0x040 | 0x080 | 0x200;
inline constexpr uint32_t BumpVertexFormat = 0x002 | 0x010 | 0x040 | 0x200;
inline constexpr uint32_t LineVertexFormat = 0x002 | 0x040;
static_assert(LitVertexFormat == 0x2d2 && BumpVertexFormat == 0x252 && LineVertexFormat == 0x42);

inline constexpr uint32_t WhiteColour = 0xFFFFFFFFu;
// (0, 0, 1) packed: the full set's constant gloss vector.
inline constexpr uint32_t GlossVectorColour = 0xFF8080FFu;

inline constexpr uint32_t AxesVertexCount = 6;
inline constexpr uint32_t AxesLineCount = 3;
inline constexpr uint32_t GridVertexCount = 164;
inline constexpr uint32_t GridLineCount = 82;

// Three segments from -1 to 5 along x (red), y (green) and z (blue); alpha 0.
inline constexpr LineVertex AxesVertices[AxesVertexCount] = {
    {{-1, 0, 0}, 0x00FF0000}, {{5, 0, 0}, 0x00FF0000},  //
    {{0, -1, 0}, 0x0000FF00}, {{0, 5, 0}, 0x0000FF00},  //
    {{0, 0, -1}, 0x000000FF}, {{0, 0, 5}, 0x000000FF},
};

// 41 lines each way, one unit apart over -20..20, just below the axes; the
// two directions interleave line by line.
void BuildGridVertices(LineVertex out[GridVertexCount]);

// One mesh's vertices in the layer sets' forms, colours white.
void WriteLitVertices(const MeshPart& mesh, LitVertex* out);
void WriteBumpVertices(const MeshPart& mesh, BumpVertex* out);

// One tangent frame per whole triangle of the model: mesh 0's triangles in
// index order, then mesh 1's, and so on; n indices make n / 3 triangles.
struct TriangleFrames {
  Float3* tangents = nullptr;
  Float3* binormals = nullptr;
  Float3* normals = nullptr;
  uint32_t count = 0;
};

// The frame of a triangle whose first corner has the normal n.
void TriangleFrameOf(const Float3& n, Float3* tangent, Float3* binormal);

// Whole triangles of the model, counted mesh by mesh.
uint64_t WholeTriangleCount(const Model& model);

// Allocates and fills the frames; false (nothing held) when the arrays cannot
// be allocated. A triangle whose first index lies outside its mesh gets a zero frame.
bool BuildTriangleFrames(const Model& model, TriangleFrames* frames);
void FreeTriangleFrames(TriangleFrames* frames);

// Where the colours sit in one vertex record.
struct ColourFields {
  uint32_t stride;
  uint32_t diffuseOffset;
  int32_t specularOffset;  // -1: none
};
inline constexpr ColourFields LitColourFields{sizeof(LitVertex), 24, 28};
inline constexpr ColourFields BumpColourFields{sizeof(BumpVertex), 24, -1};

// Writes the light vector of each whole triangle of the mesh, seen in the
// triangle's frame and packed, into the diffuse colour of its three vertices
// (and the gloss vector into their specular colour). Frames are taken from
// firstTriangle on. vertices may be null (no buffer): nothing is written.
// A triangle with an index at or above the mesh's vertex count, or beyond
// the frames, writes nothing. Returns the mesh's whole-triangle count, by which
// the caller advances the running triangle number whatever was written.
uint32_t WriteLightVectors(const MeshPart& mesh, const TriangleFrames& frames, uint32_t firstTriangle,
                           const Float3& towardsLight, uint8_t* vertices, const ColourFields& fields);
