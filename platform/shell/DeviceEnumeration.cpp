/*
 * Builds a tree of what each adapter can do, then answers lookups and default choices from it.
 * Enumerate walks the adapters, then their display modes, then the device types, then a windowed
 * pass and a fullscreen pass over adapter and back-buffer formats. BuildCombo fills each surviving
 * format pair with depth formats and vertex processing kinds, and only non-empty combos, devices
 * and adapters are kept. The Find methods search that tree, and CompleteSettings and the two
 * Choose methods turn partial DeviceSettings into ones the tree can satisfy, so all of them need a
 * successful Enumerate first.
 */
#include "DeviceEnumeration.h"

#include <algorithm>

namespace {

// Formats a fullscreen display mode may have; modes in other formats are dropped, and each kept
// format becomes an adapter format for the fullscreen pass.
const D3DFORMAT kDisplayFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5,
#if TARVEX_GRAPHICS_API == 9
                                     D3DFMT_A2R10G10B10
#endif
};

// Back-buffer formats tried against every adapter format in this order, which is also the order of
// the combos that FindCombo falls back on.
const D3DFORMAT kBackBufferFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                        D3DFMT_A1R5G5B5,
#if TARVEX_GRAPHICS_API == 9
                                        D3DFMT_A2R10G10B10
#endif
};

// Preference order: deep formats first, those without stencil before those with.
const D3DFORMAT kDepthFormats[] = {D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32, D3DFMT_D16, D3DFMT_D15S1};

// Device types in the order they are tried and stored, so HAL comes before SW and REF in every
// DeviceInfo list and ChooseWindowed tries HAL first.
const D3DDEVTYPE kDeviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};

// A pure device would refuse the state queries that the text font makes.
const DWORD kVertexProcessings[] = {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_MIXED_VERTEXPROCESSING,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING};

bool Contains(const std::vector<D3DFORMAT>& list, D3DFORMAT format) {
  return std::find(list.begin(), list.end(), format) != list.end();
}

// Fills one adapter/back-buffer pair of one device; the caller drops the combo when the vertex
// processing list is empty, or when the depth list is empty and the rules ask for a depth buffer.
void BuildCombo(gfx::Direct3D* d3d, const EnumerationRules& rules, UINT adapter, DeviceInfo& device,
                DeviceCombo& combo) {
  if (rules.depthBuffer) {
    for (D3DFORMAT depth : kDepthFormats) {
      UINT depthBits = 0, stencilBits = 0;
      DepthStencilBits(depth, &depthBits, &stencilBits);
      // Example: with minDepthBits 24 and minStencilBits 8 only D24S8 passes this test; D24X4S4
      // has 4 stencil bits and D16 too few depth bits.
      if (depthBits < rules.minDepthBits || stencilBits < rules.minStencilBits) continue;
      if (FAILED(d3d->CheckDeviceFormat(adapter, device.type, combo.adapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                        D3DRTYPE_SURFACE, depth)))
        continue;
      // The depth format must work on its own and with this back buffer; a failure only skips it,
      // so the kept list stays in kDepthFormats' order, best first.
      if (FAILED(d3d->CheckDepthStencilMatch(adapter, device.type, combo.adapterFormat, combo.backBufferFormat,
                                             depth)))
        continue;
      combo.depthFormats.push_back(depth);
    }
  }
  const bool hardwareTnL = (device.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
  for (DWORD processing : kVertexProcessings) {
    // Without hardware transform and lighting only software vertex processing is offered; with it
    // all three kinds are candidates, hardware first.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !hardwareTnL) continue;
    // An empty accept function keeps every kind; otherwise the application's filter can remove any
    // of them.
    if (rules.accept && !rules.accept(device.caps, processing, combo.adapterFormat, combo.backBufferFormat)) continue;
    combo.vertexProcessings.push_back(processing);
  }
}

}  // namespace

bool NeedsNewDevice(const DeviceSettings& current, const DeviceSettings& wanted) {
  return current.adapter != wanted.adapter || current.deviceType != wanted.deviceType ||
         current.vertexProcessing != wanted.vertexProcessing;
}

void DepthStencilBits(D3DFORMAT format, UINT* depthBits, UINT* stencilBits) {
  UINT depth = 0, stencil = 0;
  switch (format) {
    case D3DFMT_D32: depth = 32; break;
    case D3DFMT_D24S8: depth = 24; stencil = 8; break;
    case D3DFMT_D24X8: depth = 24; break;
    case D3DFMT_D24X4S4: depth = 24; stencil = 4; break;
    case D3DFMT_D16: depth = 16; break;
    case D3DFMT_D15S1: depth = 15; stencil = 1; break;
    default: break;
  }
  *depthBits = depth;
  *stencilBits = stencil;
}

