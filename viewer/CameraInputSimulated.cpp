// Native form of the cameras' pointer calls: a simulated pointer.
#include "CameraInput.h"

namespace camera_input {

// One pointer per process, made on first use; tests set its fields directly.
SimulatedPointer& Simulated() {
  static SimulatedPointer pointer;
  return pointer;
}

CursorPoint ReadCursor() { return Simulated().cursor; }

void PlaceCursor(int32_t x, int32_t y) { Simulated().cursor = {x, y}; }

// Capture and release only set fields here; no message follows.
void CaptureMouse(CameraWindow window) {
  Simulated().captureWindow = window;
  Simulated().captured = true;
}

void ReleaseMouse() {
  Simulated().captureWindow = nullptr;
  Simulated().captured = false;
}

PixelRect DesktopRect() { return Simulated().desktop; }

// Every window gets the same rectangle.
PixelRect WindowClientRect(CameraWindow) { return Simulated().windowClient; }

}  // namespace camera_input
