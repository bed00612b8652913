/*
 * Runs a Win32 window around a Direct3D device and drives a derived application through virtual
 * hooks. StartApplication creates Direct3D, picks windowed settings from the device enumeration,
 * opens the window and runs OnStartup, OnDeviceCreated and OnDeviceReset. RunMessageLoop then
 * renders a frame whenever no message is waiting and no pause is held, while HandleMessage turns
 * window events into pauses, device resets and settings changes. All shared state sits in
 * Internals, whose flags record which hooks have run, so that each teardown hook runs once and
 * only after its matching setup hook. A device loss seen at Present is handled on the next frame,
 * either by a reset or by a fatal message that closes the window.
 */
#include "AppShell.h"

#include <cstdio>

#include "AppShellResources.h"
#include "DeviceEnumeration.h"
#include "FrameTimer.h"
#include "HookLog.h"
#include "SettingsDialog.h"
#include "ShellTexts.h"

namespace {

constexpr char kWindowClass[] = "D3D Window";
constexpr DWORD kWindowedStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kFullscreenStyle = WS_POPUP | WS_SYSMENU;
// Scene time that one single step (Space) moves on.
constexpr double kSingleStepSeconds = 0.1;

// The shell whose window is open; the window procedure forwards to it, so that
// even the messages sent while the window is being created reach HandleMessage.
AppShell* activeShell = nullptr;

// Messages that arrive while no shell is registered go to the default procedure; StartApplication
// registers the shell before CreateWindowA, so creation messages such as WM_GETMINMAXINFO reach
// HandleMessage.
LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (activeShell) return activeShell->HandleMessage(hwnd, message, wParam, lParam);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

// Private state of an AppShell, held through the raw internals pointer and deleted in the
// destructor.
struct AppShell::Internals {
  explicit Internals(AppShell& owner) : shell(owner) {}

  AppShell& shell;
  HINSTANCE instance = nullptr;
  HACCEL accelerators = nullptr;
  HMENU menu = nullptr;
  HMODULE softwareRasterizer = nullptr;
  DeviceEnumeration enumeration;
  DeviceSettings settings;
  FrameTimer timer;
  HookLog log;

  bool active = false;           // the frame loop may render
  bool ready = false;            // device made and its hooks run
  bool deviceLost = false;
  bool objectsCreated = false;   // OnDeviceCreated ran, OnDeviceDestroyed not yet
  bool objectsRestored = false;  // OnDeviceReset ran, OnDeviceLost not yet
  bool startedUp = false;        // OnStartup ran, OnShutdown not yet
  bool sceneMoving = true;
  bool singleStep = false;
  bool minimized = false;
  bool inSizeMove = false;
  bool ignoreSizeChange = false;
  bool swallowAltUp = false;     // an Alt accelerator ran; its Alt release must not open the menu
  // Number of SetPaused(true) calls still outstanding; the timer runs and the loop renders only
  // while it is zero.
  int pauseCount = 0;
  // Outer window rectangle to restore when leaving fullscreen.
  RECT windowedBounds = {};

  // Start time and frame count of the current frame-rate window, and the rate last worked out from
  // them.
  double statsTime = 0.0;
  DWORD statsFrames = 0;
  float framesPerSecond = 0.0f;

  // Logs the hook name, then calls the hook through the member pointer; a pointer to a virtual
  // member still dispatches to the derived override.
  HRESULT Hook(const char* name, HRESULT (AppShell::*hook)()) {
    log.Write(name);
    return (shell.*hook)();
  }

  void Fatal(const char* text, HRESULT result) {
    char message[512];
    // snprintf cuts the text to fit the 512-byte buffer.
    std::snprintf(message, sizeof message, "%s\n\n(error 0x%08lX)", text, static_cast<unsigned long>(result));
    MessageBoxA(shell.window, message, shell.windowTitle, MB_OK | MB_ICONERROR);
  }

  void FatalAndClose(const char* text, HRESULT result) {
    Fatal(text, result);
    // WM_CLOSE runs the shutdown hooks and destroys the window, and that ends the message loop.
    if (shell.window) SendMessageA(shell.window, WM_CLOSE, 0, 0);
  }

