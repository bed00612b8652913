// The fly camera driven by scripted key and mouse messages, its matrices
// checked against view and projection matrices built here from first
// principles (double precision, camera axes from yaw and pitch).
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "CameraInput.h"
#include "FlyCamera.h"
#include "KeyActions.h"
#include "OrbitCamera.h"

namespace {

struct Vec {
  double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The camera's axes for a heading (about +Y) and a tilt (positive looks down).
struct Axes {
  Vec right, up, ahead;
};
// Yaw 0 and pitch 0 give right (1,0,0), up (0,1,0) and ahead (0,0,1). Yaw π/2 turns ahead to
// (1,0,0) and right to (0,0,-1). A positive pitch makes ahead.y = -sin(pitch), so the start pitch
// atan(0.1) drops 1 unit over 10.
Axes AxesOf(double yaw, double pitch) {
  const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  return {{cy, 0, -sy}, {sp * sy, cp, sp * cy}, {cp * sy, -sp, cp * cy}};
}

using Mat = double[4][4];

// World-to-camera for row vectors: the axes as columns, the eye moved to the origin.
void ExpectView(const D3DXMATRIX& actual, Vec eye, double yaw, double pitch) {
  const Axes a = AxesOf(yaw, pitch);
  // Row-vector convention: a world point p times this matrix gives (p−eye)·right, (p−eye)·up and
  // (p−eye)·ahead, which is why the bottom row holds the negated dot products.
  const Mat expected = {{a.right.x, a.up.x, a.ahead.x, 0},
                        {a.right.y, a.up.y, a.ahead.y, 0},
                        {a.right.z, a.up.z, a.ahead.z, 0},
                        {-Dot(a.right, eye), -Dot(a.up, eye), -Dot(a.ahead, eye), 1}};
  // A fixed absolute tolerance of 2e-4 covers the gap between the camera's single-precision
  // results and these doubles.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual.m[r][c], expected[r][c], 2e-4) << "view row " << r << " col " << c;
  }
}

// Camera-to-world: rows right, up, ahead, eye.
void ExpectCameraWorld(const D3DXMATRIX& actual, Vec eye, double yaw, double pitch) {
  const Axes a = AxesOf(yaw, pitch);
  // This is the inverse of the view matrix: for a rotation plus a translation, the axes become
  // rows and the eye becomes the translation row.
  const Vec rows[4] = {a.right, a.up, a.ahead, eye};
  for (int r = 0; r < 4; ++r) {
    EXPECT_NEAR(actual.m[r][0], rows[r].x, 2e-4) << "world row " << r;
    EXPECT_NEAR(actual.m[r][1], rows[r].y, 2e-4) << "world row " << r;
    EXPECT_NEAR(actual.m[r][2], rows[r].z, 2e-4) << "world row " << r;
    EXPECT_NEAR(actual.m[r][3], r == 3 ? 1.0 : 0.0, 2e-4) << "world row " << r;
  }
}

// Left-handed perspective from the vertical field of view: x and y scaled by
// the focal length, depth mapped to 0 at the near plane and 1 at the far one.
void ExpectProjection(const D3DXMATRIX& actual, double fov, double aspect, double zn, double zf) {
  // For the default field of view π/4, focal = 1/tan(π/8) ≈ 2.414, so x is scaled by 2.414/aspect.
  const double focal = 1.0 / std::tan(fov / 2);
  const Mat expected = {{focal / aspect, 0, 0, 0}, {0, focal, 0, 0}, {0, 0, zf / (zf - zn), 1},
                        {0, 0, -zn * zf / (zf - zn), 0}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // The tolerance is 1e-4 of the entry's size plus 1e-4, so the larger focal and depth entries
      // get proportionally more room.
      EXPECT_NEAR(actual.m[r][c], expected[r][c], 1e-4 * (1 + std::fabs(expected[r][c]))) << "proj " << r << c;
    }
  }
}

