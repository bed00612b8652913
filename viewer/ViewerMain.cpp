// Program entry of every viewer configuration.
#include <windows.h>
#include <commctrl.h>

#include "Model.h"
#include "Startup.h"
#include "Texts.h"
#include "ViewerApp.h"

int ViewerMain(HINSTANCE instance, HINSTANCE, const char* commandLine, int) {
  switch (PrepareStartup(commandLine)) {
    case StartupOutcome::Usage:
      MessageBoxA(nullptr, texts::Usage, texts::Caption, MB_SYSTEMMODAL | MB_ICONWARNING);
      return 0;
    case StartupOutcome::BadModel:
      MessageBoxA(nullptr, texts::BadModel, texts::Caption, MB_SYSTEMMODAL | MB_ICONERROR);
      return 0;
    case StartupOutcome::Loaded:
      break;
  }
  // The shell shows its own message when it cannot start; the model is freed by OnShutdown.
  ViewerApp app;
  InitCommonControls();
  if (app.StartApplication(instance) < 0) return 0;
  return app.RunMessageLoop();
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
  return ViewerMain(instance, previous, commandLine, showCommand);
}