  // The scene clock runs only while the scene is moving and no pause is held, so menus, window
  // moves and the settings dialog all stop scene time.
  void SyncTimer() {
    if (sceneMoving && pauseCount == 0)
      timer.Start();
    else
      timer.Stop();
  }

  // Takes the size from the real back buffer; if the buffer cannot be fetched, the requested
  // present size is used instead.
  void ReadBackBufferSize() {
    gfx::Surface* backBuffer = nullptr;
    if (SUCCEEDED(gfx::GetBackBuffer(shell.device, 0, &backBuffer))) {
      D3DSURFACE_DESC description;
      if (SUCCEEDED(backBuffer->GetDesc(&description))) {
        shell.backBufferWidth = description.Width;
        shell.backBufferHeight = description.Height;
      }
      backBuffer->Release();
      return;
    }
    shell.backBufferWidth = shell.presentParams.BackBufferWidth;
    shell.backBufferHeight = shell.presentParams.BackBufferHeight;
  }

  void WriteFrameStats() {
    FormatFrameStats(shell.frameStats, sizeof shell.frameStats, framesPerSecond, shell.backBufferWidth,
                     shell.backBufferHeight, settings.backBufferFormat,
                     shell.presentParams.EnableAutoDepthStencil ? settings.depthStencilFormat : D3DFMT_UNKNOWN,
                     settings.windowed);
  }

#if TARVEX_GRAPHICS_API == 9
  // A software rasterizer beside the program becomes the SW device type.
  void RegisterSoftwareRasterizer() {
    // Tried in this order; the first whose D3DInitialize registers stays loaded until the
    // destructor, and every other loaded module is freed at once.
    static const char* const names[] = {"rgb9rast.dll", "rgb9rast_2.dll", "rgb9rast_1.dll"};
    // Suppresses the system error dialogs a missing or broken module would raise; the old mode is
    // restored after the loop.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    for (const char* name : names) {
      HMODULE module = LoadLibraryA(name);
      if (!module) continue;
      FARPROC entry = GetProcAddress(module, "D3DInitialize");
      if (entry && SUCCEEDED(shell.direct3D->RegisterSoftwareDevice(reinterpret_cast<void*>(entry)))) {
        softwareRasterizer = module;
        break;
      }
      FreeLibrary(module);
    }
    SetErrorMode(oldMode);
  }
#endif

  // Device, then OnDeviceCreated and OnDeviceReset. On failure, `what` names it.
  HRESULT CreateEnvironment(const char** what) {
    // Present parameters are rebuilt from the current settings, because the window size and mode
    // may have changed since the last device.
    shell.windowed = settings.windowed;
    shell.FillPresentParameters();
    HRESULT result = shell.direct3D->CreateDevice(settings.adapter, settings.deviceType, shell.window,
                                                  settings.vertexProcessing, &shell.presentParams, &shell.device);
    if (FAILED(result)) {
      // Clears whatever CreateDevice left behind, so that later device checks see no device.
      shell.device = nullptr;
      log.Write("device creation failed");
      *what = "Could not create the Direct3D device.";
      return result;
    }
    log.Write("device created");
    shell.device->GetDeviceCaps(&shell.deviceCaps);
    const AdapterInfo* adapter = enumeration.FindAdapter(settings.adapter);
    FormatDeviceStats(shell.deviceStats, sizeof shell.deviceStats, settings.deviceType, settings.vertexProcessing,
                      adapter ? adapter->identifier.Description : "");
    ReadBackBufferSize();
    WriteFrameStats();

    // The flag is set before the hook runs, so a failing OnDeviceCreated still gets its
    // OnDeviceDestroyed from DestroyEnvironment; objectsRestored below follows the same rule.
    objectsCreated = true;
    result = Hook("OnDeviceCreated", &AppShell::OnDeviceCreated);
    if (FAILED(result)) {
      *what = "The application could not create its device objects.";
      return result;
    }
    objectsRestored = true;
    result = Hook("OnDeviceReset", &AppShell::OnDeviceReset);
    if (FAILED(result)) {
      *what = "The application could not restore its device objects.";
      return result;
    }
    deviceLost = false;
    ready = true;
    // While the scene is stopped, the next frame still runs OnAdvance once, with the timer stepped
    // by kSingleStepSeconds.
    if (!sceneMoving) singleStep = true;
    return S_OK;
  }

