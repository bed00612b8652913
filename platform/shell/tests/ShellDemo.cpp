// A small program on the shell for the end-to-end tests: clears to a fixed
// colour, turns the colour's blue a little with the scene time, and draws the
// two statistics lines with the text font.
#include <cmath>

#include "AppShell.h"
#include "TextFont.h"

namespace {

class ShellDemo : public AppShell {
 public:
  ShellDemo() {
    windowTitle = gfx::Generation == 9 ? "Shell demo (Direct3D 9)" : "Shell demo (Direct3D 8)";
    usesDepthBuffer = true;
  }

  HRESULT OnDeviceCreated() override {
    font = new TextFont("Arial", 12, TextFont::Bold);
    return font->CreateResources(device);
  }
  HRESULT OnDeviceReset() override { return font ? font->RestoreResources() : S_OK; }
  HRESULT OnAdvance() override {
    phase = std::fmod(phase + elapsedTime, 1.0f);
    return S_OK;
  }
  HRESULT OnRender() override {
    const DWORD blue = 0x80 + static_cast<DWORD>(phase * 0x20);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204000 | blue, 1.0f, 0);
    if (SUCCEEDED(device->BeginScene())) {
      font->DrawString(4, 4, 0xFFFFFF00, frameStats);
      font->DrawString(4, 24, 0xFFFFFFFF, deviceStats);
      device->EndScene();
    }
    return S_OK;
  }
  HRESULT OnDeviceLost() override { return font ? font->ReleaseVolatile() : S_OK; }
  HRESULT OnDeviceDestroyed() override {
    if (font) {
      font->DestroyResources();
      delete font;
      font = nullptr;
    }
    return S_OK;
  }
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    return AppShell::HandleMessage(hwnd, message, wParam, lParam);
  }

 private:
  TextFont* font = nullptr;
  float phase = 0.0f;
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  ShellDemo demo;
  if (FAILED(demo.StartApplication(instance))) return 0;
  return demo.RunMessageLoop();
}
