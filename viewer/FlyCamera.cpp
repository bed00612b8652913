/*
 * A free-look camera. Advance applies the reset key, turns yaw and pitch only while a mouse button
 * is held, and moves the eye by the velocity rotated into the view. It then rebuilds viewMatrix
 * from the eye, a look-at point one unit ahead and the rotated up axis. cameraWorld is re-inverted
 * after every change to viewMatrix.
 */
#include "FlyCamera.h"

#include <algorithm>

FlyCamera::FlyCamera() { RefreshCameraWorld(); }

void FlyCamera::SetView(const D3DXVECTOR3* eyePoint, const D3DXVECTOR3* lookAtPoint) {
  CameraBase::SetView(eyePoint, lookAtPoint);
  RefreshCameraWorld();
}

void FlyCamera::RefreshCameraWorld() {
  // A view matrix that cannot be inverted leaves cameraWorld as identity rather than stale or
  // undefined values.
  if (!D3DXMatrixInverse(&cameraWorld, nullptr, &viewMatrix)) D3DXMatrixIdentity(&cameraWorld);
}

void FlyCamera::Advance(float elapsedSeconds) {
  if (ActionHeld(ResetAction)) ResetView();
  const bool turning = AnyButtonDown();
  if (turning) UpdateMouseDelta();
  UpdateVelocity(elapsedSeconds);
  // The displacement is first taken in the camera's own axes. It is rotated below, so forward keys
  // follow yaw and pitch.
  const D3DXVECTOR3 p = velocity * elapsedSeconds;
  if (turning) {
    yaw += turnVelocity[0];
    pitch = std::clamp(pitch + turnVelocity[1], -PitchLimit, PitchLimit);
  }
  D3DXMATRIX rotation;
  D3DXMatrixRotationYawPitchRoll(&rotation, yaw, pitch, 0.0f);
  const D3DXVECTOR3 unitUp(0.0f, 1.0f, 0.0f), unitAhead(0.0f, 0.0f, 1.0f);
  D3DXVECTOR3 up, ahead, w;
  D3DXVec3TransformCoord(&up, &unitUp, &rotation);
  D3DXVec3TransformCoord(&ahead, &unitAhead, &rotation);
  D3DXVec3TransformCoord(&w, &p, &rotation);
  eye = MovedPoint(eye, w);
  // The look-at point sits one unit along the rotated forward axis, so pitch cannot pass the
  // clamp.
  lookAt = eye + ahead;
  D3DXMatrixLookAtLH(&viewMatrix, &eye, &lookAt, &up);
  RefreshCameraWorld();
}