  // OnDeviceLost, the device reset, OnDeviceReset.
  HRESULT ResetEnvironment(const char** what) {
    // Without a device there is nothing to reset; *what is left as the caller set it.
    if (!shell.device) return E_FAIL;
    // OnDeviceLost runs only while OnDeviceReset is in force, so a second reset after a failed one
    // does not call it twice.
    if (objectsRestored) {
      objectsRestored = false;
      Hook("OnDeviceLost", &AppShell::OnDeviceLost);
    }
    shell.windowed = settings.windowed;
    shell.FillPresentParameters();
    HRESULT result = shell.device->Reset(&shell.presentParams);
    // On failure objectsRestored stays false, so a later DestroyEnvironment skips OnDeviceLost and
    // runs only OnDeviceDestroyed.
    if (FAILED(result)) {
      log.Write("device reset failed");
      *what = "Could not reset the Direct3D device.";
      return result;
    }
    log.Write("device reset");
    ReadBackBufferSize();
    WriteFrameStats();
    objectsRestored = true;
    result = Hook("OnDeviceReset", &AppShell::OnDeviceReset);
    if (FAILED(result)) {
      *what = "The application could not restore its device objects.";
      return result;
    }
    deviceLost = false;
    if (!sceneMoving) singleStep = true;
    return S_OK;
  }

  // OnDeviceLost, OnDeviceDestroyed, the device released.
  void DestroyEnvironment() {
    // Clearing ready first stops painting, resizing and toggling from using the device while it
    // goes away; the flag checks make repeated calls do nothing more.
    ready = false;
    if (objectsRestored) {
      objectsRestored = false;
      Hook("OnDeviceLost", &AppShell::OnDeviceLost);
    }
    if (objectsCreated) {
      objectsCreated = false;
      Hook("OnDeviceDestroyed", &AppShell::OnDeviceDestroyed);
    }
    if (shell.device) {
      shell.device->Release();
      shell.device = nullptr;
      log.Write("device released");
    }
  }

  // Tears the device down with its hooks first, then runs OnShutdown once, if OnStartup ran.
  void Shutdown() {
    DestroyEnvironment();
    if (startedUp) {
      startedUp = false;
      Hook("OnShutdown", &AppShell::OnShutdown);
    }
  }

  HRESULT RenderFrame(const char** what) {
    if (deviceLost) {
      // There are three outcomes. If the device is still lost, wait 20 ms and skip the frame. If
      // it is lost but can be reset, reset it now. Any other failure is fatal.
      HRESULT level = shell.device->TestCooperativeLevel();
      if (level == D3DERR_DEVICELOST) {
        Sleep(20);  // the device cannot come back yet; do not spin
        return S_OK;
      }
      if (level == D3DERR_DEVICENOTRESET) {
        HRESULT result = ResetEnvironment(what);
        if (FAILED(result)) return result;
      } else if (FAILED(level)) {
        *what = "The Direct3D device was lost.";
        return level;
      }
      deviceLost = false;
    }

    // When the scene is stopped, a pending single step moves the timer forward 0.1 s, so
    // TakeElapsed returns that amount.
    if (singleStep && !sceneMoving) timer.Advance(kSingleStepSeconds);
    const double elapsed = timer.TakeElapsed();
    // A moving scene with no elapsed time skips the whole frame, including OnRender and Present.
    if (sceneMoving && elapsed <= 0.0) return S_OK;  // no time has passed
    shell.sceneTime = static_cast<float>(timer.SceneTime());

    // A stopped scene still renders every frame, with elapsedTime 0 and no OnAdvance; singleStep
    // is cleared only after an advance succeeds.
    if (sceneMoving || singleStep) {
      shell.elapsedTime = static_cast<float>(elapsed);
      HRESULT result = Hook("OnAdvance", &AppShell::OnAdvance);
      if (FAILED(result)) {
        *what = "The application could not advance its scene.";
        return result;
      }
      singleStep = false;
    } else {
      shell.elapsedTime = 0.0f;
    }
    HRESULT result = Hook("OnRender", &AppShell::OnRender);
    if (FAILED(result)) {
      *what = "The application could not render its scene.";
      return result;
    }
    // The frame is counted before Present, so a frame whose Present reports loss still counts.
    shell.UpdateFrameStats();
    Present();
    return S_OK;
  }

