// The orbit camera and its arc-ball, driven by window messages over the
// simulated pointer.
#include <gtest/gtest.h>

#include <cmath>

#include "CameraInput.h"
#include "OrbitCamera.h"

namespace {

constexpr CameraLParam Position(int x, int y) {
  return static_cast<CameraLParam>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}
constexpr CameraWParam Wheel(int notches) {
  return static_cast<CameraWParam>(static_cast<uint32_t>(static_cast<uint16_t>(notches * 120)) << 16);
}

class OrbitCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera_input::Simulated() = camera_input::SimulatedPointer{};
    camera_input::Simulated().windowClient = {0, 0, 640, 480};
  }
  void Send(OrbitCamera& camera, uint32_t message, CameraWParam w = 0, CameraLParam l = 0) {
    camera.HandleCameraMessage(window, message, w, l);
  }
  // The grid configurations' first device reset.
  static void FirstReset(OrbitCamera& camera) {
    const D3DXVECTOR3 eye(0, 5, -10), at(0, 0, 0);
    camera.SetView(&eye, &at);
    camera.orbitRadius = camera.homeRadius = 20.0f;
    camera.keyMovement = 1;
  }
  int windowTag = 0;
  CameraWindow window = &windowTag;
};

TEST_F(OrbitCameraTest, FirstFrameAfterTheFirstResetLooksAlongZFromTwentyBack) {
  OrbitCamera camera;
  EXPECT_EQ(camera.orbitRadius, 5.0f);
  EXPECT_EQ(camera.keyMovement, 0);
  EXPECT_EQ(camera.viewBall.ballScale, 0.9f);
  EXPECT_FALSE(camera.viewBall.HasArea());  // measured at the first press
  FirstReset(camera);
  camera.Advance(0.016f);
  EXPECT_EQ(camera.eye, D3DXVECTOR3(0, 0, -20));
  EXPECT_EQ(camera.lookAt, D3DXVECTOR3(0, 0, 0));
  // Viewing direction (row 2 of the camera's world) is +Z.
  EXPECT_NEAR(camera.cameraWorld._33, 1.0f, 1e-6f);
  EXPECT_NEAR(camera.cameraWorld._43, -20.0f, 1e-5f);
}

TEST_F(OrbitCameraTest, WheelZoomsByTenPercentPerNotchDownToTheFloor) {
  struct Case {
    int notches;
    float radius;
  };
  const Case cases[] = {{1, 18.0f}, {2, 16.0f}, {-1, 22.0f}, {15, 1.0f}, {0, 20.0f}};
  for (const Case& c : cases) {
    OrbitCamera camera;
    FirstReset(camera);
    Send(camera, camera_msg::MouseWheel, Wheel(c.notches));
    camera.Advance(0.016f);
    EXPECT_FLOAT_EQ(camera.orbitRadius, c.radius) << c.notches;
    EXPECT_NEAR(camera.eye.z, -c.radius, 1e-4f);
  }
  // Two messages between frames: the last one counts.
  OrbitCamera camera;
  FirstReset(camera);
  Send(camera, camera_msg::MouseWheel, Wheel(-1));
  Send(camera, camera_msg::MouseWheel, Wheel(1));
  camera.Advance(0.016f);
  EXPECT_FLOAT_EQ(camera.orbitRadius, 18.0f);
}

TEST_F(OrbitCameraTest, RightButtonDragTurnsTheViewAroundTheLookAtPoint) {
  OrbitCamera camera;
  FirstReset(camera);
  Send(camera, camera_msg::RightButtonDown, 0, Position(320, 240));
  const D3DXQUATERNION press = camera.viewBall.pressQuat;
  // A move to the press point itself: no turn.
  Send(camera, camera_msg::MouseMove, 0, Position(320, 240));
  EXPECT_EQ(camera.viewBall.currentQuat, press);
  Send(camera, camera_msg::MouseMove, 0, Position(400, 240));
  Send(camera, camera_msg::RightButtonUp);
  camera.Advance(0.016f);
  // The eye stays 20 from the look-at point but has left the -Z axis.
  const D3DXVECTOR3 offset = camera.eye - camera.lookAt;
  EXPECT_NEAR(std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z), 20.0f, 1e-3f);
  EXPECT_GT(std::fabs(offset.x), 1.0f);
  // With the button up, moving changes nothing; a left drag turns nothing.
  const D3DXQUATERNION after = camera.viewBall.currentQuat;
  Send(camera, camera_msg::MouseMove, 0, Position(10, 10));
  Send(camera, camera_msg::LeftButtonDown, 0, Position(320, 240));
  Send(camera, camera_msg::MouseMove, 0, Position(100, 100));
  EXPECT_EQ(camera.viewBall.currentQuat, after);
  // A second drag continues from the rotation reached.
  Send(camera, camera_msg::RightButtonDown, 0, Position(200, 200));
  EXPECT_EQ(camera.viewBall.pressQuat, after);
}

