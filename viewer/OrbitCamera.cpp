/*
 * An orbit camera steered by an arcball. HandleCameraMessage feeds the press, motion and release
 * of the right button to ArcBall, which holds the orientation as a quaternion. Advance runs once
 * per frame with the elapsed time: it applies the wheel to the orbit radius, turns the quaternion
 * into a rotation, moves the look-at point by the base camera's velocity, places the eye
 * orbitRadius behind it along the rotated forward axis, and rebuilds the view matrix. Every path
 * that changes the view matrix ends with RefreshCameraWorld, so cameraWorld stays its inverse.
 */
#include "OrbitCamera.h"

#include <algorithm>
#include <cmath>

namespace {

const D3DXQUATERNION IdentityQuat(0.0f, 0.0f, 0.0f, 1.0f);

// Signed 16-bit halves, so positions left of or above the area come out negative.
int32_t LowWord(CameraLParam lParam) { return static_cast<int16_t>(static_cast<uint32_t>(lParam) & 0xFFFF); }
int32_t HighWord(CameraLParam lParam) { return static_cast<int16_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF); }

}  // namespace

// No area yet: the viewer's window does not exist when the camera is built,
// and whatever window is in front then is not the one the positions belong to.
ArcBall::ArcBall()
    : areaWidth(0), areaHeight(0), ballScale(0.9f), pressQuat(IdentityQuat), currentQuat(IdentityQuat), dragging(0),
      pressPoint(0.0f, 0.0f, 0.0f), dragPoint(0.0f, 0.0f, 0.0f) {
  // ResetBall sets the scale to 1, so 0.9 has to be written again after it.
  ResetBall();
  ballScale = 0.9f;
}

void ArcBall::ResetBall() {
  D3DXMatrixIdentity(&rotationMatrix);
  pressQuat = IdentityQuat;
  currentQuat = IdentityQuat;
  dragging = 0;
  ballScale = 1.0f;
}

void ArcBall::MeasureArea(CameraWindow window) {
  const camera_input::PixelRect area = camera_input::WindowClientRect(window);
  // An empty or inverted rectangle keeps the last measured size.
  if (area.right - area.left <= 0 || area.bottom - area.top <= 0) return;
  areaWidth = area.right - area.left;
  areaHeight = area.bottom - area.top;
}

D3DXVECTOR3 ArcBall::ScreenToSphere(float x, float y) const {
  // Without an area there is no ball to land on: the front of the sphere.
  if (!HasArea()) return D3DXVECTOR3(0.0f, 0.0f, 1.0f);
  const int32_t hw = areaWidth / 2, hh = areaHeight / 2;
  // Maps the area to -1..1 across the ball, with x flipped: at width 200 and scale 0.9, x = 10
  // gives -(10 - 100) / 90 = 1.
  float sx = -(x - static_cast<float>(hw)) / (ballScale * static_cast<float>(areaWidth) * 0.5f);
  float sy = (y - static_cast<float>(hh)) / (ballScale * static_cast<float>(areaHeight) * 0.5f);
  const float m = sx * sx + sy * sy;
  // A point outside the ball is pulled onto its rim, with z = 0.
  if (m > 1.0f) {
    const float scale = 1.0f / std::sqrt(m);
    return D3DXVECTOR3(sx * scale, sy * scale, 0.0f);
  }
  return D3DXVECTOR3(sx, sy, std::sqrt(1.0f - m));
}

D3DXQUATERNION ArcBall::ArcRotation(const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
  // The vector part is from x to and the scalar part is from . to; for unit points this turns by
  // twice the angle between them.
  return D3DXQUATERNION(from.y * to.z - from.z * to.y, from.z * to.x - from.x * to.z, from.x * to.y - from.y * to.x,
                        from.x * to.x + from.y * to.y + from.z * to.z);
}

void ArcBall::BeginDrag(int32_t x, int32_t y) {
  dragging = 1;
  pressPoint = ScreenToSphere(static_cast<float>(x), static_cast<float>(y));
}

void ArcBall::Drag(int32_t x, int32_t y) {
  // Moves without a press are ignored.
  if (dragging != 1) return;
  dragPoint = ScreenToSphere(static_cast<float>(x), static_cast<float>(y));
  const D3DXQUATERNION arc = ArcRotation(pressPoint, dragPoint);
  // Each move is composed onto the orientation held at the press, so it replaces the previous arc
  // instead of adding to it.
  D3DXQuaternionMultiply(&currentQuat, &pressQuat, &arc);
}