// These are the Windows virtual-key codes for Home, the Up arrow and Page Up.
constexpr uint32_t VkHome = 0x24, VkUp = 0x26, VkPageUp = 0x21;
// The start view is kept as float vectors for SetView and as a double eye for the expected
// matrices.
const D3DXVECTOR3 StartEye(0, 3, -10), StartLookAt(0, 2, 0);
const Vec StartEyeD{0, 3, -10};
const double StartPitch = std::atan(0.1);  // looking 1 down over 10 ahead

// An arbitrary handle value; the tests only compare it with the window recorded as capturing the
// mouse.
CameraWindow const TestWindow = reinterpret_cast<CameraWindow>(0x1234);

class FlyCameraTest : public ::testing::Test {
 protected:
  // The simulated pointer state is shared by every test, so each test starts from a fresh cursor,
  // desktop and capture flag.
  void SetUp() override { camera_input::Simulated() = camera_input::SimulatedPointer{}; }

  // Messages reach the fixture's camera with lParam 0; only wParam carries data in these tests.
  void Send(uint32_t message, CameraWParam wParam = 0) { camera.HandleCameraMessage(TestWindow, message, wParam, 0); }
  void KeyDown(uint32_t key) { Send(camera_msg::KeyDown, key); }
  void KeyUp(uint32_t key) { Send(camera_msg::KeyUp, key); }
  // No message is sent, so the camera sees the new position only when its next Advance reads the
  // cursor.
  void MoveCursor(int32_t x, int32_t y) { camera_input::Simulated().cursor = {x, y}; }
  // The viewer's start view: eye (0, 3, -10) looking at (0, 2, 0).
  void PlaceAtStart(float rate = 10.0f) {
    camera.SetView(&StartEye, &StartLookAt);
    camera.moveRate = rate;
  }

  FlyCamera camera;
};

// The constructor reads the simulated cursor into lastCursor, so the cursor is set before the
// camera is made. The projection starts at field of view π/4, aspect 1, near 1 and far 1000.
TEST_F(FlyCameraTest, ConstructionDefaults) {
  camera_input::Simulated().cursor = {321, 123};
  FlyCamera fresh;
  EXPECT_EQ(fresh.lastCursor.x, 321);
  EXPECT_EQ(fresh.lastCursor.y, 123);
  for (uint8_t held : fresh.actionHeld) EXPECT_EQ(held, 0);
  EXPECT_EQ(fresh.buttonMask, 0u);
  EXPECT_EQ(fresh.wheelNotches, 0);
  EXPECT_EQ(fresh.yaw, 0.0f);
  EXPECT_EQ(fresh.pitch, 0.0f);
  EXPECT_EQ(fresh.turnPerPixel, 0.01f);
  EXPECT_EQ(fresh.moveRate, 5.0f);
  EXPECT_EQ(fresh.keyMovement, 1);
  EXPECT_EQ(fresh.recentreCursor, 0);
  EXPECT_EQ(fresh.fieldOfView, 0.7853982f);
  EXPECT_EQ(fresh.farPlane, 1000.0f);
  ExpectView(fresh.viewMatrix, {0, 0, 0}, 0, 0);
  ExpectCameraWorld(fresh.cameraWorld, {0, 0, 0}, 0, 0);
  ExpectProjection(fresh.projMatrix, 0.7853982, 1.0, 1.0, 1000.0);
}

// Each movement action is reached from an arrow or navigation key, a letter and a numpad key, and
// Home alone resets. End, numpad 5, numpad 0, F1 and the lower-case 'w' value map to no action.
TEST_F(FlyCameraTest, KeyToActionTable) {
  struct Case {
    uint8_t action;
    std::vector<uint32_t> keys;
  };
  const Case cases[] = {
      {MoveLeft, {0x25, 'A', 0x64}},    {MoveRight, {0x27, 'D', 0x66}},   {MoveForward, {0x26, 'W', 0x68}},
      {MoveBack, {0x28, 'S', 0x62}},    {MoveUp, {0x21, 'E', 0x69}},      {MoveDown, {0x22, 'Q', 0x63}},
      {ResetAction, {0x24}},            {NoAction, {'X', 0x23, 0x65, 0x60, 0x70, 'w'}},
  };
  for (const Case& c : cases) {
    for (uint32_t key : c.keys) EXPECT_EQ(camera.KeyToAction(key), c.action) << "key " << key;
  }
}

