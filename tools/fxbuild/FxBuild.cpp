// fxbuild SHADER_FOLDER OUTPUT: assembles the viewer's shaders and writes its
// compiled effect. A Windows program: the platform's assembler does the shaders.
#include <d3dx9shader.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "TarvexEffect.h"

namespace {

// Binary mode hands the bytes to the assembler unchanged. The function returns false only when the
// file cannot be opened.
bool ReadText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return true;
}

// Matches the Assembler signature. The D3DXMACRO entries point into the strings of macros, which
// must outlive the call.
std::vector<uint32_t> Assemble(const std::string& source, const std::vector<std::pair<std::string, std::string>>& macros) {
  std::vector<D3DXMACRO> defines;
  for (const auto& [name, value] : macros) defines.push_back({name.c_str(), value.c_str()});
  // The platform reads the macro array up to this pair of nulls.
  defines.push_back({nullptr, nullptr});
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  const HRESULT hr = D3DXAssembleShader(source.c_str(), static_cast<UINT>(source.size()), defines.data(), nullptr, 0,
                                        &code, &errors);
  std::vector<uint32_t> words;
  if (errors) {
    // Whatever the assembler reports goes to stderr, whether or not hr is a success.
    std::fprintf(stderr, "%s\n", static_cast<const char*>(errors->GetBufferPointer()));
    errors->Release();
  }
  if (SUCCEEDED(hr) && code) {
    const auto* begin = static_cast<const uint32_t*>(code->GetBufferPointer());
    // The buffer size is in bytes, so dividing by 4 gives the 32-bit tokens. An empty vector tells
    // BuildTarvexEffect that the shader failed.
    words.assign(begin, begin + code->GetBufferSize() / 4);
  }
  if (code) code->Release();
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fxbuild SHADER_FOLDER OUTPUT\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::string vertexSource, pixelSource;
  if (!ReadText(folder + "/normal_map.vsh", &vertexSource) || !ReadText(folder + "/normal_map.psh", &pixelSource)) {
    std::fprintf(stderr, "fxbuild: cannot read the shaders in %s\n", folder.c_str());
    return 1;
  }
  fx::EffectDesc effect;
  std::string error;
  if (!fx::BuildTarvexEffect(vertexSource, pixelSource, Assemble, &effect, &error)) {
    std::fprintf(stderr, "fxbuild: %s\n", error.c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes = fx::WriteEffect(effect);
  // The same check the viewer runs, done before OUTPUT is opened, so a build that fails it writes
  // no file.
  if (!fx::EffectFileIsSound(bytes.data(), bytes.size())) {
    std::fprintf(stderr, "fxbuild: the written effect fails its own check\n");
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // flush returns a stream whose state also reflects a failed open or write, so either case exits
  // with 1.
  if (!out.flush()) {
    std::fprintf(stderr, "fxbuild: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
