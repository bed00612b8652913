// Win32 form of the cameras' pointer calls.
#include "CameraInput.h"

namespace camera_input {

// If GetCursorPos fails, the point stays at 0, 0.
CursorPoint ReadCursor() {
  POINT p{0, 0};
  GetCursorPos(&p);
  return {static_cast<int32_t>(p.x), static_cast<int32_t>(p.y)};
}

void PlaceCursor(int32_t x, int32_t y) { SetCursorPos(x, y); }

void CaptureMouse(CameraWindow window) { SetCapture(window); }

void ReleaseMouse() { ReleaseCapture(); }

// The desktop window's rectangle, in screen pixels.
PixelRect DesktopRect() {
  RECT r{0, 0, 0, 0};
  GetWindowRect(GetDesktopWindow(), &r);
  return {r.left, r.top, r.right, r.bottom};
}

PixelRect WindowClientRect(CameraWindow window) {
  RECT r{0, 0, 0, 0};
  // A null window or a failed call gives the all-zero rectangle that the header calls empty.
  if (window) GetClientRect(window, &r);
  return {r.left, r.top, r.right, r.bottom};
}

}  // namespace camera_input