TEST_F(FlyCameraTest, SetViewDerivesYawAndPitchAndHomeView) {
  struct Case {
    D3DXVECTOR3 eye, lookAt;
    double yaw, pitch;
  };
  const double pi = 3.14159265358979;
  // Eye (5,5,5) looking at (4,5,5) points along −x, so yaw is −π/2; looking towards (0,−1,1) gives
  // pitch π/4.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 1}, 0, 0},
      {{0, 0, 0}, {1, 0, 0}, pi / 2, 0},
      {{0, 0, 0}, {0, -1, 1}, 0, pi / 4},
      {{5, 5, 5}, {4, 5, 5}, -pi / 2, 0},
      {{0, 3, -10}, {0, 2, 0}, 0, StartPitch},
  };
  for (const Case& c : cases) {
    camera.SetView(&c.eye, &c.lookAt);
    EXPECT_NEAR(camera.yaw, c.yaw, 1e-5);
    EXPECT_NEAR(camera.pitch, c.pitch, 1e-5);
    EXPECT_TRUE(camera.homeEye == c.eye && camera.homeLookAt == c.lookAt);
    ExpectView(camera.viewMatrix, {c.eye.x, c.eye.y, c.eye.z}, c.yaw, c.pitch);
  }
  // An absent point changes nothing.
  const D3DXMATRIX before = camera.viewMatrix;
  camera.SetView(nullptr, &StartLookAt);
  camera.SetView(&StartEye, nullptr);
  EXPECT_TRUE(camera.viewMatrix == before);
  // The home eye is still the last case's (0,3,-10), so a null argument leaves the home view
  // untouched as well as the view matrix.
  EXPECT_TRUE(camera.homeEye == D3DXVECTOR3(0, 3, -10));
}

// A frame drawn before the first Advance (paused window) reads cameraWorld.
TEST_F(FlyCameraTest, CameraWorldHoldsTheStartViewBeforeTheFirstAdvance) {
  PlaceAtStart();
  ExpectCameraWorld(camera.cameraWorld, StartEyeD, 0, StartPitch);
}

