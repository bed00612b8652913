// The shell's device-free parts: statistics texts, format names, the timer's
// arithmetic, the settings comparison and the hook trace.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "DeviceEnumeration.h"
#include "FrameTimer.h"
#include "HookLog.h"
#include "ShellTexts.h"
#include "TestFiles.h"

namespace {

// One row of FormatFrameStats input and the exact text expected, named for the failure message.
struct FrameStatsCase {
  const char* name;
  float fps;
  UINT width, height;
  D3DFORMAT backBuffer, depth;
  bool windowed;
  const char* expected;
};

TEST(ShellTexts, FrameStatsLine) {
  // Shows two decimal places: 59.996 prints as 60.00 and 75.125 as 75.12. An unknown depth format
  // leaves out the depth part.
  const FrameStatsCase cases[] = {
      {"windowed with depth", 59.996f, 640, 480, D3DFMT_X8R8G8B8, D3DFMT_D24X8, true,
       "60.00 fps (640x480), X8R8G8B8, D24X8"},
      {"no depth buffer", 0.0f, 800, 600, D3DFMT_R5G6B5, D3DFMT_UNKNOWN, true, "0.00 fps (800x600), R5G6B5"},
      {"fullscreen", 75.125f, 1024, 768, D3DFMT_X8R8G8B8, D3DFMT_D16, false,
       "75.12 fps (1024x768), X8R8G8B8, D16, fullscreen"},
      {"stencil format", 1234.5f, 1, 1, D3DFMT_A8R8G8B8, D3DFMT_D24S8, true, "1234.50 fps (1x1), A8R8G8B8, D24S8"},
  };
  for (const FrameStatsCase& c : cases) {
    char text[128];
    FormatFrameStats(text, sizeof text, c.fps, c.width, c.height, c.backBuffer, c.depth, c.windowed);
    EXPECT_STREQ(text, c.expected) << c.name;
  }
}

// A 16-byte buffer holds 15 characters plus the terminator. "60.00 fps (1024" is exactly 15
// characters, so the output is cut there rather than overrunning.
TEST(ShellTexts, FrameStatsFitsTheBufferItIsGiven) {
  char text[16];
  FormatFrameStats(text, sizeof text, 60.0f, 1024, 768, D3DFMT_X8R8G8B8, D3DFMT_D24S8, false);
  EXPECT_EQ(std::string(text), std::string("60.00 fps (1024"));
}

TEST(ShellTexts, DeviceStatsLine) {
  struct Case {
    D3DDEVTYPE type;
    DWORD behavior;
    const char* adapter;
    const char* expected;
  };
  // Each vertex processing flag, alone or with the pure flag, has its own short label. A null
  // adapter description prints as empty text after the colon.
  const Case cases[] = {
      {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING, "Card", "HAL (hw vp): Card"},
      {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, "Card", "HAL (pure hw vp): Card"},
      {D3DDEVTYPE_HAL, D3DCREATE_MIXED_VERTEXPROCESSING, "Card", "HAL (mixed vp): Card"},
      {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING, "Card", "REF (sw vp): Card"},
      {D3DDEVTYPE_SW, D3DCREATE_SOFTWARE_VERTEXPROCESSING, nullptr, "SW (sw vp): "},
  };
  for (const Case& c : cases) {
    char text[128];
    FormatDeviceStats(text, sizeof text, c.type, c.behavior, c.adapter);
    EXPECT_STREQ(text, c.expected);
  }
}

TEST(ShellTexts, FormatNames) {
  // A value missing from the name table falls back to the text "unknown format".
  const std::pair<D3DFORMAT, const char*> cases[] = {
      {D3DFMT_X8R8G8B8, "X8R8G8B8"}, {D3DFMT_A8R8G8B8, "A8R8G8B8"}, {D3DFMT_R5G6B5, "R5G6B5"},
      {D3DFMT_X1R5G5B5, "X1R5G5B5"}, {D3DFMT_A1R5G5B5, "A1R5G5B5"}, {D3DFMT_D16, "D16"},
      {D3DFMT_D15S1, "D15S1"},       {D3DFMT_D24X8, "D24X8"},       {D3DFMT_D24S8, "D24S8"},
      {D3DFMT_D24X4S4, "D24X4S4"},   {D3DFMT_D32, "D32"},           {static_cast<D3DFORMAT>(0x7fff), "unknown format"},
  };
  for (const auto& [format, name] : cases) EXPECT_STREQ(FormatName(format), name) << format;
}

TEST(DeviceEnumeration, DepthStencilBits) {
  struct Case {
    D3DFORMAT format;
    UINT depth, stencil;
  };
  const Case cases[] = {{D3DFMT_D32, 32, 0},     {D3DFMT_D24S8, 24, 8}, {D3DFMT_D24X8, 24, 0},
                        {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D16, 16, 0},   {D3DFMT_D15S1, 15, 1},
                        {D3DFMT_X8R8G8B8, 0, 0}};
  for (const Case& c : cases) {
    // Both outputs start at 99, so each case shows that DepthStencilBits writes both values,
    // including zeros for a colour format.
    UINT depth = 99, stencil = 99;
    DepthStencilBits(c.format, &depth, &stencil);
    EXPECT_EQ(depth, c.depth) << c.format;
    EXPECT_EQ(stencil, c.stencil) << c.format;
  }
}

TEST(DeviceEnumeration, WhichChangesNeedANewDevice) {
  DeviceSettings base;
  base.adapter = 0;
  base.deviceType = D3DDEVTYPE_HAL;
  base.vertexProcessing = D3DCREATE_HARDWARE_VERTEXPROCESSING;
  base.windowed = true;
  base.adapterFormat = D3DFMT_X8R8G8B8;
  base.backBufferFormat = D3DFMT_X8R8G8B8;
  base.depthStencilFormat = D3DFMT_D24X8;

  struct Case {
    const char* name;
    void (*change)(DeviceSettings&);
    bool newDevice;
  };
  // Only adapter, device type and vertex processing need a new device. Windowed state, mode and
  // buffer formats are expected to be reachable by a reset.
  const Case cases[] = {
      {"nothing", [](DeviceSettings&) {}, false},
      {"adapter", [](DeviceSettings& s) { s.adapter = 1; }, true},
      {"device type", [](DeviceSettings& s) { s.deviceType = D3DDEVTYPE_REF; }, true},
      {"vertex processing", [](DeviceSettings& s) { s.vertexProcessing = D3DCREATE_SOFTWARE_VERTEXPROCESSING; }, true},
      {"fullscreen", [](DeviceSettings& s) { s.windowed = false; }, false},
      {"display mode", [](DeviceSettings& s) { s.fullscreenMode.Width = 800; }, false},
      {"back buffer", [](DeviceSettings& s) { s.backBufferFormat = D3DFMT_R5G6B5; }, false},
      {"depth format", [](DeviceSettings& s) { s.depthStencilFormat = D3DFMT_D16; }, false},
  };
  for (const Case& c : cases) {
    DeviceSettings wanted = base;
    c.change(wanted);
    EXPECT_EQ(NeedsNewDevice(base, wanted), c.newDevice) << c.name;
  }
}

// A clock the test moves by hand: 1000 ticks per second.
LONGLONG fakeTicks = 0;
// Stands in for the performance counter so FrameTimer sees only fakeTicks.
LONGLONG FakeCounter() { return fakeTicks; }

TEST(FrameTimer, SceneTimeFollowsStartStopAndSteps) {
  // Each row moves the clock, acts, and expects the elapsed time since the previous row.
  enum Action { None, Start, Stop, Step };
  struct Row {
    LONGLONG clockMove;
    Action action;
    double elapsed;
    bool running;
  };
  // Scene time adds up only while the timer runs, plus steps: 0.25 + 0.1 + 0.3 while running, 0.1
  // from the stopped step, then 0.04 of running plus a 0.1 step gives 0.14.
  const Row rows[] = {
      {500, None, 0.0, false},   // not started: the clock does not count
      {0, Start, 0.0, true},
      {250, None, 0.25, true},
      {100, Start, 0.1, true},   // a second start keeps the running time
      {300, Stop, 0.3, false},
      {700, None, 0.0, false},   // stopped: nothing passes
      {0, Stop, 0.0, false},
      {0, Step, 0.1, false},     // a single step while stopped
      {0, None, 0.0, false},
      {0, Start, 0.0, true},
      {40, Step, 0.14, true},
  };
  fakeTicks = 1000;
  FrameTimer timer(FakeCounter, 1000);
  // Empties the elapsed time so the first row measures from tick 1000.
  timer.TakeElapsed();
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    const Row& row = rows[i];
    fakeTicks += row.clockMove;
    if (row.action == Start) timer.Start();
    if (row.action == Stop) timer.Stop();
    if (row.action == Step) timer.Advance(0.1);
    EXPECT_NEAR(timer.TakeElapsed(), row.elapsed, 1e-9) << "row " << i;
    EXPECT_EQ(timer.Running(), row.running) << "row " << i;
  }
  // Total scene time is the sum of all nonzero elapsed values, which is 0.89 seconds.
  EXPECT_NEAR(timer.SceneTime(), 0.25 + 0.1 + 0.3 + 0.1 + 0.14, 1e-9);
}