HRESULT DeviceEnumeration::Enumerate(gfx::Direct3D* d3d, const EnumerationRules& rules) {
  // Each call rebuilds the tree, so pointers that the Find methods returned before it no longer
  // point into it.
  adapters.clear();
  const UINT adapterCount = d3d->GetAdapterCount();
  for (UINT ordinal = 0; ordinal < adapterCount; ++ordinal) {
    AdapterInfo adapter;
    adapter.ordinal = ordinal;
    gfx::GetAdapterIdentifier(d3d, ordinal, &adapter.identifier);
    // An adapter whose current display mode cannot be read is skipped entirely.
    if (FAILED(d3d->GetAdapterDisplayMode(ordinal, &adapter.desktopMode))) continue;

    // Formats with at least one kept mode; they are the only adapter formats the fullscreen pass
    // tries.
    std::vector<D3DFORMAT> modeFormats;
    for (D3DFORMAT format : kDisplayFormats) {
      const UINT count = gfx::GetAdapterModeCount(d3d, ordinal, format);
      for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode = {};
        if (FAILED(gfx::EnumAdapterModes(d3d, ordinal, format, i, &mode))) continue;
        if (mode.Width < rules.minFullscreenWidth || mode.Height < rules.minFullscreenHeight) continue;
        // Also drops modes whose format is not in kDisplayFormats, which matters when one query
        // returns every format's modes.
        if (std::find(std::begin(kDisplayFormats), std::end(kDisplayFormats), mode.Format) ==
            std::end(kDisplayFormats))
          continue;
        // A mode with the same width, height, format and refresh rate is stored once, even if it
        // is reported more than once.
        const bool known = std::any_of(adapter.modes.begin(), adapter.modes.end(), [&](const D3DDISPLAYMODE& m) {
          return m.Width == mode.Width && m.Height == mode.Height && m.Format == mode.Format &&
                 m.RefreshRate == mode.RefreshRate;
        });
        if (!known) adapter.modes.push_back(mode);
        if (!Contains(modeFormats, mode.Format)) modeFormats.push_back(mode.Format);
      }
      // Direct3D 8 lists every format's modes at once.
      if (gfx::Generation == 8) break;
    }
    // Sorted by width, then height, then format value, then refresh rate; ChooseFullscreen's tie
    // rule depends on this order.
    std::sort(adapter.modes.begin(), adapter.modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
      if (a.Width != b.Width) return a.Width < b.Width;
      if (a.Height != b.Height) return a.Height < b.Height;
      if (a.Format != b.Format) return a.Format < b.Format;
      return a.RefreshRate < b.RefreshRate;
    });

    for (D3DDEVTYPE type : kDeviceTypes) {
      DeviceInfo device;
      device.type = type;
      if (FAILED(d3d->GetDeviceCaps(ordinal, type, &device.caps))) continue;
      for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 is windowed and may only use the desktop's format; pass 1 is fullscreen and tries
        // every format in modeFormats.
        const bool windowed = pass == 0;
        std::vector<D3DFORMAT> adapterFormats;
        if (windowed)
          adapterFormats.push_back(adapter.desktopMode.Format);
        else
          adapterFormats = modeFormats;
        for (D3DFORMAT adapterFormat : adapterFormats) {
          for (D3DFORMAT backBufferFormat : kBackBufferFormats) {
            if (FAILED(d3d->CheckDeviceType(ordinal, type, adapterFormat, backBufferFormat, windowed))) continue;
            DeviceCombo combo;
            combo.adapterFormat = adapterFormat;
            combo.backBufferFormat = backBufferFormat;
            combo.windowed = windowed;
            BuildCombo(d3d, rules, ordinal, device, combo);
            // Every kept combo therefore has at least one vertex processing, which
            // CompleteSettings relies on when it takes front().
            if (rules.depthBuffer && combo.depthFormats.empty()) continue;
            if (combo.vertexProcessings.empty()) continue;
            device.combos.push_back(combo);
          }
        }
      }
      if (!device.combos.empty()) adapter.devices.push_back(device);
    }
    if (!adapter.devices.empty()) adapters.push_back(adapter);
  }
  // Fails only when no adapter kept a device, in which case adapters is empty.
  return adapters.empty() ? D3DERR_NOTAVAILABLE : S_OK;
}

const AdapterInfo* DeviceEnumeration::FindAdapter(UINT ordinal) const {
  for (const AdapterInfo& adapter : adapters)
    if (adapter.ordinal == ordinal) return &adapter;
  return nullptr;
}

const DeviceInfo* DeviceEnumeration::FindDevice(UINT adapter, D3DDEVTYPE type) const {
  const AdapterInfo* info = FindAdapter(adapter);
  if (!info) return nullptr;
  for (const DeviceInfo& device : info->devices)
    if (device.type == type) return &device;
  return nullptr;
}

