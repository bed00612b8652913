// The viewer's effect "tarvex_dx.fx": its parameters, and its six techniques
// made of two shader sources assembled with the light kind and parallax as macros.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "EffectWriter.h"

namespace fx {

enum class LightKind : int { Directional = 0, Point = 1, Spot = 2 };

struct TechniqueRecipe {
  const char* name;
  LightKind light;
  bool parallax;
};

inline constexpr TechniqueRecipe TarvexTechniques[] = {
    {"NormalMappingDirectionalLighting", LightKind::Directional, false},
    {"ParallaxNormalMappingDirectionalLighting", LightKind::Directional, true},
    {"NormalMappingPointLighting", LightKind::Point, false},
    {"ParallaxNormalMappingPointLighting", LightKind::Point, true},
    {"NormalMappingSpotLighting", LightKind::Spot, false},
    {"ParallaxNormalMappingSpotLighting", LightKind::Spot, true},
};

// The texture parameters by stage: colour, normal and height map.
inline constexpr const char* TarvexTextures[] = {"colorMapTexture", "normalMapTexture", "heightMapTexture"};

std::vector<ParameterDesc> TarvexParameters();

// The "// bind NAME cN" lines of a shader source.
std::vector<ConstantBinding> ReadBindings(const std::string& source);

// Assembles one shader: (source, macros as name/value pairs) -> bytecode, empty on failure.
using Assembler =
    std::function<std::vector<uint32_t>(const std::string& source, const std::vector<std::pair<std::string, std::string>>&)>;

// The whole effect from the two sources; false with a message in *error when
// a shader does not assemble or binds a parameter the effect lacks.
bool BuildTarvexEffect(const std::string& vertexSource, const std::string& pixelSource, const Assembler& assemble,
                       EffectDesc* effect, std::string* error);

}  // namespace fx