  void Present() {
    // Only device loss is recorded, and the next RenderFrame then tests and resets the device;
    // other Present results are not checked.
    if (shell.device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST) deviceLost = true;
  }

  // While paused the loop draws nothing; a paint message draws one frame.
  void PaintFrame() {
    // Needs a live, restored device; a failing OnRender here just skips Present, without closing
    // the window.
    if (!ready || deviceLost || !objectsRestored) return;
    if (FAILED(Hook("OnRender", &AppShell::OnRender))) return;
    Present();
  }

  void HandlePossibleSizeChange() {
    // Only a windowed device follows the client area; ignoreSizeChange keeps ApplySettings' own
    // style changes from starting a nested reset.
    if (!ready || ignoreSizeChange || !settings.windowed) return;
    RECT client;
    GetClientRect(shell.window, &client);
    // A client area of zero size, as when minimised, is skipped; one equal to the back buffer, say
    // 800 by 600 for both, needs no reset.
    if (client.right <= 0 || client.bottom <= 0) return;
    if (static_cast<UINT>(client.right) == shell.backBufferWidth &&
        static_cast<UINT>(client.bottom) == shell.backBufferHeight)
      return;
    const char* what = "";
    HRESULT result = ResetEnvironment(&what);
    if (FAILED(result)) FatalAndClose(what, result);
  }

  // Resets the device when it can take the new settings, else makes a new one.
  void ApplySettings(const DeviceSettings& wanted, bool forceNewDevice) {
    // Kept so that a failed change can fall back to the settings that worked.
    const DeviceSettings previous = settings;
    const bool switching = wanted.windowed != settings.windowed;
    // The windowed rectangle is saved before leaving windowed mode, for ApplyWindowStyle to
    // restore on the way back.
    if (switching && settings.windowed) GetWindowRect(shell.window, &windowedBounds);
    bool newDevice = forceNewDevice || NeedsNewDevice(settings, wanted);
    const char* what = "";
    HRESULT result = S_OK;
    ignoreSizeChange = true;
    if (!newDevice) {
      settings = wanted;
      shell.windowed = settings.windowed;
      if (switching) shell.ApplyWindowStyle();
      // If the reset of a windowed/fullscreen switch fails, a new device is tried next; a failed
      // reset without a switch goes straight to the fallback below.
      result = ResetEnvironment(&what);
      // A windowed/fullscreen switch that a reset cannot make needs a new device.
      if (FAILED(result) && switching) newDevice = true;
    }
    if (newDevice) {
      // The old device is torn down with its hooks before CreateEnvironment runs the create hooks
      // again.
      DestroyEnvironment();
      settings = wanted;
      shell.windowed = settings.windowed;
      if (switching) shell.ApplyWindowStyle();
      result = CreateEnvironment(&what);
    }
    if (FAILED(result)) {
      // Back to the settings that worked (a display that cannot change its
      // mode refuses fullscreen); fatal only when those fail as well.
      DestroyEnvironment();
      settings = previous;
      shell.windowed = settings.windowed;
      if (switching) shell.ApplyWindowStyle();
      const char* againWhat = "";
      if (FAILED(CreateEnvironment(&againWhat))) {
        ignoreSizeChange = false;
        FatalAndClose(what, result);
        return;
      }
      // A beep tells the user the change was refused while the program keeps running on the old
      // settings.
      MessageBeep(MB_ICONWARNING);
      ignoreSizeChange = false;
      if (switching && settings.windowed) HandlePossibleSizeChange();
      return;
    }
    ignoreSizeChange = false;
    // The device may have moved the window while it left fullscreen.
    if (switching && settings.windowed) {
      shell.ApplyWindowStyle();
      HandlePossibleSizeChange();
    }
  }

