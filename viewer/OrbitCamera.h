// The orbit camera of the grid configurations: the eye stays on a sphere
// around the look-at point; a right-button drag turns the view through an
// arc-ball, the wheel sets the distance, the keys move the look-at point.
#pragma once

#include "Camera.h"

// Mouse-drag rotation on a virtual sphere: the rotation that carries the
// press point's sphere point to the current one, after the rotation held at
// the press.
class ArcBall {
 public:
  ArcBall();

  void ResetBall();
  // The sphere point of a client position: a point outside the ball lands on its rim.
  D3DXVECTOR3 ScreenToSphere(float x, float y) const;
  static D3DXQUATERNION ArcRotation(const D3DXVECTOR3& from, const D3DXVECTOR3& to);
  void BeginDrag(int32_t x, int32_t y);
  void Drag(int32_t x, int32_t y);
  void EndDrag();
  // The measuring area: the client area of the window the positions belong
  // to, taken at every press so that it follows the window's size. An empty
  // client area (a minimised window) keeps the last one.
  void MeasureArea(CameraWindow window);
  bool HasArea() const { return areaWidth > 0 && areaHeight > 0; }

  D3DXMATRIX rotationMatrix;
  int32_t areaWidth, areaHeight;
  float ballScale;
  D3DXQUATERNION pressQuat;
  D3DXQUATERNION currentQuat;
  uint32_t dragging;
  D3DXVECTOR3 pressPoint, dragPoint;
};

class OrbitCamera : public CameraBase {
 public:
  OrbitCamera();

  intptr_t HandleCameraMessage(CameraWindow window, uint32_t message, CameraWParam wParam,
                               CameraLParam lParam) override;
  void Advance(float elapsedSeconds) override;
  void ResetView() override;

  // The base's SetView, keeping cameraWorld in step.
  void SetView(const D3DXVECTOR3* eyePoint, const D3DXVECTOR3* lookAtPoint);

  ArcBall viewBall;
  float orbitRadius;
  float homeRadius;
  float minOrbitRadius, maxOrbitRadius;
  // Inverse of viewMatrix: rows right, up, viewing direction, eye.
  D3DXMATRIX cameraWorld;

 private:
  void RefreshCameraWorld();
};

inline constexpr float LargestFloat = 3.4028235e38f;
