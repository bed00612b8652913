// What the adapters of the machine offer: display modes, device types and,
// per device type, the format combinations with their depth formats and
// vertex processing kinds. Also the settings one device is made with.
#pragma once

#include <functional>
#include <vector>

#include "GraphicsApi.h"

struct DeviceSettings {
  UINT adapter = 0;
  D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
  DWORD vertexProcessing = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  bool windowed = true;
  D3DDISPLAYMODE fullscreenMode = {};   // used when not windowed
  D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
  D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
  D3DFORMAT depthStencilFormat = D3DFMT_UNKNOWN;
};

// Another device is needed when the adapter, device type or vertex processing
// differ; everything else a reset can change.
bool NeedsNewDevice(const DeviceSettings& current, const DeviceSettings& wanted);

struct DeviceCombo {
  D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
  D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
  bool windowed = true;
  std::vector<D3DFORMAT> depthFormats;    // best first
  std::vector<DWORD> vertexProcessings;   // best first
};

struct DeviceInfo {
  D3DDEVTYPE type = D3DDEVTYPE_HAL;
  gfx::Caps caps = {};
  std::vector<DeviceCombo> combos;
};

struct AdapterInfo {
  UINT ordinal = 0;
  gfx::AdapterIdentifier identifier = {};
  D3DDISPLAYMODE desktopMode = {};
  std::vector<D3DDISPLAYMODE> modes;      // fullscreen candidates
  std::vector<DeviceInfo> devices;
};

struct EnumerationRules {
  bool depthBuffer = false;
  UINT minDepthBits = 16;
  UINT minStencilBits = 0;
  UINT minFullscreenWidth = 640;
  UINT minFullscreenHeight = 480;
  std::function<bool(const gfx::Caps&, DWORD, D3DFORMAT, D3DFORMAT)> accept;
};

class DeviceEnumeration {
 public:
  // Fails with D3DERR_NOTAVAILABLE when no adapter offers a usable device.
  HRESULT Enumerate(gfx::Direct3D* d3d, const EnumerationRules& rules);

  const AdapterInfo* FindAdapter(UINT ordinal) const;
  const DeviceInfo* FindDevice(UINT adapter, D3DDEVTYPE type) const;
  const DeviceCombo* FindCombo(UINT adapter, D3DDEVTYPE type, bool windowed, D3DFORMAT adapterFormat) const;

  // The first adapter's best windowed device (HAL before the others), or false.
  bool ChooseWindowed(DeviceSettings& settings) const;
  // A fullscreen form of the settings' adapter and device, at the desktop's
  // size where possible; false when the device has no fullscreen combination.
  bool ChooseFullscreen(DeviceSettings& settings) const;
  // Completes settings whose adapter, device type, windowed flag and mode are
  // chosen: back-buffer, depth format and vertex processing from the combo.
  bool CompleteSettings(DeviceSettings& settings) const;

  std::vector<AdapterInfo> adapters;
};

// Depth and stencil bits of a depth format (0, 0 when unknown).
void DepthStencilBits(D3DFORMAT format, UINT* depthBits, UINT* stencilBits);