TEST_F(FlyCameraTest, HeldKeysMoveAlongTheViewAtMoveRate) {
  struct Case {
    const char* what;
    std::vector<uint32_t> down, up;
    Vec direction;  // camera space, before normalising
  };
  const Case cases[] = {
      {"W forward", {'W'}, {}, {0, 0, 1}},
      {"Up arrow forward", {VkUp}, {}, {0, 0, 1}},
      {"numpad 2 back", {0x62}, {}, {0, 0, -1}},
      {"A left", {'A'}, {}, {-1, 0, 0}},
      {"Right arrow right", {0x27}, {}, {1, 0, 0}},
      {"Page Up up", {VkPageUp}, {}, {0, 1, 0}},
      {"Q down", {'Q'}, {}, {0, -1, 0}},
      {"W and D diagonal at move rate", {'W', 'D'}, {}, {1, 0, 1}},
      {"W and S cancel", {'W', 'S'}, {}, {0, 0, 0}},
      {"releasing Up releases the action though W is held", {'W', VkUp}, {VkUp}, {0, 0, 0}},
      {"a repeated key-down keeps moving", {'W', 'W'}, {}, {0, 0, 1}},
      {"released key stops", {'D'}, {'D'}, {0, 0, 0}},
      {"other keys do nothing", {'X', 'Z'}, {}, {0, 0, 0}},
  };
  // At rate 8 for 0.25 s, each case moves 2 units along the normalised held direction.
  const double rate = 8.0, seconds = 0.25;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh camera per case keeps held actions from one case out of the next.
    FlyCamera fresh;
    fresh.SetView(&StartEye, &StartLookAt);
    fresh.moveRate = static_cast<float>(rate);
    for (uint32_t key : c.down) fresh.HandleCameraMessage(TestWindow, camera_msg::KeyDown, key, 0);
    for (uint32_t key : c.up) fresh.HandleCameraMessage(TestWindow, camera_msg::KeyUp, key, 0);
    fresh.Advance(static_cast<float>(seconds));

    const double length = std::sqrt(Dot(c.direction, c.direction));
    // A cancelled or empty direction stays zero rather than being divided by a zero length.
    const Vec unit = length > 0 ? c.direction * (1 / length) : Vec{0, 0, 0};
    const Axes a = AxesOf(0, StartPitch);
    // The expected eye moves along the camera's start axes. With W and D held it goes √2 ≈ 1.414
    // units right and 1.414 ahead, not 2 each.
    const Vec eye = StartEyeD + (a.right * unit.x + a.up * unit.y + a.ahead * unit.z) * (rate * seconds);
    // Velocity is compared in camera space and only in x and z; for the diagonal case each is 8/√2
    // ≈ 5.657.
    EXPECT_NEAR(fresh.velocity.x, unit.x * rate, 1e-5);
    EXPECT_NEAR(fresh.velocity.z, unit.z * rate, 1e-5);
    ExpectView(fresh.viewMatrix, eye, 0, StartPitch);
    ExpectCameraWorld(fresh.cameraWorld, eye, 0, StartPitch);
  }
}

TEST_F(FlyCameraTest, KeyMovementOffIgnoresMovementKeys) {
  PlaceAtStart();
  // With keyMovement 0, a held W leaves the eye where SetView put it even after a full second.
  camera.keyMovement = 0;
  KeyDown('W');
  camera.Advance(1.0f);
  ExpectView(camera.viewMatrix, StartEyeD, 0, StartPitch);
}

TEST_F(FlyCameraTest, DragTurnsBySmoothedMovementOnlyWhileAButtonIsHeld) {
  PlaceAtStart();
  MoveCursor(100, 100);
  Send(camera_msg::LeftButtonDown);
  // Pressing a button captures the mouse for this window.
  EXPECT_TRUE(camera_input::Simulated().captured);
  EXPECT_EQ(camera_input::Simulated().captureWindow, TestWindow);

  // 40 right and 20 down: half of it this frame at 0.01 rad per pixel.
  MoveCursor(140, 120);
  camera.Advance(0.0f);
  // The smoothed delta is (0 + 40)/2 = 20 and (0 + 20)/2 = 10 pixels, which at 0.01 rad per pixel
  // gives 0.2 rad of yaw and 0.1 rad of pitch.
  double yaw = 0.2, pitch = StartPitch + 0.1;
  ExpectView(camera.viewMatrix, StartEyeD, yaw, pitch);

  // The mouse rests: the smoothing still turns by half the last delta.
  camera.Advance(0.0f);
  yaw += 0.1;
  pitch += 0.05;
  ExpectView(camera.viewMatrix, StartEyeD, yaw, pitch);

  Send(camera_msg::LeftButtonUp);
  EXPECT_FALSE(camera_input::Simulated().captured);
  MoveCursor(500, 500);
  // With no button held, neither the jump to (500, 500) nor the smoothing remainder turns the
  // view. The remainder (10, 5) is kept, not decayed, for the next press.
  camera.Advance(0.0f);
  ExpectView(camera.viewMatrix, StartEyeD, yaw, pitch);

  // A new press at rest still turns by the decaying remainder.
  Send(camera_msg::RightButtonDown);
  camera.Advance(0.0f);
  // The kept remainder halves to (5, 2.5) pixels, which is 0.05 and 0.025 rad.
  yaw += 0.05;
  pitch += 0.025;
  ExpectView(camera.viewMatrix, StartEyeD, yaw, pitch);
  EXPECT_NEAR(camera.yaw, yaw, 1e-5);
}

