// The application shell: owns the window, the graphics device and the frame
// loop, and calls the derived application's hooks in a fixed order:
//   creation:   OnStartup, then OnDeviceCreated, OnDeviceReset once the device exists
//   each frame: OnAdvance (while the scene moves, or once per single step),
//               OnRender, frame statistics, present
//   resize / lost device: OnDeviceLost, reset, OnDeviceReset
//   new device: OnDeviceLost, OnDeviceDestroyed, OnDeviceCreated, OnDeviceReset
//   close:      OnDeviceLost, OnDeviceDestroyed, device released, OnShutdown
// Built once per graphics generation (TARVEX_GRAPHICS_API 8 or 9). For tests,
// TARVEX_HOOK_LOG=<file> makes the shell append every hook it calls to <file>.
#pragma once

#include "GraphicsApi.h"

class AppShell {
 public:
  AppShell();
  AppShell(const AppShell&) = delete;
  AppShell& operator=(const AppShell&) = delete;

  // Virtual slots, in this order. Hooks return a status; negative is a
  // failure that the shell reports.

  // Fills presentParams from the chosen settings and the window's client size.
  virtual void FillPresentParameters();
  // Sets the window's style, menu and placement for `windowed`.
  virtual void ApplyWindowStyle();
  // Called once per presented frame; rewrites frameStats about once a second.
  virtual void UpdateFrameStats();
  // Enumeration filter: S_OK keeps a device configuration, a failure drops it.
  // The default accepts every configuration.
  virtual HRESULT AcceptDeviceConfig(const gfx::Caps& caps, DWORD vertexProcessing, D3DFORMAT adapterFormat,
                                     D3DFORMAT backBufferFormat);
  virtual HRESULT OnStartup();
  virtual HRESULT OnDeviceCreated();
  virtual HRESULT OnDeviceReset();
  virtual HRESULT OnAdvance();
  virtual HRESULT OnRender();
  virtual HRESULT OnDeviceLost();
  virtual HRESULT OnDeviceDestroyed();
  virtual HRESULT OnShutdown();
  // Builds the window and the device; a negative status means the shell has
  // already shown its fatal message box.
  virtual HRESULT StartApplication(HINSTANCE instance);
  // Runs until the window closes; returns the exit code (0 after a close).
  virtual int RunMessageLoop();
  // Every window message arrives here; a derived handler ends by calling this one.
  virtual LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Nested pause: stops the timer and the frame loop until as many un-pauses.
  virtual void SetPaused(bool pause);
  virtual ~AppShell();

  // Set by the shell, read by the application.
  gfx::Direct3D* direct3D = nullptr;
  gfx::Device* device = nullptr;
  HWND window = nullptr;
  UINT backBufferWidth = 0;
  UINT backBufferHeight = 0;
  bool windowed = true;
  float elapsedTime = 0.0f;       // seconds of the last frame (0 while the scene stands)
  float sceneTime = 0.0f;         // seconds of scene time since start
  char frameStats[128] = {};      // "%.02f fps (%dx%d), %s%s%s"
  char deviceStats[128] = {};     // device type, vertex processing, adapter description
  gfx::Caps deviceCaps = {};
  gfx::PresentParameters presentParams = {};

  // Set by the application's constructor.
  const char* windowTitle = "D3D Application";
  bool usesDepthBuffer = false;   // create the device with a depth buffer
  UINT minDepthBits = 16;         // depth formats with fewer bits are not offered
  UINT minStencilBits = 0;
  UINT startWidth = 640;          // client size of the window at start
  UINT startHeight = 480;

  // Whether the scene moves (Enter toggles it).
  bool SceneMoving() const;

 private:
  struct Internals;
  Internals* internals;
};