TEST_F(OrbitCameraTest, ArcBallMapping) {
  OrbitCamera camera;
  ArcBall& ball = camera.viewBall;
  ball.MeasureArea(window);
  // The centre is the front of the sphere; a point outside lands on the rim.
  const D3DXVECTOR3 centre = ball.ScreenToSphere(320, 240);
  EXPECT_EQ(centre, D3DXVECTOR3(0, 0, 1));
  const D3DXVECTOR3 outside = ball.ScreenToSphere(2000, 240);
  EXPECT_EQ(outside.z, 0.0f);
  EXPECT_NEAR(outside.x, -1.0f, 1e-6f);
  EXPECT_NEAR(outside.y, 0.0f, 1e-6f);
  // The arc between two unit vectors: cross product and dot product.
  const D3DXQUATERNION q = ArcBall::ArcRotation({1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(q, D3DXQUATERNION(0, 0, 1, 0));
  // Home: the ball back at rest with scale 1.0, the radius back home.
  ball.BeginDrag(0, 0);
  ball.Drag(600, 400);
  camera.homeRadius = 20.0f;
  camera.orbitRadius = 3.0f;
  camera.ResetView();
  EXPECT_EQ(ball.ballScale, 1.0f);
  EXPECT_EQ(ball.dragging, 0u);
  EXPECT_EQ(ball.currentQuat, D3DXQUATERNION(0, 0, 0, 1));
  EXPECT_EQ(camera.orbitRadius, 20.0f);
}

// After Home the ball's radius is half the window: a drag from the centre by a
// quarter of the window's width (or height) turns the view by 60 degrees about
// the vertical (or horizontal) axis, in the window's size at the press.
TEST_F(OrbitCameraTest, TheArcBallMeasuresTheViewersOwnClientAreaAtEachPress) {
  camera_input::Simulated().windowClient = {0, 0, 0, 0};  // no window yet
  OrbitCamera camera;
  // No area: a finite point, no division by zero.
  const D3DXVECTOR3 p = camera.viewBall.ScreenToSphere(5, 5);
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  FirstReset(camera);

  const float h = 0.8660254f;  // cos 30 degrees
  struct Case {
    const char* what;
    camera_input::PixelRect client;
    int x0, y0, x1, y1;
    D3DXQUATERNION turn;
  };
  const Case cases[] = {
      {"640 x 480, to the right", {0, 0, 640, 480}, 320, 240, 480, 240, {0, -0.5f, 0, h}},
      {"640 x 480, downwards", {0, 0, 640, 480}, 320, 240, 320, 360, {-0.5f, 0, 0, h}},
      {"resized to 800 x 600", {0, 0, 800, 600}, 400, 300, 600, 300, {0, -0.5f, 0, h}},
      {"the old drag in the larger window turns less", {0, 0, 800, 600}, 400, 300, 560, 300,
       {0, -0.4f, 0, 0.9165151f}},
      {"minimised: the last size stays", {0, 0, 0, 0}, 400, 300, 400, 450, {-0.5f, 0, 0, h}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera_input::Simulated().windowClient = c.client;
    camera.ResetView();
    Send(camera, camera_msg::RightButtonDown, 0, Position(c.x0, c.y0));
    Send(camera, camera_msg::MouseMove, 0, Position(c.x1, c.y1));
    Send(camera, camera_msg::RightButtonUp);
    const D3DXQUATERNION& q = camera.viewBall.currentQuat;
    EXPECT_NEAR(q.x, c.turn.x, 1e-6f);
    EXPECT_NEAR(q.y, c.turn.y, 1e-6f);
    EXPECT_NEAR(q.z, c.turn.z, 1e-6f);
    EXPECT_NEAR(q.w, c.turn.w, 1e-6f);
  }
  // The view follows: a drag to the left by a quarter swings the eye 60 degrees
  // round the look-at point, to 20 x (sin 60, 0, -cos 60).
  camera_input::Simulated().windowClient = {0, 0, 640, 480};
  camera.ResetView();
  Send(camera, camera_msg::RightButtonDown, 0, Position(320, 240));
  Send(camera, camera_msg::MouseMove, 0, Position(160, 240));
  Send(camera, camera_msg::RightButtonUp);
  camera.Advance(0.016f);
  EXPECT_NEAR(camera.eye.x, 20.0f * h, 1e-4f);
  EXPECT_NEAR(camera.eye.z, -10.0f, 1e-4f);
}

TEST_F(OrbitCameraTest, KeysMoveTheLookAtPointAlongTheCameraAxes) {
  OrbitCamera camera;
  FirstReset(camera);
  camera.moveRate = 1.0f;
  Send(camera, camera_msg::KeyDown, 'W');
  camera.Advance(2.0f);
  EXPECT_NEAR(camera.lookAt.z, 2.0f, 1e-5f);
  EXPECT_NEAR(camera.eye.z, -18.0f, 1e-4f);
}

}  // namespace