TEST_F(FlyCameraTest, PitchStopsAtTheVerticalAndYawDoesNotWrap) {
  PlaceAtStart();
  MoveCursor(0, 0);
  Send(camera_msg::MiddleButtonDown);
  MoveCursor(1400, 2000);
  camera.Advance(0.0f);  // +7 yaw, +10 pitch
  // StartPitch plus 10 rad is far past the limit, so pitch is clamped to exactly PitchLimit. Yaw,
  // from 700 smoothed pixels or 7 rad, is left beyond 2π.
  EXPECT_EQ(camera.pitch, PitchLimit);
  EXPECT_NEAR(camera.yaw, 7.0, 1e-5);
  ExpectView(camera.viewMatrix, StartEyeD, 7.0, PitchLimit);
  // A raw −8000 against the kept 1000 smooths to −3500 pixels, or −35 rad, which is clamped at the
  // opposite limit.
  MoveCursor(1400, -6000);
  camera.Advance(0.0f);
  EXPECT_EQ(camera.pitch, -PitchLimit);
}

TEST_F(FlyCameraTest, RecentredCursorReturnsToTheDesktopCentreEachFrame) {
  PlaceAtStart();
  camera.recentreCursor = 1;
  camera_input::Simulated().desktop = {0, 0, 1025, 769};  // centre (512, 384), division truncated
  MoveCursor(512, 384);
  Send(camera_msg::LeftButtonDown);
  MoveCursor(612, 384);
  // The 100-pixel move from the centre smooths to 50 pixels, or 0.5 rad, and the camera then puts
  // the cursor back at the centre.
  camera.Advance(0.0f);
  EXPECT_EQ(camera_input::Simulated().cursor.x, 512);
  EXPECT_EQ(camera_input::Simulated().cursor.y, 384);
  EXPECT_NEAR(camera.yaw, 0.5, 1e-5);
  camera.Advance(0.0f);  // no movement away from the centre
  // The remainder of 25 pixels adds 0.25, so each delta is measured from the centre, not from the
  // point moved to.
  EXPECT_NEAR(camera.yaw, 0.75, 1e-5);
}

TEST_F(FlyCameraTest, HomeReturnsToTheLastSetViewEveryFrame) {
  PlaceAtStart(4.0f);
  KeyDown('W');
  // At rate 4, two seconds carry the eye 8 units forward before Home is pressed.
  camera.Advance(2.0f);
  MoveCursor(0, 0);
  Send(camera_msg::LeftButtonDown);
  MoveCursor(60, 0);
  KeyDown(VkHome);
  // Back to the start view, then one frame's turn and one frame's movement
  // along the turned view.
  camera.Advance(0.5f);
  // Home restores the start view first; then the 30-pixel smoothed turn (0.3 rad) and 4 × 0.5 = 2
  // units of movement apply, so the earlier 8 units are gone.
  ExpectView(camera.viewMatrix, StartEyeD + AxesOf(0.3, StartPitch).ahead * 2.0, 0.3, StartPitch);
  camera.Advance(0.5f);
  const Vec settled = StartEyeD + AxesOf(0.15, StartPitch).ahead * 2.0;
  // Held Home restores the start view again, so the yaw is the halved remainder 0.15 alone, not
  // 0.3 + 0.15.
  ExpectView(camera.viewMatrix, settled, 0.15, StartPitch);
  KeyUp(VkHome);
  KeyUp('W');
  Send(camera_msg::LeftButtonUp);
  // With nothing held the view stays put, though the smoothing remainder is not zero.
  camera.Advance(0.5f);
  ExpectView(camera.viewMatrix, settled, 0.15, StartPitch);
}

