// The free-look camera of the culling configurations: keys move the eye along
// the view's own axes, a mouse drag turns yaw and pitch.
#pragma once

#include "Camera.h"

class FlyCamera : public CameraBase {
 public:
  FlyCamera();

  void Advance(float elapsedSeconds) override;

  // The base's SetView, keeping cameraWorld in step: a frame drawn before the
  // first Advance (a paused window) reads the view that was set.
  void SetView(const D3DXVECTOR3* eyePoint, const D3DXVECTOR3* lookAtPoint);

  // Inverse of viewMatrix: rows right, up, viewing direction, eye.
  D3DXMATRIX cameraWorld;

 private:
  void RefreshCameraWorld();
};