const DeviceCombo* DeviceEnumeration::FindCombo(UINT adapter, D3DDEVTYPE type, bool windowed,
                                                D3DFORMAT adapterFormat) const {
  const DeviceInfo* device = FindDevice(adapter, type);
  if (!device) return nullptr;
  // Prefer a back buffer in the display's own format.
  const DeviceCombo* fallback = nullptr;
  // Example: a windowed search with adapterFormat X8R8G8B8 that finds back buffers X8R8G8B8 and
  // A8R8G8B8 returns the X8R8G8B8 combo; with only A8R8G8B8 it returns that one; with no match it
  // returns null.
  for (const DeviceCombo& combo : device->combos) {
    if (combo.windowed != windowed || combo.adapterFormat != adapterFormat) continue;
    if (combo.backBufferFormat == adapterFormat) return &combo;
    if (!fallback) fallback = &combo;
  }
  return fallback;
}

bool DeviceEnumeration::CompleteSettings(DeviceSettings& settings) const {
  const AdapterInfo* adapter = FindAdapter(settings.adapter);
  if (!adapter) return false;
  // The adapter format follows the mode: the desktop format when windowed, otherwise the
  // fullscreen mode's format, and the combo found for it supplies the back buffer.
  settings.adapterFormat = settings.windowed ? adapter->desktopMode.Format : settings.fullscreenMode.Format;
  const DeviceCombo* combo = FindCombo(settings.adapter, settings.deviceType, settings.windowed, settings.adapterFormat);
  if (!combo) return false;
  settings.backBufferFormat = combo->backBufferFormat;
  // A depth format or vertex processing that the combo still offers is kept; any other value is
  // replaced by the combo's first, best entry, and an empty depth list means no depth buffer.
  if (combo->depthFormats.empty())
    settings.depthStencilFormat = D3DFMT_UNKNOWN;
  else if (std::find(combo->depthFormats.begin(), combo->depthFormats.end(), settings.depthStencilFormat) ==
           combo->depthFormats.end())
    settings.depthStencilFormat = combo->depthFormats.front();
  if (std::find(combo->vertexProcessings.begin(), combo->vertexProcessings.end(), settings.vertexProcessing) ==
      combo->vertexProcessings.end())
    settings.vertexProcessing = combo->vertexProcessings.front();
  return true;
}

bool DeviceEnumeration::ChooseWindowed(DeviceSettings& settings) const {
  // Adapters are tried in ordinal order and devices in HAL, SW, REF order; the first device with a
  // windowed combo for its desktop format wins.
  for (const AdapterInfo& adapter : adapters) {
    for (const DeviceInfo& device : adapter.devices) {
      DeviceSettings candidate;
      candidate.adapter = adapter.ordinal;
      candidate.deviceType = device.type;
      candidate.windowed = true;
      // Zero and an unknown depth format match no list entry, so CompleteSettings fills in the
      // combo's best choices.
      candidate.vertexProcessing = 0;
      candidate.depthStencilFormat = D3DFMT_UNKNOWN;
      if (!CompleteSettings(candidate)) continue;
      // Recording the desktop mode gives a later switch to fullscreen a mode to start from.
      candidate.fullscreenMode = adapter.desktopMode;
      settings = candidate;
      return true;
    }
  }
  return false;
}

bool DeviceEnumeration::ChooseFullscreen(DeviceSettings& settings) const {
  const AdapterInfo* adapter = FindAdapter(settings.adapter);
  const DeviceInfo* device = FindDevice(settings.adapter, settings.deviceType);
  if (!adapter || !device) return false;
  // Closest to the desktop: same size and format first, then same size, then the largest.
  const D3DDISPLAYMODE& desktop = adapter->desktopMode;
  const D3DDISPLAYMODE* best = nullptr;
  int bestScore = -1;
  for (const D3DDISPLAYMODE& mode : adapter->modes) {
    // Only modes whose format has a fullscreen combo on this device can be chosen.
    if (!FindCombo(settings.adapter, settings.deviceType, false, mode.Format)) continue;
    int score = 0;
    // Weights are 4 for size, 2 for format and 1 for refresh rate, so the same size beats any
    // format or refresh match. Example: against a 1024x768 X8R8G8B8 60 Hz desktop, the identical
    // mode scores 7, the same at 75 Hz scores 6, and 800x600 X8R8G8B8 75 Hz scores 2.
    if (mode.Width == desktop.Width && mode.Height == desktop.Height) score += 4;
    if (mode.Format == desktop.Format) score += 2;
    if (mode.RefreshRate == desktop.RefreshRate) score += 1;
    // With >= a later mode wins a tie, so among equal scores the last in sort order is kept: the
    // larger size, format value or refresh rate.
    if (score >= bestScore) {
      best = &mode;
      bestScore = score;
    }
  }
  if (!best) return false;
  // Working on a copy leaves settings untouched when CompleteSettings fails.
  DeviceSettings candidate = settings;
  candidate.windowed = false;
  candidate.fullscreenMode = *best;
  if (!CompleteSettings(candidate)) return false;
  settings = candidate;
  return true;
}
