/*
 * Turns window messages into shared camera state and builds the view and projection matrices.
 * HandleCameraMessage keeps held actions as bit flags in actionHeld and buttons as flags plus
 * buttonMask, capturing the mouse while a button is down; focus loss and foreign capture changes
 * clear them. Each frame, UpdateMouseDelta yields turnVelocity and UpdateVelocity yields velocity.
 * SetView derives yaw and pitch and sets the home view that ResetView returns to.
 */
#include "Camera.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Bit 0 means held now and is all that ActionHeld tests. KeyUp clears only bit 0, so a released
// action reads 0x80 until it is pressed again or KillFocus zeroes the array.
constexpr uint8_t HeldMark = 0x81;

// Capturing keeps button releases coming to the window after the cursor leaves it.
void ButtonPressed(CameraBase& camera, uint8_t& flag, uint32_t bit, CameraWindow window) {
  flag = 1;
  camera.buttonMask |= bit;
  camera_input::CaptureMouse(window);
  // The first movement sample of a drag counts from the press.
  camera.lastCursor = camera_input::ReadCursor();
}

void ButtonReleased(CameraBase& camera, uint8_t& flag, uint32_t bit) {
  flag = 0;
  camera.buttonMask &= ~bit;
  // Capture stays while another button is held: press left, press right, release left, and
  // buttonMask is 4 with the capture kept.
  if (!camera.AnyButtonDown()) camera_input::ReleaseMouse();
}

// The focus or the capture went elsewhere: the window will not see the
// releases of the buttons held now.
void ReleaseButtons(CameraBase& camera, bool releaseCapture) {
  const bool held = camera.AnyButtonDown();
  camera.leftDown = camera.middleDown = camera.rightDown = 0;
  camera.buttonMask = 0;
  // Flags first: releasing the capture sends a capture change back to us.
  if (held && releaseCapture) camera_input::ReleaseMouse();
}

}  // namespace

// aspect starts at 1 so that SetProjection's fallback begins from a positive value; the default
// projection is π/4 wide with planes at 1 and 1000.
CameraBase::CameraBase()
    : actionHeld{},
      lastCursor{0, 0},
      leftDown(0),
      middleDown(0),
      rightDown(0),
      buttonMask(0),
      wheelNotches(0),
      mouseDelta{0.0f, 0.0f},
      homeEye(0.0f, 0.0f, 0.0f),
      homeLookAt(0.0f, 0.0f, 1.0f),
      eye(0.0f, 0.0f, 0.0f),
      lookAt(0.0f, 0.0f, 1.0f),
      yaw(0.0f),
      pitch(0.0f),
      velocity(0.0f, 0.0f, 0.0f),
      turnVelocity{0.0f, 0.0f},
      fieldOfView(0.0f),
      aspect(1.0f),
      nearPlane(0.0f),
      farPlane(0.0f),
      turnPerPixel(0.01f),
      moveRate(5.0f),
      keyMovement(1),
      recentreCursor(0) {
  const D3DXVECTOR3 startEye(0.0f, 0.0f, 0.0f);
  const D3DXVECTOR3 startLookAt(0.0f, 0.0f, 1.0f);
  SetView(&startEye, &startLookAt);
  SetProjection(0.7853982f, 1.0f, 1.0f, 1000.0f);
  lastCursor = camera_input::ReadCursor();
  yaw = 0.0f;
  pitch = 0.0f;
}

intptr_t CameraBase::HandleCameraMessage(CameraWindow window, uint32_t message, CameraWParam wParam,
                                         CameraLParam lParam) {
  switch (message) {
    case camera_msg::KeyDown: {
      const uint8_t action = KeyToAction(static_cast<uint32_t>(wParam));
      // Auto-repeated KeyDown messages find bit 0 set and leave the entry alone.
      if (action != NoAction && !(actionHeld[action] & 1)) actionHeld[action] = HeldMark;
      break;
    }
    case camera_msg::KeyUp: {
      const uint8_t action = KeyToAction(static_cast<uint32_t>(wParam));
      if (action != NoAction) actionHeld[action] &= static_cast<uint8_t>(~1u);
      break;
    }
    case camera_msg::LeftButtonDown:
      ButtonPressed(*this, leftDown, 1, window);
      break;
    case camera_msg::MiddleButtonDown:
      ButtonPressed(*this, middleDown, 2, window);
      break;
    case camera_msg::RightButtonDown:
      ButtonPressed(*this, rightDown, 4, window);
      break;
    case camera_msg::LeftButtonUp:
      ButtonReleased(*this, leftDown, 1);
      break;
    case camera_msg::MiddleButtonUp:
      ButtonReleased(*this, middleDown, 2);
      break;
    case camera_msg::RightButtonUp:
      ButtonReleased(*this, rightDown, 4);
      break;
    case camera_msg::KillFocus:
      std::memset(actionHeld, 0, sizeof actionHeld);
      ReleaseButtons(*this, true);
      break;
    case camera_msg::CaptureChanged:
      // Capture went to another window, which already ended ours, so only the flags are cleared; a
      // change naming this window keeps them.
      if (reinterpret_cast<CameraWindow>(lParam) != window) ReleaseButtons(*this, false);
      break;
    // A high word of 0xFF88 is -120, giving -1; a finer 60 gives 0. Each message replaces the
    // count rather than adding to it.
    case camera_msg::MouseWheel:
      // Signed high word; the integer division truncates towards zero.
      wheelNotches = static_cast<int16_t>((static_cast<uint32_t>(wParam) >> 16) & 0xFFFF) / camera_msg::WheelDelta;
      break;
    default:
      break;
  }
  return 0;
}

