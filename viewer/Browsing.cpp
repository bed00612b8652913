// OpenModelByIndex: the folder walk over the platform's folder listing, with
// the application's hooks through their virtual slots.
#include "FolderWalk.h"
#include "Model.h"
#include "Startup.h"
#include "ViewSettings.h"
#include "ViewerApp.h"

namespace {

// Wraps FindFirstFileA and FindNextFileA as a FolderListing. First opens the search, Next
// continues it, and Close ends it and marks the handle invalid. Each call refills the caller's
// entry from the one shared find buffer.
class FindFileListing final : public FolderListing {
 public:
  bool First(const char* pattern, FolderEntry* entry) override {
    handle = FindFirstFileA(pattern, &data);
    if (handle == INVALID_HANDLE_VALUE) return false;
    Fill(entry);
    return true;
  }
  bool Next(FolderEntry* entry) override {
    if (!FindNextFileA(handle, &data)) return false;
    Fill(entry);
    return true;
  }
  void Close() override {
    FindClose(handle);
    handle = INVALID_HANDLE_VALUE;
  }

 private:
  void Fill(FolderEntry* entry) {
    // The last byte is forced to a terminator before the name is copied.
    data.cFileName[MAX_PATH - 1] = '\0';
    entry->name = data.cFileName;
    entry->folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA data{};
};

class AppModelSwitch final : public ModelSwitch {
 public:
  explicit AppModelSwitch(ViewerApp& app) : app(app) {}
  // Tears the application's device down in lost, destroyed, shutdown order; Build brings it back
  // by creation, then reset.
  void Release() override {
    app.OnDeviceLost();
    app.OnDeviceDestroyed();
    app.OnShutdown();
  }
  bool Load(const char* path) override {
    currentModel = LoadModel(path);
    return currentModel != nullptr;
  }
  void Build() override {
    app.OnDeviceCreated();
    app.OnDeviceReset();
  }

 private:
  ViewerApp& app;
};

}  // namespace

// Returns 0 whatever the walk does; viewSettings.browseIndex is passed by address to
// OpenFolderCandidate.
int ViewerApp::OpenModelByIndex(int32_t index, const char* path) {
  FindFileListing listing;
  AppModelSwitch modelSwitch(*this);
  OpenFolderCandidate(listing, modelSwitch, index, path, &viewSettings.browseIndex);
  return 0;
}
