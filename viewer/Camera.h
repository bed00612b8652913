// The state every camera shares: held keys and mouse buttons, eye and look-at
// point, yaw and pitch, velocity, and the view and projection matrices.
#pragma once

#include <cstdint>

#include "CameraInput.h"
#include "MathApi.h"

enum CameraAction : uint8_t {
  MoveLeft = 0,
  MoveRight = 1,
  MoveForward = 2,
  MoveBack = 3,
  MoveUp = 4,
  MoveDown = 5,
  ResetAction = 6,
  NoAction = 255,
};
inline constexpr int CameraActionCount = 7;

// ±π/2 as 32-bit floats: the pitch never tips over the vertical.
inline constexpr float PitchLimit = 1.5707964f;

// Key movement stops where a coordinate of the moved point would pass this:
// far beyond any model, and far enough below the float limit that the view
// matrix's sums of products stay finite.
inline constexpr float MaxCoordinate = 1.0e30f;

class CameraBase {
 public:
  CameraBase();
  CameraBase(const CameraBase&) = default;
  CameraBase& operator=(const CameraBase&) = default;

  // Virtual operations, in slot order.
  virtual intptr_t HandleCameraMessage(CameraWindow window, uint32_t message, CameraWParam wParam,
                                       CameraLParam lParam);
  virtual void Advance(float elapsedSeconds) = 0;
  virtual void ResetView();
  virtual uint8_t KeyToAction(uint32_t virtualKey);

  // Absent points change nothing. The points become the view Home returns to.
  void SetView(const D3DXVECTOR3* eyePoint, const D3DXVECTOR3* lookAtPoint);
  // A non-finite or non-positive aspect (a window of height 0) keeps the
  // last valid one, so the projection never holds infinities.
  void SetProjection(float fieldOfViewRadians, float aspectRatio, float nearDistance, float farDistance);
  void UpdateMouseDelta();
  void UpdateVelocity(float elapsedSeconds);

  bool AnyButtonDown() const { return leftDown || middleDown || rightDown; }
  bool ActionHeld(CameraAction action) const { return (actionHeld[action] & 1) != 0; }
  // The point moved by a frame's movement, or where it was when the move would
  // take a coordinate past MaxCoordinate (or is not finite).
  static D3DXVECTOR3 MovedPoint(const D3DXVECTOR3& point, const D3DXVECTOR3& move);

  D3DXMATRIX viewMatrix;
  D3DXMATRIX projMatrix;
  uint8_t actionHeld[CameraActionCount];
  camera_input::CursorPoint lastCursor;
  uint8_t leftDown, middleDown, rightDown;
  uint32_t buttonMask;  // 1 left, 2 middle, 4 right
  int32_t wheelNotches;
  float mouseDelta[2];
  D3DXVECTOR3 homeEye, homeLookAt;
  D3DXVECTOR3 eye, lookAt;
  float yaw, pitch;
  D3DXVECTOR3 velocity;
  float turnVelocity[2];
  float fieldOfView, aspect, nearPlane, farPlane;
  float turnPerPixel;
  float moveRate;
  uint8_t keyMovement;
  uint8_t recentreCursor;

 protected:
  // Held by value inside the application object; never deleted through the base.
  ~CameraBase() = default;
};