  void ToggleFullscreen() {
    // There is nothing to toggle until the device exists.
    if (!ready) return;
    DeviceSettings wanted = settings;
    bool possible;
    if (settings.windowed) {
      // ChooseFullscreen fills in a fullscreen mode from the enumeration, and on the way back
      // CompleteSettings completes the windowed settings; if either finds nothing that fits, the
      // user only hears a beep.
      possible = enumeration.ChooseFullscreen(wanted);
    } else {
      wanted.windowed = true;
      possible = enumeration.CompleteSettings(wanted);
    }
    if (!possible) {
      MessageBeep(MB_ICONWARNING);
      return;
    }
    ApplySettings(wanted, false);
  }

  void ChangeDevice() {
    if (!ready) return;
    const DeviceSettings before = settings;
    // The dialog needs the desktop: leave fullscreen while it is open.
    if (!before.windowed) {
      ToggleFullscreen();
      // If leaving fullscreen failed or tore the device down, the dialog is not shown.
      if (!ready || !settings.windowed) return;
    }
    // Scene time stops while the modal dialog runs; the matching SetPaused(false) comes at the
    // end.
    shell.SetPaused(true);
    DeviceSettings wanted = before;
    const bool accepted = RunSettingsDialog(instance, shell.window, enumeration, shell.usesDepthBuffer, wanted);
    // An accepted dialog always builds a new device; a cancelled one returns to fullscreen if the
    // shell started there.
    if (accepted)
      ApplySettings(wanted, true);
    else if (!before.windowed)
      ApplySettings(before, false);
    shell.SetPaused(false);
  }
};

AppShell::AppShell() : internals(new Internals(*this)) {}

AppShell::~AppShell() {
  // Normally the close message has run the hooks already; here only the
  // platform objects go, since the derived part no longer exists.
  if (device) device->Release();
  device = nullptr;
  HMENU menu = internals->menu;
  if (window) {
    // A menu still attached to the window is destroyed with it, so only a detached one is
    // destroyed below.
    if (menu && GetMenu(window) == menu) menu = nullptr;  // goes with the window
    HWND closing = window;
    window = nullptr;
    DestroyWindow(closing);
  }
  if (menu && IsMenu(menu)) DestroyMenu(menu);
  // The shell is unregistered only after DestroyWindow, so the destroy messages still reach
  // HandleMessage and WM_DESTROY posts the quit message.
  if (activeShell == this) activeShell = nullptr;
  if (direct3D) direct3D->Release();
  direct3D = nullptr;
  if (internals->softwareRasterizer) FreeLibrary(internals->softwareRasterizer);
  delete internals;
}

bool AppShell::SceneMoving() const { return internals->sceneMoving; }

// Rebuilt from zero every time, so the caller must update the settings and windowed before
// calling.
void AppShell::FillPresentParameters() {
  const DeviceSettings& s = internals->settings;
  gfx::PresentParameters& p = presentParams;
  p = {};
  p.Windowed = s.windowed;
  p.BackBufferCount = 1;
  p.MultiSampleType = D3DMULTISAMPLE_NONE;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.hDeviceWindow = window;
  p.BackBufferFormat = s.backBufferFormat;
  // A depth buffer is made only when the application uses one and the settings name a format.
  p.EnableAutoDepthStencil = usesDepthBuffer && s.depthStencilFormat != D3DFMT_UNKNOWN;
  p.AutoDepthStencilFormat = p.EnableAutoDepthStencil ? s.depthStencilFormat : D3DFMT_UNKNOWN;
  if (s.windowed) {
    RECT client = {};
    if (window) GetClientRect(window, &client);
    // Windowed back buffers match the client area, at least 1 by 1 when the window is missing or
    // empty, and present at once without waiting for vertical sync.
    p.BackBufferWidth = client.right > 0 ? client.right : 1;
    p.BackBufferHeight = client.bottom > 0 ? client.bottom : 1;
    p.FullScreen_RefreshRateInHz = 0;
    gfx::SetPresentInterval(p, D3DPRESENT_INTERVAL_IMMEDIATE);
  } else {
    // Fullscreen uses the chosen display mode and presents once per refresh.
    p.BackBufferWidth = s.fullscreenMode.Width;
    p.BackBufferHeight = s.fullscreenMode.Height;
    p.FullScreen_RefreshRateInHz = s.fullscreenMode.RefreshRate;
    gfx::SetPresentInterval(p, D3DPRESENT_INTERVAL_ONE);
  }
}