TEST_F(FlyCameraTest, ButtonsAndCapture) {
  Send(camera_msg::LeftButtonDown);
  Send(camera_msg::RightButtonDown);
  // Left counts 1 and right counts 4 in the mask; middle is 2, as the release case below shows.
  EXPECT_EQ(camera.buttonMask, 5u);
  Send(camera_msg::LeftButtonUp);
  EXPECT_EQ(camera.buttonMask, 4u);
  EXPECT_TRUE(camera_input::Simulated().captured);  // right still held
  Send(camera_msg::RightButtonUp);
  EXPECT_EQ(camera.buttonMask, 0u);
  EXPECT_FALSE(camera_input::Simulated().captured);
  // A release that had no press still clears.
  camera.middleDown = 1;
  camera.buttonMask = 2;
  Send(camera_msg::MiddleButtonUp);
  EXPECT_EQ(camera.middleDown, 0);
  EXPECT_EQ(camera.buttonMask, 0u);
  // Double clicks do nothing.
  Send(0x203);
  Send(0x206);
  EXPECT_EQ(camera.buttonMask, 0u);
}

TEST_F(FlyCameraTest, WheelStoresTheLastMessagesWholeNotches) {
  struct Case {
    int16_t delta;
    int32_t notches;
  };
  // A notch is 120 units and the division truncates towards zero: −240 gives −2, ±100 gives 0 and
  // 360 gives 3.
  const Case cases[] = {{-240, -2}, {100, 0}, {360, 3}, {-100, 0}, {120, 1}};
  for (const Case& c : cases) {
    // A stale value before each message shows that the count is replaced, not added to.
    camera.wheelNotches = 9;
    // The signed delta goes in the high 16 bits of wParam, cast through uint16_t so that a
    // negative delta is not sign-extended across the rest of wParam.
    Send(camera_msg::MouseWheel, static_cast<CameraWParam>(static_cast<uint16_t>(c.delta)) << 16);
    EXPECT_EQ(camera.wheelNotches, c.notches) << c.delta;
  }
}

TEST_F(FlyCameraTest, ProjectionMatchesTheViewersParameters) {
  // 67.5 degrees converted to radians.
  const float fov = 67.5f * 0.017453292f;
  camera.SetProjection(fov, 4.0f / 3.0f, 0.1f, 350.0f);
  ExpectProjection(camera.projMatrix, fov, 4.0 / 3.0, 0.1, 350.0);
  EXPECT_EQ(camera.nearPlane, 0.1f);
}

// A minimised window reports height 0; the projection keeps its last aspect.
TEST_F(FlyCameraTest, ProjectionRefusesANonFiniteOrNonPositiveAspect) {
  camera.SetProjection(1.0f, 1.5f, 1.0f, 200.0f);
  const float bad[] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 0.0f, -2.0f};
  for (float aspect : bad) {
    // The field of view, near and far planes of the refused call are still taken; only the aspect
    // keeps its last good value, 1.5.
    camera.SetProjection(0.8f, aspect, 1.0f, 138.6f);
    EXPECT_EQ(camera.aspect, 1.5f);
    EXPECT_EQ(camera.fieldOfView, 0.8f);
    ExpectProjection(camera.projMatrix, 0.8, 1.5, 1.0, 138.6);
  }
}

// Both cameras, as the viewer sets them up at its first device reset.
class BothCamerasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera_input::Simulated() = camera_input::SimulatedPointer{};
    // The fly camera gets the viewer's start view, and the orbit camera looks at the origin from
    // (0, 5, −10) at radius 20.
    fly.SetView(&StartEye, &StartLookAt);
    const D3DXVECTOR3 gridEye(0, 5, -10), gridLookAt(0, 0, 0);
    orbit.SetView(&gridEye, &gridLookAt);
    orbit.orbitRadius = orbit.homeRadius = 20.0f;
    orbit.keyMovement = 1;
  }
  static void Send(CameraBase& camera, uint32_t message, CameraWParam wParam = 0, CameraLParam lParam = 0) {
    camera.HandleCameraMessage(TestWindow, message, wParam, lParam);
  }

  FlyCamera fly;
  OrbitCamera orbit;
  struct Named {
    const char* what;
    CameraBase& camera;
  };
  // These are references to the two members, so each test runs the same steps on both cameras
  // through CameraBase.
  const Named cameras[2] = {{"fly", fly}, {"orbit", orbit}};
};

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const D3DXMATRIX& m) {
  // Walks _11 to _44 as sixteen consecutive floats.
  for (const float* e = &m._11; e <= &m._44; ++e) {
    if (!std::isfinite(*e)) return false;
  }
  return true;
}

