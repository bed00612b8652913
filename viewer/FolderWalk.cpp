#include "FolderWalk.h"

#include <cstring>

#include "Startup.h"

namespace {

constexpr const char* ModelExtensions[] = {".ogf", ".object", ".msh", ".dds", ".model", ".mesh", ".ds2md"};

// prefix + tail into out when it fits with its terminator.
bool Join(char (&out)[PathBufferSize], const char* prefix, size_t prefixLength, const char* tail) {
  const size_t tailLength = std::strlen(tail);
  if (prefixLength + tailLength >= PathBufferSize) return false;
  std::memcpy(out, prefix, prefixLength);
  std::memcpy(out + prefixLength, tail, tailLength + 1);
  return true;
}

}  // namespace

bool IsModelCandidate(const char* name) {
  for (const char* extension : ModelExtensions) {
    if (std::strstr(name, extension)) return true;
  }
  return false;
}

size_t FolderPrefixLength(const char* path) {
  const char* last = std::strrchr(path, '\\');
  return last ? static_cast<size_t>(last - path) + 1 : 0;
}

void OpenFolderCandidate(FolderListing& listing, ModelSwitch& app, int32_t index, const char* path,
                         int32_t* browseIndex) {
  const size_t prefix = FolderPrefixLength(path);
  char pattern[PathBufferSize];
  if (!Join(pattern, path, prefix, "*.*")) return;
  bool failedOnce = false;  // a candidate of this call could not be loaded
  bool movedToLast = false;
  for (;;) {
    char fullPath[PathBufferSize];
    bool found = false, fits = false;
    int32_t count = 0;
    FolderEntry entry{};
    if (listing.First(pattern, &entry)) {
      do {
        if (entry.folder || !entry.name || !IsModelCandidate(entry.name)) continue;
        if (count == index) {
          found = true;
          fits = Join(fullPath, path, prefix, entry.name);
          break;
        }
        ++count;
      } while (listing.Next(&entry));
      listing.Close();
    }
    if (!found) {
      if (failedOnce) break;  // the last candidate has been tried
      // Nothing to open: the shown model stays. Moving to the last candidate is
      // done once, so a folder that shrinks between listings cannot loop.
      if (count == 0 || movedToLast) return;
      index = count - 1;
      *browseIndex = index;
      movedToLast = true;
      continue;
    }
    app.Release();
    if (fits && app.Load(fullPath)) {
      app.Build();
      return;
    }
    failedOnce = true;
    ++*browseIndex;
    ++index;
  }
  // No candidate from the asked one on could be loaded.
  app.Build();
}