// Absolute time is ticks divided by frequency (2000 / 1000 = 2.0) and keeps following the clock
// after Stop.
TEST(FrameTimer, AbsoluteTimeIgnoresStops) {
  fakeTicks = 2000;
  FrameTimer timer(FakeCounter, 1000);
  EXPECT_DOUBLE_EQ(timer.AbsoluteTime(), 2.0);
  timer.Stop();
  fakeTicks = 3500;
  EXPECT_DOUBLE_EQ(timer.AbsoluteTime(), 3.5);
}

// Reads the whole file as bytes so line endings are compared exactly.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The earlier line survives, so Open appends instead of truncating.
TEST(HookLog, AppendsOneLinePerCall) {
  ScratchDir dir;
  const auto path = dir.Path() / "hooks.log";
  {
    std::ofstream earlier(path, std::ios::binary);
    earlier << "earlier run\n";
  }
  HookLog log;
  log.Open(path.string().c_str());
  ASSERT_TRUE(log.IsOpen());
  log.Write("OnStartup");
  log.Write("OnDeviceCreated");
  // Readable while still open: each line reaches the file at once.
  EXPECT_EQ(ReadAll(path), "earlier run\nOnStartup\nOnDeviceCreated\n");
  log.Close();
  // Writing after Close must leave the file unchanged.
  log.Write("after close");
  EXPECT_EQ(ReadAll(path), "earlier run\nOnStartup\nOnDeviceCreated\n");
}

TEST(HookLog, OpensOnlyWhenTheEnvironmentNamesAFile) {
  ScratchDir dir;
  const auto path = dir.Path() / "env.log";
  struct Case {
    const char* value;  // nullptr: variable absent
    bool opens;
  };
  const std::string named = path.string();
  // An empty variable counts as absent. Only a nonempty path opens the log.
  const Case cases[] = {{nullptr, false}, {"", false}, {named.c_str(), true}};
  for (const Case& c : cases) {
    SetEnvironmentVariableA("TARVEX_HOOK_LOG", c.value);
    HookLog log;
    log.OpenFromEnvironment();
    EXPECT_EQ(log.IsOpen(), c.opens) << (c.value ? c.value : "(absent)");
  }
  // Removes the variable so later tests start without it.
  SetEnvironmentVariableA("TARVEX_HOOK_LOG", nullptr);
}

}  // namespace