// The fastest speed F7 reaches from the culling configurations' start, and
// one at which a few frames reach the coordinate bound: no frame, with or
// without movement keys held, leaves the view non-finite, and Home brings the
// start view back.
TEST_F(BothCamerasTest, TheFastestSpeedsKeepTheViewFinite) {
  // The top speed is whatever seventy SpeedUp presses from 10 reach for this key form.
  constexpr KeyForm Form{true, false, false, true, false, LayerSetKind::Full, false, true};
  float fastest = 10.0f;
  for (int press = 0; press < 70; ++press) fastest = NextMoveSpeed(KeyAction::SpeedUp, fastest, Form).moveSpeed;
  struct Speed {
    float rate;
    bool reachesTheBound;
  };
  // The second rate, 10 × 2^96, is large enough that a few frames reach MaxCoordinate.
  const Speed speeds[] = {{fastest, false}, {std::ldexp(10.0f, 96), true}};
  for (const Named& c : cameras) {
    CameraBase& camera = c.camera;
    for (const Speed& speed : speeds) {
      SCOPED_TRACE(std::string(c.what) + ", speed " + std::to_string(speed.rate));
      camera.moveRate = speed.rate;
      // One frame settles the camera, and the next ten frames with no key held must not move the
      // eye.
      camera.Advance(0.016f);
      const D3DXVECTOR3 still = camera.eye;
      for (int frame = 0; frame < 10; ++frame) camera.Advance(0.016f);
      EXPECT_TRUE(Finite(still));
      EXPECT_EQ(camera.eye, still);  // no key held: no movement

      for (uint32_t key : {'W', 'D', 'E'}) Send(camera, camera_msg::KeyDown, key);
      // With W, D and E held, frame lengths from 16 ms to 100 s push the eye forward, right and up
      // as far as each rate allows.
      for (const float seconds : {0.016f, 0.5f, 4.0f, 100.0f}) {
        for (int frame = 0; frame < 100; ++frame) {
          camera.Advance(seconds);
          ASSERT_TRUE(Finite(camera.eye) && Finite(camera.lookAt) && Finite(camera.viewMatrix))
              << seconds << " s, frame " << frame;
          for (const float coordinate : {camera.lookAt.x, camera.lookAt.y, camera.lookAt.z}) {
            // The look-at point may pass MaxCoordinate by at most 30 units.
            ASSERT_LE(std::fabs(coordinate), MaxCoordinate + 30.0f);
          }
        }
      }
      // Only the bound-reaching rate carries lookAt.x past half of MaxCoordinate.
      EXPECT_EQ(std::fabs(camera.lookAt.x) > MaxCoordinate / 2, speed.reachesTheBound);
      for (uint32_t key : {'W', 'D', 'E'}) Send(camera, camera_msg::KeyUp, key);
    }
    // Home, pressed and released around a single frame, restores each camera's home view.
    Send(camera, camera_msg::KeyDown, 0x24);
    camera.Advance(0.016f);
    Send(camera, camera_msg::KeyUp, 0x24);
  }
  EXPECT_TRUE(Finite(fly.cameraWorld));
  EXPECT_EQ(fly.eye, StartEye);
  // The orbit camera's home puts the eye 20 units from the origin along −z, not at the (0, 5, −10)
  // passed to SetView.
  EXPECT_EQ(orbit.lookAt, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(orbit.eye, D3DXVECTOR3(0, 0, -20));
}

// Keys and buttons released in another window never reach this one: losing
// the focus lets go of all of them, and losing the capture of the buttons.
TEST_F(BothCamerasTest, FocusAndCaptureLossLetGoOfWhatTheWindowWillNotSeeReleased) {
  int otherTag = 0;
  // The address of a local stands in for another window's handle.
  const auto other = reinterpret_cast<CameraLParam>(&otherTag);
  const auto self = reinterpret_cast<CameraLParam>(TestWindow);
  struct Case {
    const char* what;
    uint32_t message;
    CameraLParam lParam;
    bool keysLetGo, buttonsLetGo;
  };
  const Case cases[] = {
      {"focus lost", camera_msg::KillFocus, 0, true, true},
      {"capture taken by another window", camera_msg::CaptureChanged, other, false, true},
      {"capture released", camera_msg::CaptureChanged, 0, false, true},
      {"capture taken again by this window", camera_msg::CaptureChanged, self, false, false},
      {"a message of no concern", camera_msg::MouseMove, 0, false, false},
  };
  for (const Case& c : cases) {
    for (const Named& n : cameras) {
      SCOPED_TRACE(std::string(c.what) + ", " + n.what);
      CameraBase& camera = n.camera;
      for (uint32_t key : {'W', 'A'}) Send(camera, camera_msg::KeyDown, key);
      Send(camera, camera_msg::LeftButtonDown);
      // lParam packs x in the low 16 bits and y in the high 16 bits: 0x140 is 320 and 0xF0 is 240.
      Send(camera, camera_msg::RightButtonDown, 0, 0x00F00140);  // (320, 240)
      // 0x1B0 is 432, so the drag has moved 112 pixels before the message under test arrives.
      Send(camera, camera_msg::MouseMove, 0, 0x00F001B0);       // 112 to the right
      Send(camera, c.message, 0, c.lParam);

      // If either movement action is still held, the keys were kept.
      EXPECT_EQ(camera.ActionHeld(MoveForward) || camera.ActionHeld(MoveLeft), !c.keysLetGo);
      EXPECT_EQ(camera.buttonMask, c.buttonsLetGo ? 0u : 5u);
      EXPECT_EQ(camera.leftDown + camera.rightDown, c.buttonsLetGo ? 0 : 2);
      // The capture goes only with the focus; after a capture change it is elsewhere already.
      EXPECT_EQ(camera_input::Simulated().captured, c.message != camera_msg::KillFocus);
      if (&camera == &orbit) {
        // The drag ends where it was; later moves turn nothing.
        EXPECT_EQ(orbit.viewBall.dragging, c.buttonsLetGo ? 0u : 1u);
        const D3DXQUATERNION reached = orbit.viewBall.currentQuat;
        EXPECT_NE(reached, D3DXQUATERNION(0, 0, 0, 1));
        Send(camera, camera_msg::MouseMove, 0, 0x00F00010);
        // The move to x = 16 turns the ball only while the drag is still on.
        EXPECT_EQ(orbit.viewBall.currentQuat == reached, c.buttonsLetGo);
      }
      // Once the keys are let go, two frames must leave both the eye and the look-at point
      // unchanged.
      if (c.keysLetGo) {
        camera.Advance(0.5f);
        const D3DXVECTOR3 eye = camera.eye, lookAt = camera.lookAt;
        camera.Advance(0.5f);
        EXPECT_TRUE(camera.eye == eye && camera.lookAt == lookAt);
      }
      // Let go of everything for the next case.
      Send(camera, camera_msg::KillFocus);
      orbit.viewBall.ResetBall();
      // After a capture change the simulated capture is still set, so it is cleared by hand for
      // the next case.
      camera_input::Simulated().captured = false;
    }
  }
}

}  // namespace