void ArcBall::EndDrag() {
  dragging = 0;
  // The finished orientation becomes the starting point for the next drag.
  pressQuat = currentQuat;
}

OrbitCamera::OrbitCamera()
    : orbitRadius(5.0f), homeRadius(5.0f), minOrbitRadius(1.0f), maxOrbitRadius(LargestFloat) {
  keyMovement = 0;
  RefreshCameraWorld();
}

intptr_t OrbitCamera::HandleCameraMessage(CameraWindow window, uint32_t message, CameraWParam wParam,
                                          CameraLParam lParam) {
  // The base runs first, so its rightDown already reflects this message when the default case
  // reads it.
  CameraBase::HandleCameraMessage(window, message, wParam, lParam);
  const int32_t x = LowWord(lParam), y = HighWord(lParam);
  switch (message) {
    case camera_msg::RightButtonDown:
      viewBall.MeasureArea(window);
      viewBall.BeginDrag(x, y);
      break;
    case camera_msg::MouseMove:
      viewBall.Drag(x, y);
      break;
    case camera_msg::RightButtonUp:
      viewBall.EndDrag();
      break;
    default:
      // The base let go of the right button (focus or capture gone): its
      // release will not come, so the drag ends where it is.
      if (viewBall.dragging && !rightDown) viewBall.EndDrag();
      break;
  }
  return 0;
}

void OrbitCamera::Advance(float elapsedSeconds) {
  if (ActionHeld(ResetAction)) ResetView();
  if (buttonMask != 0) UpdateMouseDelta();  // only the cursor's return to the centre matters here
  UpdateVelocity(elapsedSeconds);
  const D3DXVECTOR3 p = velocity * elapsedSeconds;
  // Each notch changes the radius by a tenth of itself: radius 5 with one notch becomes 4.5. The
  // radius is then clamped, and the notches are cleared so each is used only once.
  if (wheelNotches != 0) orbitRadius -= static_cast<float>(wheelNotches) * orbitRadius * 0.1f;
  orbitRadius = std::max(std::min(orbitRadius, maxOrbitRadius), minOrbitRadius);
  wheelNotches = 0;

  D3DXMatrixRotationQuaternion(&viewBall.rotationMatrix, &viewBall.currentQuat);
  D3DXMATRIX inverse;
  // A rotation that cannot be inverted falls back to identity instead of leaving inverse unset.
  if (!D3DXMatrixInverse(&inverse, nullptr, &viewBall.rotationMatrix)) D3DXMatrixIdentity(&inverse);
  const D3DXVECTOR3 unitUp(0.0f, 1.0f, 0.0f), unitAhead(0.0f, 0.0f, 1.0f);
  D3DXVECTOR3 up, ahead, w;
  D3DXVec3TransformCoord(&up, &unitUp, &inverse);
  D3DXVec3TransformCoord(&ahead, &unitAhead, &inverse);
  // The same inverse turns the movement into world space, so motion follows where the camera
  // faces.
  D3DXVec3TransformCoord(&w, &p, &inverse);
  lookAt = MovedPoint(lookAt, w);
  // The eye stays orbitRadius behind lookAt along the rotated forward axis.
  eye = lookAt - ahead * orbitRadius;
  D3DXMatrixLookAtLH(&viewMatrix, &eye, &lookAt, &up);
  RefreshCameraWorld();
}

void OrbitCamera::ResetView() {
  // The base resets first, so cameraWorld is recomputed from the view matrix it leaves; the radius
  // and ball then return to their home state.
  CameraBase::ResetView();
  RefreshCameraWorld();
  orbitRadius = homeRadius;
  viewBall.ResetBall();
}

void OrbitCamera::SetView(const D3DXVECTOR3* eyePoint, const D3DXVECTOR3* lookAtPoint) {
  CameraBase::SetView(eyePoint, lookAtPoint);
  RefreshCameraWorld();
}

void OrbitCamera::RefreshCameraWorld() {
  // A singular view matrix gives identity instead of stale data.
  if (!D3DXMatrixInverse(&cameraWorld, nullptr, &viewMatrix)) D3DXMatrixIdentity(&cameraWorld);
}
