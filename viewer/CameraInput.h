// What the cameras need of the window system: the message words, the message
// numbers they decode, and the cursor and mouse-capture calls. Windows builds
// use Win32; native builds get a simulated pointer that tests can drive.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
using CameraWindow = HWND;
using CameraWParam = WPARAM;
using CameraLParam = LPARAM;
#else
using CameraWindow = void*;
using CameraWParam = uintptr_t;
using CameraLParam = intptr_t;
#endif

// The window messages a camera decodes (Win32 numbering).
namespace camera_msg {
inline constexpr uint32_t KillFocus = 0x008;
inline constexpr uint32_t KeyDown = 0x100;
inline constexpr uint32_t KeyUp = 0x101;
inline constexpr uint32_t MouseMove = 0x200;
inline constexpr uint32_t LeftButtonDown = 0x201;
inline constexpr uint32_t LeftButtonUp = 0x202;
inline constexpr uint32_t RightButtonDown = 0x204;
inline constexpr uint32_t RightButtonUp = 0x205;
inline constexpr uint32_t MiddleButtonDown = 0x207;
inline constexpr uint32_t MiddleButtonUp = 0x208;
inline constexpr uint32_t MouseWheel = 0x20A;
inline constexpr uint32_t CaptureChanged = 0x215;
inline constexpr int WheelDelta = 120;
}  // namespace camera_msg

#ifdef _WIN32
static_assert(camera_msg::KeyDown == WM_KEYDOWN && camera_msg::KeyUp == WM_KEYUP);
static_assert(camera_msg::MouseMove == WM_MOUSEMOVE && camera_msg::MouseWheel == WM_MOUSEWHEEL);
static_assert(camera_msg::LeftButtonDown == WM_LBUTTONDOWN && camera_msg::LeftButtonUp == WM_LBUTTONUP);
static_assert(camera_msg::RightButtonDown == WM_RBUTTONDOWN && camera_msg::RightButtonUp == WM_RBUTTONUP);
static_assert(camera_msg::MiddleButtonDown == WM_MBUTTONDOWN && camera_msg::MiddleButtonUp == WM_MBUTTONUP);
static_assert(camera_msg::KillFocus == WM_KILLFOCUS && camera_msg::CaptureChanged == WM_CAPTURECHANGED);
#endif

namespace camera_input {

struct CursorPoint {
  int32_t x, y;
};

struct PixelRect {
  int32_t left, top, right, bottom;
};

CursorPoint ReadCursor();                 // GetCursorPos
void PlaceCursor(int32_t x, int32_t y);   // SetCursorPos
void CaptureMouse(CameraWindow window);   // SetCapture
void ReleaseMouse();                      // ReleaseCapture
PixelRect DesktopRect();                  // GetWindowRect of GetDesktopWindow
// Client rectangle of the given window; empty when there is none.
PixelRect WindowClientRect(CameraWindow window);

#ifndef _WIN32
// The native stand-in for the pointer and the desktop.
struct SimulatedPointer {
  CursorPoint cursor{0, 0};
  CameraWindow captureWindow = nullptr;
  bool captured = false;
  PixelRect desktop{0, 0, 1024, 768};
  PixelRect windowClient{0, 0, 640, 480};
};
SimulatedPointer& Simulated();
#endif

}  // namespace camera_input