void AppShell::ApplyWindowStyle() {
  Internals& s = *internals;
  if (!window) return;
  if (windowed) {
    SetWindowLongPtrA(window, GWL_STYLE, kWindowedStyle | WS_VISIBLE);
    if (s.menu && GetMenu(window) != s.menu) SetMenu(window, s.menu);
    const RECT& r = s.windowedBounds;
    // The saved rectangle is used only if it is not empty; otherwise the window keeps its place
    // and size and only the new frame style is applied.
    if (r.right > r.left && r.bottom > r.top)
      SetWindowPos(window, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    else
      SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  } else {
    if (GetMenu(window)) SetMenu(window, nullptr);  // the menu stays ours, detached
    SetWindowLongPtrA(window, GWL_STYLE, kFullscreenStyle | WS_VISIBLE);
    const D3DDISPLAYMODE& mode = s.settings.fullscreenMode;
    // Fullscreen covers the mode's size from the top-left corner and stays above other windows.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, mode.Width, mode.Height, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
  }
}

// Counts every frame; once a second or more has passed since the window opened, the rate is frames
// / seconds (90 frames over 1.5 s give 60) and the count starts again.
void AppShell::UpdateFrameStats() {
  Internals& s = *internals;
  ++s.statsFrames;
  const double now = s.timer.AbsoluteTime();
  // A zero start time marks the first frame, which opens the window.
  if (s.statsTime == 0.0) s.statsTime = now;
  if (now - s.statsTime < 1.0) return;
  s.framesPerSecond = static_cast<float>(s.statsFrames / (now - s.statsTime));
  s.statsTime = now;
  s.statsFrames = 0;
  s.WriteFrameStats();
}

// Default hooks do nothing and succeed; the default AcceptDeviceConfig accepts every configuration
// the enumeration offers.
HRESULT AppShell::AcceptDeviceConfig(const gfx::Caps&, DWORD, D3DFORMAT, D3DFORMAT) { return S_OK; }
HRESULT AppShell::OnStartup() { return S_OK; }
HRESULT AppShell::OnDeviceCreated() { return S_OK; }
HRESULT AppShell::OnDeviceReset() { return S_OK; }
HRESULT AppShell::OnAdvance() { return S_OK; }
HRESULT AppShell::OnRender() { return S_OK; }
HRESULT AppShell::OnDeviceLost() { return S_OK; }
HRESULT AppShell::OnDeviceDestroyed() { return S_OK; }
HRESULT AppShell::OnShutdown() { return S_OK; }

HRESULT AppShell::StartApplication(HINSTANCE instance) {
  Internals& s = *internals;
  s.instance = instance;
  s.log.OpenFromEnvironment();
  // Registered before any window exists, so creation messages reach HandleMessage.
  activeShell = this;

  direct3D = gfx::CreateDirect3D();
  if (!direct3D) {
    s.Fatal(gfx::Generation == 9 ? "Could not start Direct3D. This program needs Direct3D 9."
                                 : "Could not start Direct3D. This program needs Direct3D 8.",
            E_FAIL);
    return E_FAIL;
  }
#if TARVEX_GRAPHICS_API == 9
  s.RegisterSoftwareRasterizer();
#endif

  EnumerationRules rules;
  rules.depthBuffer = usesDepthBuffer;
  rules.minDepthBits = minDepthBits;
  rules.minStencilBits = minStencilBits;
  // The enumeration asks the application, through the virtual AcceptDeviceConfig, about each
  // combination; a failing result rejects it.
  rules.accept = [this](const gfx::Caps& caps, DWORD processing, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat) {
    return SUCCEEDED(AcceptDeviceConfig(caps, processing, adapterFormat, backBufferFormat));
  };
  HRESULT result = s.enumeration.Enumerate(direct3D, rules);
  // An enumeration failure reports its own code; finding no usable windowed settings reports
  // E_FAIL.
  if (FAILED(result) || !s.enumeration.ChooseWindowed(s.settings)) {
    s.Fatal("Could not find a Direct3D device that this program can use.", FAILED(result) ? result : E_FAIL);
    return FAILED(result) ? result : E_FAIL;
  }
  windowed = true;

  WNDCLASSA windowClass = {};
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MAIN_ICON));
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = kWindowClass;
  // A class already registered in the process is reused.
  if (!RegisterClassA(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    s.Fatal("Could not register the window class.", HRESULT_FROM_WIN32(GetLastError()));
    return E_FAIL;
  }
  s.menu = LoadMenuA(instance, MAKEINTRESOURCEA(IDR_MENU));
  RECT bounds = {0, 0, static_cast<LONG>(startWidth), static_cast<LONG>(startHeight)};
  // Grows the rectangle so that the client area, not the whole window, is startWidth by
  // startHeight.
  AdjustWindowRect(&bounds, kWindowedStyle, s.menu != nullptr);
  window = CreateWindowA(kWindowClass, windowTitle, kWindowedStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                         bounds.right - bounds.left, bounds.bottom - bounds.top, nullptr, s.menu, instance, nullptr);
  if (!window) {
    s.Fatal("Could not create the window.", HRESULT_FROM_WIN32(GetLastError()));
    return E_FAIL;
  }
  // The first windowed rectangle, kept for returning from fullscreen.
  GetWindowRect(window, &s.windowedBounds);
  s.accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_MAIN_ACCEL));

  // Set before OnStartup, so that a failure still gets OnShutdown from Shutdown.
  s.startedUp = true;
  const char* what = "The application could not start.";
  result = s.Hook("OnStartup", &AppShell::OnStartup);
  // The device is created only after OnStartup succeeds; either failure is shown with its text and
  // the shell is torn down.
  if (SUCCEEDED(result)) result = s.CreateEnvironment(&what);
  if (FAILED(result)) {
    s.Fatal(what, result);
    s.Shutdown();
    HWND closing = window;
    window = nullptr;
    DestroyWindow(closing);
    // The menu was attached to the window, so DestroyWindow has already destroyed it.
    s.menu = nullptr;
    return result;
  }

  s.sceneMoving = true;
  s.SyncTimer();
  // Drops the time spent starting up, so the first frame's elapsed time does not include it.
  s.timer.TakeElapsed();
  s.active = true;
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return S_OK;
}

