/*
 * Sets up the start-up state: takes the model path out of the command line into modelPath, reads
 * the texture roots list from a configuration file into TextureRoots, then loads the model into
 * currentModel. PrepareStartup runs these steps in that order, so the roots are read before the
 * model loads.
 */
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
  // Entries are NUL-separated; the walk stops at an empty entry or at the end of the bytes read.
  while (start < bytesRead && TextureRoots[start] != '\0') {
    if (start >= RootEntryLimit) {
      // Everything from that entry onward, including the guard byte, becomes NUL.
      std::memset(TextureRoots + start, 0, sizeof TextureRoots - start);
      return;
    }
    start += std::strlen(TextureRoots + start) + 1;
  }
}

}  // namespace

void ReadTextureRoots() {
  // Zeroing first leaves every byte past the file's end as a terminator.
  std::memset(TextureRoots, 0, sizeof TextureRoots);
  FILE* file = std::fopen("Corvex.cfg", "rb");
  if (!file) file = std::fopen("Corvane.cfg", "rb");
  if (file) {
    // At most 260 bytes are read, so the guard byte stays NUL.
    size_t bytesRead = std::fread(TextureRoots, 1, PathBufferSize, file);
    std::fclose(file);
    DropUnreachableRoots(bytesRead);
  } else {
    std::memcpy(TextureRoots, DefaultTextureRoot, std::strlen(DefaultTextureRoot) + 1);
  }
  textureRoots = TextureRoots;
}

ModelPathText ModelPathOf(const char* commandLine) {
  const size_t length = std::strlen(commandLine);
  if (commandLine[0] != '"') return {commandLine, length};
  // The closing quote is the last one, with nothing but blanks behind it.
  size_t end = length;
  while (end > 1 && static_cast<unsigned char>(commandLine[end - 1]) <= ' ') --end;
  // A single quote on its own leaves end below 2, so the text is kept as it is.
  if (end < 2 || commandLine[end - 1] != '"') return {commandLine, length};
  const char* inner = commandLine + 1;
  const size_t innerLength = end - 2;
  if (std::memchr(inner, '"', innerLength)) return {commandLine, length};
  return {inner, innerLength};
}

StartupOutcome PrepareStartup(const char* commandLine) {
  if (commandLine[0] == '\0') return StartupOutcome::Usage;
  const ModelPathText path = ModelPathOf(commandLine);
  // 260 characters or more would leave no room for the terminator.
  if (path.length >= PathBufferSize) return StartupOutcome::BadModel;
  std::memcpy(modelPath, path.text, path.length);
  modelPath[path.length] = '\0';
  ReadTextureRoots();
  currentModel = LoadModel(modelPath);
  return currentModel ? StartupOutcome::Loaded : StartupOutcome::BadModel;
}
