#include "Startup.h"

#include <cstdio>
#include <cstring>

#include "Model.h"

char modelPath[PathBufferSize];
char TextureRoots[PathBufferSize + 1];
const char* textureRoots = TextureRoots;
Model* currentModel = nullptr;

namespace {

// Ends the list before the first entry that starts at RootEntryLimit or later.
void DropUnreachableRoots(size_t bytesRead) {
  size_t start = 0;
  while (start < bytesRead && TextureRoots[start] != '\0') {
    if (start >= RootEntryLimit) {
      std::memset(TextureRoots + start, 0, sizeof TextureRoots - start);
      return;
    }
    start += std::strlen(TextureRoots + start) + 1;
  }
}

}  // namespace

void ReadTextureRoots() {
  std::memset(TextureRoots, 0, sizeof TextureRoots);
  FILE* file = std::fopen("Corvex.cfg", "rb");
  if (!file) file = std::fopen("Corvane.cfg", "rb");
  if (file) {
    size_t bytesRead = std::fread(TextureRoots, 1, PathBufferSize, file);
    std::fclose(file);
    DropUnreachableRoots(bytesRead);
  } else {
    std::memcpy(TextureRoots, DefaultTextureRoot, std::strlen(DefaultTextureRoot) + 1);
  }
  textureRoots = TextureRoots;
}

StartupOutcome PrepareStartup(const char* commandLine) {
  if (commandLine[0] == '\0') return StartupOutcome::Usage;
  size_t length = std::strlen(commandLine);
  if (length >= PathBufferSize) return StartupOutcome::BadModel;
  std::memcpy(modelPath, commandLine, length + 1);
  ReadTextureRoots();
  currentModel = LoadModel(modelPath);
  return currentModel ? StartupOutcome::Loaded : StartupOutcome::BadModel;
}
