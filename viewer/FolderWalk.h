// Stepping through the model files of one folder without a device or the
// platform: the listing and the application's release, load and build are
// given from outside, so the walk runs the same over any listing.
#pragma once

#include <cstddef>
#include <cstdint>

struct FolderEntry {
  const char* name;  // valid until the next call on the listing
  bool folder;
};

// A folder listing read from its first entry, in the platform's order.
class FolderListing {
 public:
  // Starts a listing of pattern; false when nothing can be listed (then no Close).
  virtual bool First(const char* pattern, FolderEntry* entry) = 0;
  virtual bool Next(FolderEntry* entry) = 0;
  virtual void Close() = 0;

 protected:
  ~FolderListing() = default;
};

// The application's side of a step.
class ModelSwitch {
 public:
  // Lets go of the device objects and the current model.
  virtual void Release() = 0;
  // Makes the file the current model; false when it cannot be read.
  virtual bool Load(const char* path) = 0;
  // Builds the device objects for the current model, or those a frame needs without one.
  virtual void Build() = 0;

 protected:
  ~ModelSwitch() = default;
};

// A file name holding one of the model extensions anywhere, case-sensitive.
bool IsModelCandidate(const char* name);
// The length of the path up to and including its last backslash.
size_t FolderPrefixLength(const char* path);

// Opens candidate `index` of the folder of `path` (-1 or past the end: the
// last one). A candidate that fails to load, or whose full path would not fit
// 259 characters, is released past and the next one tried, each at most once.
// browseIndex follows the candidate tried. A folder without candidates changes
// nothing; when every candidate tried fails, Build runs without a model.
void OpenFolderCandidate(FolderListing& listing, ModelSwitch& app, int32_t index, const char* path,
                         int32_t* browseIndex);
