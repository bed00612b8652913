// Runs the application object once the model is loaded.
#include <windows.h>

#include "Model.h"
#include "Startup.h"

// The window and device come with the application shell; until then a
// loaded model ends the program cleanly.
int RunViewerApp(HINSTANCE) {
  FreeModel(currentModel);
  delete currentModel;
  currentModel = nullptr;
  return 0;
}
