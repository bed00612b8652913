/*
 * Builds the viewer's effect description: a fixed parameter list with starting values, then one
 * technique per recipe, each with a single pass that sets an assembled vertex shader, an assembled
 * pixel shader and three texture stages. Each source is assembled once per recipe, with LIGHT
 * (and, for the pixel shader, PARALLAX) as macros. The "// bind NAME cN" comment lines of each
 * source become a constant table through AddConstantTable, which looks the names up in the
 * parameters, so the parameters must be in place before any technique is built. Assembly comes in
 * as an Assembler, so the tool can use the platform's assembler and the tests a fake one.
 */
#include "TarvexEffect.h"

#include <sstream>

namespace fx {

// Struct values are flattened member by member in declaration order: material takes 4+4+4+4+1 = 17
// floats and light 4+4+4+1+1+1+3+3 = 21. The two cone values are 10 and 30 degrees in radians.
// Textures carry no value.
std::vector<ParameterDesc> TarvexParameters() {
  // Sixteen floats, row by row.
  const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Starting values are the ones the viewer sets, so a technique draws sensibly before it does.
  return {
      {MatrixType("worldMatrix"), identity},
      {MatrixType("worldInverseTransposeMatrix"), identity},
      {MatrixType("worldViewProjectionMatrix"), identity},
      {FloatType("globalAmbient", 4), {0.2f, 0.2f, 0.2f, 1.0f}},
      {FloatType("scaleBias", 2), {0.02f, -0.01f}},
      {StructType("material", {FloatType("ambient", 4), FloatType("diffuse", 4), FloatType("emissive", 4),
                               FloatType("specular", 4), FloatType("shininess", 1)}),
       {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0.75f, 0.75f, 0.75f, 1, 90}},
      {StructType("light", {FloatType("ambient", 4), FloatType("diffuse", 4), FloatType("specular", 4),
                            FloatType("spotInnerCone", 1), FloatType("spotOuterCone", 1), FloatType("radius", 1),
                            FloatType("dir", 3), FloatType("pos", 3)}),
       {0.7f, 0.7f, 0.7f, 1, 1, 1, 1, 1, 0.75f, 0.75f, 0.75f, 1, 0.17453294f, 0.5235988f, 20, 0, -1, 0, 0, 0, 0}},
      {FloatType("cameraPos", 3), {0, 3, -10}},
      {TextureType(TarvexTextures[0]), {}},
      {TextureType(TarvexTextures[1]), {}},
      {TextureType(TarvexTextures[2]), {}},
  };
}

// A line counts only when its first words are "//", "bind", a name and a register token that
// starts with 'c' and has at least one more character. "//bind" without a space reads as one word
// and is skipped. Words after the register are ignored.
std::vector<ConstantBinding> ReadBindings(const std::string& source) {
  std::vector<ConstantBinding> bindings;
  std::istringstream lines(source);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string slashes, bind, name, reg;
    if (!(words >> slashes >> bind >> name >> reg) || slashes != "//" || bind != "bind") continue;
    if (reg.size() < 2 || reg[0] != 'c') continue;
    ConstantBinding binding;
    binding.parameter = name;
    // The digits after 'c' give the index, so "c13" gives 13; the result is cut to 16 bits.
    binding.registerIndex = static_cast<uint16_t>(std::stoul(reg.substr(1)));
    bindings.push_back(binding);
  }
  return bindings;
}

bool BuildTarvexEffect(const std::string& vertexSource, const std::string& pixelSource, const Assembler& assemble,
                       EffectDesc* effect, std::string* error) {
  // The parameters are replaced first because AddConstantTable looks the bound names up in them.
  // The old techniques are cleared so that a reused EffectDesc keeps none of them.
  effect->parameters = TarvexParameters();
  effect->techniques.clear();
  // Bindings are read once per source: the macros change the assembled code but not the comment
  // lines.
  const std::vector<ConstantBinding> vertexBindings = ReadBindings(vertexSource);
  const std::vector<ConstantBinding> pixelBindings = ReadBindings(pixelSource);
  for (const TechniqueRecipe& recipe : TarvexTechniques) {
    // The enum's value becomes the macro text, so Spot gives "2".
    const std::string light = std::to_string(static_cast<int>(recipe.light));
    std::vector<uint32_t> vertex = assemble(vertexSource, {{"LIGHT", light}});
    std::vector<uint32_t> pixel = assemble(pixelSource, {{"LIGHT", light}, {"PARALLAX", recipe.parallax ? "1" : "0"}});
    // On this return, and on the one below, the techniques built so far stay in *effect.
    if (vertex.empty() || pixel.empty()) {
      *error = std::string("a shader of ") + recipe.name + " does not assemble";
      return false;
    }
    // An empty result means that a binding names a parameter the list lacks, or one that cannot
    // take a register.
    vertex = AddConstantTable(vertex, vertexBindings, effect->parameters);
    pixel = AddConstantTable(pixel, pixelBindings, effect->parameters);
    if (vertex.empty() || pixel.empty()) {
      *error = std::string("a shader of ") + recipe.name + " binds a parameter the effect lacks";
      return false;
    }
    PassDesc pass;
    pass.name = "P0";
    pass.states.push_back({VertexShaderState, 0, std::move(vertex), {}});
    pass.states.push_back({PixelShaderState, 0, std::move(pixel), {}});
    // Stage n samples TarvexTextures[n]: 0 colour, 1 normal, 2 height.
    for (uint32_t stage = 0; stage < 3; ++stage) pass.states.push_back({TextureState, stage, {}, TarvexTextures[stage]});
    effect->techniques.push_back({recipe.name, {std::move(pass)}});
  }
  return true;
}

}  // namespace fx