// Polls while rendering, so a frame is drawn whenever the queue is empty; otherwise GetMessageA
// blocks. Returns the quit message's wParam.
int AppShell::RunMessageLoop() {
  Internals& s = *internals;
  MSG message = {};
  for (;;) {
    const bool rendering = s.active && s.ready && s.pauseCount == 0;
    // Idle: block until a message arrives instead of drawing.
    BOOL got = TRUE;
    if (rendering)
      got = PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
    else if (GetMessageA(&message, nullptr, 0, 0) == -1)
      break;
    if (got) {
      if (message.message == WM_QUIT) break;
      // Accelerators are tried first; a handled Alt accelerator arrives as WM_SYSKEYDOWN, so the
      // Alt release that follows is marked to be swallowed.
      if (window && s.accelerators && TranslateAcceleratorA(window, s.accelerators, &message)) {
        if (message.message == WM_SYSKEYDOWN) s.swallowAltUp = true;
      } else {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
      continue;
    }
    // Reached only when PeekMessageA found nothing; a failed frame shows its message and closes
    // the window.
    if (rendering) {
      const char* what = "";
      HRESULT result = s.RenderFrame(&what);
      if (FAILED(result)) s.FatalAndClose(what, result);
    }
  }
  return static_cast<int>(message.wParam);
}

LRESULT AppShell::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Internals& s = *internals;
  switch (message) {
    case WM_PAINT:
      // While running, frames come from the loop, so only a paused shell redraws on WM_PAINT.
      if (s.pauseCount > 0) s.PaintFrame();
      break;
    case WM_ERASEBKGND:
      if (s.ready) return 1;  // the device covers the client area
      break;
    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize.x = 100;
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize.y = 100;
      break;
    case WM_ENTERSIZEMOVE:
      // Scene time stops while the user drags; the size is checked once at the end rather than on
      // every WM_SIZE.
      SetPaused(true);
      s.inSizeMove = true;
      break;
    case WM_EXITSIZEMOVE:
      SetPaused(false);
      s.inSizeMove = false;
      s.HandlePossibleSizeChange();
      break;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED) {
        // minimized makes minimising and restoring add and remove exactly one pause, however many
        // WM_SIZE messages arrive.
        if (!s.minimized) {
          s.minimized = true;
          SetPaused(true);
        }
      } else {
        if (s.minimized) {
          s.minimized = false;
          SetPaused(false);
        }
        if (!s.inSizeMove) s.HandlePossibleSizeChange();
      }
      break;
    case WM_SYSKEYDOWN:
      // Bit 30 of lParam is the key's previous state, so only a fresh Alt press, not an
      // auto-repeat, clears a pending swallow.
      if (wParam == VK_MENU && !(lParam & (1 << 30))) s.swallowAltUp = false;
      break;
    case WM_SYSKEYUP:
      // Returning 0 keeps the default procedure from treating this Alt release as the menu key.
      if (wParam == VK_MENU && s.swallowAltUp) {
        s.swallowAltUp = false;
        return 0;
      }
      break;
    case WM_ENTERMENULOOP:
      SetPaused(true);
      break;
    case WM_EXITMENULOOP:
      SetPaused(false);
      break;
    case WM_NCHITTEST:
      if (!windowed) return HTCLIENT;  // no moving or sizing in fullscreen
      break;
    case WM_SETCURSOR:
      // In fullscreen the cursor is hidden while the shell is active.
      if (!windowed && s.active) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_SYSCOMMAND:
      if (!windowed) {
        // The system uses the low four bits of the command, so they are masked off before
        // comparing.
        switch (wParam & 0xFFF0) {
          case SC_MOVE:
          case SC_SIZE:
          case SC_MAXIMIZE:
          case SC_KEYMENU:
          case SC_MONITORPOWER:
            return 1;
          default:
            break;
        }
      }
      break;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDM_TOGGLESTART:
          // Flips scene motion, and SyncTimer then starts or stops the clock to match.
          s.sceneMoving = !s.sceneMoving;
          s.SyncTimer();
          return 0;
        case IDM_SINGLESTEP:
          // Stops the scene and queues one OnAdvance of kSingleStepSeconds for the next frame.
          s.sceneMoving = false;
          s.singleStep = true;
          s.SyncTimer();
          return 0;
        case IDM_CHANGEDEVICE:
          s.ChangeDevice();
          return 0;
        case IDM_TOGGLEFULLSCREEN:
          s.ToggleFullscreen();
          return 0;
        case IDM_EXIT:
          SendMessageA(hwnd, WM_CLOSE, 0, 0);
          return 0;
        default:
          break;
      }
      break;
    case WM_CLOSE: {
      // Stops rendering and runs the remaining teardown hooks before the window is destroyed; its
      // WM_DESTROY then posts the quit message.
      s.active = false;
      s.Shutdown();
      // A menu detached for fullscreen would not go with the window.
      if (s.menu && GetMenu(hwnd) != s.menu) DestroyMenu(s.menu);
      s.menu = nullptr;
      // Cleared before DestroyWindow, so the loop and the destructor see that the window is gone.
      window = nullptr;
      DestroyWindow(hwnd);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Pauses nest: each true adds one and each false removes one, with the count clamped at zero, so
// an unpause with nothing held does nothing.
void AppShell::SetPaused(bool pause) {
  Internals& s = *internals;
  const bool wasPaused = s.pauseCount > 0;
  s.pauseCount += pause ? 1 : -1;
  if (s.pauseCount < 0) s.pauseCount = 0;
  s.SyncTimer();
  if (wasPaused && s.pauseCount == 0) {
    // The frame rate counts from here, not across the pause.
    s.statsFrames = 0;
    s.statsTime = s.timer.AbsoluteTime();
  }
}