void CameraBase::ResetView() { SetView(&homeEye, &homeLookAt); }

D3DXVECTOR3 CameraBase::MovedPoint(const D3DXVECTOR3& point, const D3DXVECTOR3& move) {
  const D3DXVECTOR3 moved = point + move;
  for (const float c : {moved.x, moved.y, moved.z}) {
    // The whole point stays where it was if any coordinate fails: x at 9e29 moved by 2e29 gives
    // 1.1e30, so y and z do not move either.
    if (!(std::fabs(c) <= MaxCoordinate)) return point;  // NaN fails the test too
  }
  return moved;
}

// Arrow keys, W/A/S/D, the keypad's 4/6/8/2/9/3 and Page Up/Page Down map to movement; Home gives
// ResetAction.
uint8_t CameraBase::KeyToAction(uint32_t virtualKey) {
  switch (virtualKey) {
    case 0x25: case 'A': case 0x64: return MoveLeft;
    case 0x27: case 'D': case 0x66: return MoveRight;
    case 0x26: case 'W': case 0x68: return MoveForward;
    case 0x28: case 'S': case 0x62: return MoveBack;
    case 0x21: case 'E': case 0x69: return MoveUp;
    case 0x22: case 'Q': case 0x63: return MoveDown;
    case 0x24: return ResetAction;
    default: return NoAction;
  }
}

void CameraBase::SetView(const D3DXVECTOR3* eyePoint, const D3DXVECTOR3* lookAtPoint) {
  if (!eyePoint || !lookAtPoint) return;
  // Copies first: the arguments may be our own home points.
  const D3DXVECTOR3 newEye = *eyePoint;
  const D3DXVECTOR3 newLookAt = *lookAtPoint;
  homeEye = eye = newEye;
  homeLookAt = lookAt = newLookAt;
  const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
  D3DXMatrixLookAtLH(&viewMatrix, &eye, &lookAt, &up);
  D3DXMATRIX inverse;
  // A degenerate view (eye on the look-at point) has no direction to take.
  if (!D3DXMatrixInverse(&inverse, nullptr, &viewMatrix)) return;
  // Row three of the inverse view matrix is the unit forward direction. Looking from the origin at
  // (0, 1, 1) gives dy and the horizontal length both 0.707, so yaw is 0 and pitch is -π/4.
  const float dx = inverse._31, dy = inverse._32, dz = inverse._33;
  yaw = std::atan2(dx, dz);
  pitch = -std::atan2(dy, std::sqrt(dx * dx + dz * dz));
}

void CameraBase::SetProjection(float fieldOfViewRadians, float aspectRatio, float nearDistance, float farDistance) {
  if (!std::isfinite(aspectRatio) || aspectRatio <= 0.0f) aspectRatio = aspect;
  fieldOfView = fieldOfViewRadians;
  aspect = aspectRatio;
  nearPlane = nearDistance;
  farPlane = farDistance;
  D3DXMatrixPerspectiveFovLH(&projMatrix, fieldOfView, aspect, nearPlane, farPlane);
}

// With recentreCursor 1 the cursor returns to half the desktop's width and height (960, 540 on a
// 1920 by 1080 desktop), so the next delta counts from there.
void CameraBase::UpdateMouseDelta() {
  const camera_input::CursorPoint now = camera_input::ReadCursor();
  const int32_t rawX = now.x - lastCursor.x;
  const int32_t rawY = now.y - lastCursor.y;
  lastCursor = now;
  if (recentreCursor == 1) {
    const camera_input::PixelRect desktop = camera_input::DesktopRect();
    const camera_input::CursorPoint centre{(desktop.right - desktop.left) / 2, (desktop.bottom - desktop.top) / 2};
    camera_input::PlaceCursor(centre.x, centre.y);
    lastCursor = centre;
  }
  // Smoothed over two frames; the value carries over between drags.
  mouseDelta[0] = static_cast<float>(rawX) * 0.5f + mouseDelta[0] * 0.5f;
  mouseDelta[1] = static_cast<float>(rawY) * 0.5f + mouseDelta[1] * 0.5f;
  // Raw moves of 10 pixels a frame from rest give 5, then 7.5, then 8.75.
  turnVelocity[0] = mouseDelta[0] * turnPerPixel;
  turnVelocity[1] = mouseDelta[1] * turnPerPixel;
}

// The elapsed time is unused. Holding forward and right gives (1, 0, 1)/√2 times moveRate, about
// (3.54, 0, 3.54) at the default 5.
void CameraBase::UpdateVelocity(float) {
  D3DXVECTOR3 a(0.0f, 0.0f, 0.0f);
  if (keyMovement == 1) {
    a.z = (ActionHeld(MoveForward) ? 1.0f : 0.0f) - (ActionHeld(MoveBack) ? 1.0f : 0.0f);
    a.y = (ActionHeld(MoveUp) ? 1.0f : 0.0f) - (ActionHeld(MoveDown) ? 1.0f : 0.0f);
    a.x = (ActionHeld(MoveRight) ? 1.0f : 0.0f) - (ActionHeld(MoveLeft) ? 1.0f : 0.0f);
  }
  // Diagonal movement is no faster than straight movement.
  D3DXVec3Normalize(&a, &a);
  velocity = a * moveRate;
}
