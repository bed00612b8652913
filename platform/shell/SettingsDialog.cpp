/*
 * Runs the modal settings dialog on a private copy of the settings. The DialogState address
 * travels in through DialogBoxParamA and is stored in the dialog's user data at WM_INITDIALOG.
 * Filling is a chain, FillAdapters to FillDevices to FillWindowChoice to FillModes to FillFormats,
 * where each level first corrects its part of the settings to something the enumeration offers and
 * then fills the next level. A selection change updates its field and reruns the chain from the
 * level below it. After OK the copy is completed once more before the caller's settings are
 * replaced.
 */
#include "SettingsDialog.h"

#include <algorithm>
#include <cstdio>

#include "AppShellResources.h"
#include "ShellTexts.h"

namespace {

struct DialogState {
  const DeviceEnumeration* enumeration;
  bool usesDepthBuffer;
  DeviceSettings settings;
};

void ClearCombo(HWND dialog, int id) { SendDlgItemMessageA(dialog, id, CB_RESETCONTENT, 0, 0); }

// CB_ADDSTRING reports a failure as a negative index, and then no data or selection is set. The
// data is the value the item stands for: an ordinal, a device type, a format, a vertex processing,
// or an index into the adapter's modes.
void AddItem(HWND dialog, int id, const char* text, LPARAM data, bool selected) {
  const LRESULT index = SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (index < 0) return;
  SendDlgItemMessageA(dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
  if (selected) SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Item data of the selection; selects the first item when none is selected.
bool SelectedData(HWND dialog, int id, LPARAM* data) {
  LRESULT index = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) {
    if (SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0) <= 0) return false;
    index = 0;
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, 0, 0);
  }
  *data = SendDlgItemMessageA(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return true;
}

bool SameMode(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
  return a.Width == b.Width && a.Height == b.Height && a.Format == b.Format && a.RefreshRate == b.RefreshRate;
}

void FillFormats(HWND dialog, DialogState& state) {
  DeviceSettings& s = state.settings;
  const AdapterInfo* adapter = state.enumeration->FindAdapter(s.adapter);
  ClearCombo(dialog, IDC_DEPTHFORMAT_COMBO);
  ClearCombo(dialog, IDC_VERTEXPROCESSING_COMBO);
  if (!adapter) return;
  // The same derivation as CompleteSettings: desktop format when windowed, the fullscreen mode's
  // format otherwise.
  s.adapterFormat = s.windowed ? adapter->desktopMode.Format : s.fullscreenMode.Format;
  const DeviceCombo* combo = state.enumeration->FindCombo(s.adapter, s.deviceType, s.windowed, s.adapterFormat);
  if (!combo) return;
  s.backBufferFormat = combo->backBufferFormat;

  const auto& depths = combo->depthFormats;
  // A depth format that is no longer offered becomes the best one, or unknown when the combo has
  // none.
  if (std::find(depths.begin(), depths.end(), s.depthStencilFormat) == depths.end())
    s.depthStencilFormat = depths.empty() ? D3DFMT_UNKNOWN : depths.front();
  if (depths.empty()) AddItem(dialog, IDC_DEPTHFORMAT_COMBO, "(none)", D3DFMT_UNKNOWN, true);
  for (D3DFORMAT format : depths)
    AddItem(dialog, IDC_DEPTHFORMAT_COMBO, FormatName(format), format, format == s.depthStencilFormat);
  // Only enabled when the application uses a depth buffer and there is more than one format to
  // pick from.
  EnableWindow(GetDlgItem(dialog, IDC_DEPTHFORMAT_COMBO), state.usesDepthBuffer && depths.size() > 1);

  const auto& processings = combo->vertexProcessings;
  if (std::find(processings.begin(), processings.end(), s.vertexProcessing) == processings.end())
    s.vertexProcessing = processings.front();
  for (DWORD processing : processings)
    AddItem(dialog, IDC_VERTEXPROCESSING_COMBO, VertexProcessingName(processing), processing,
            processing == s.vertexProcessing);
}

void FillModes(HWND dialog, DialogState& state) {
  DeviceSettings& s = state.settings;
  ClearCombo(dialog, IDC_FULLSCREENMODES_COMBO);
  const AdapterInfo* adapter = state.enumeration->FindAdapter(s.adapter);
  if (!adapter) return;
  // Without a fullscreen choice yet, start from the one closest to the desktop.
  bool known = false;
  // A zeroed or stale fullscreen mode matches none of the adapter's modes. A copy is then sent to
  // ChooseFullscreen, and only the mode it picks is taken over.
  for (const D3DDISPLAYMODE& mode : adapter->modes) known = known || SameMode(mode, s.fullscreenMode);
  if (!known) {
    DeviceSettings probe = s;
    if (state.enumeration->ChooseFullscreen(probe)) s.fullscreenMode = probe.fullscreenMode;
  }
  for (size_t i = 0; i < adapter->modes.size(); ++i) {
    const D3DDISPLAYMODE& mode = adapter->modes[i];
    // Modes without a fullscreen combo are left out, so an item's position can differ from the
    // mode index kept in its data.
    if (!state.enumeration->FindCombo(s.adapter, s.deviceType, false, mode.Format)) continue;
    char text[64];
    std::snprintf(text, sizeof text, "%u x %u, %s, %u Hz", mode.Width, mode.Height, FormatName(mode.Format),
                  mode.RefreshRate);
    AddItem(dialog, IDC_FULLSCREENMODES_COMBO, text, static_cast<LPARAM>(i), SameMode(mode, s.fullscreenMode));
  }
  // The list is filled even while windowed, so switching to fullscreen shows a choice at once.
  EnableWindow(GetDlgItem(dialog, IDC_FULLSCREENMODES_COMBO), !s.windowed);
  FillFormats(dialog, state);
}

void FillWindowChoice(HWND dialog, DialogState& state) {
  DeviceSettings& s = state.settings;
  const DeviceInfo* device = state.enumeration->FindDevice(s.adapter, s.deviceType);
  bool canWindow = false, canFullscreen = false;
  if (device)
    for (const DeviceCombo& combo : device->combos) (combo.windowed ? canWindow : canFullscreen) = true;
  // A choice the device cannot make is flipped; with no device both flags stay false, the second
  // test restores windowed, and both buttons are disabled.
  if (s.windowed && !canWindow) s.windowed = false;
  if (!s.windowed && !canFullscreen) s.windowed = true;
  EnableWindow(GetDlgItem(dialog, IDC_WINDOW), canWindow);
  EnableWindow(GetDlgItem(dialog, IDC_FULLSCREEN), canFullscreen);
  CheckRadioButton(dialog, IDC_WINDOW, IDC_FULLSCREEN, s.windowed ? IDC_WINDOW : IDC_FULLSCREEN);
  FillModes(dialog, state);
}

void FillDevices(HWND dialog, DialogState& state) {
  DeviceSettings& s = state.settings;
  ClearCombo(dialog, IDC_DEVICE_COMBO);
  const AdapterInfo* adapter = state.enumeration->FindAdapter(s.adapter);
  if (!adapter || adapter->devices.empty()) return;
  // A device type this adapter does not offer becomes the adapter's first device, HAL when
  // present.
  if (!state.enumeration->FindDevice(s.adapter, s.deviceType)) s.deviceType = adapter->devices.front().type;
  for (const DeviceInfo& device : adapter->devices)
    AddItem(dialog, IDC_DEVICE_COMBO, DeviceTypeName(device.type), device.type, device.type == s.deviceType);
  FillWindowChoice(dialog, state);
}

void FillAdapters(HWND dialog, DialogState& state) {
  DeviceSettings& s = state.settings;
  ClearCombo(dialog, IDC_ADAPTER_COMBO);
  const auto& adapters = state.enumeration->adapters;
  if (adapters.empty()) return;
  // An unknown ordinal falls back to the first enumerated adapter.
  if (!state.enumeration->FindAdapter(s.adapter)) s.adapter = adapters.front().ordinal;
  for (const AdapterInfo& adapter : adapters)
    AddItem(dialog, IDC_ADAPTER_COMBO, adapter.identifier.Description, adapter.ordinal, adapter.ordinal == s.adapter);
  FillDevices(dialog, state);
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    FillAdapters(dialog, *reinterpret_cast<DialogState*>(lParam));
    return TRUE;
  }
  // Messages that arrive before WM_INITDIALOG find no stored state and fall through to the default
  // handling.
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (!state || message != WM_COMMAND) return FALSE;
  DeviceSettings& s = state->settings;
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  LPARAM data = 0;
  switch (id) {
    case IDOK:
      EndDialog(dialog, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case IDC_ADAPTER_COMBO:
      if (code == CBN_SELCHANGE && SelectedData(dialog, id, &data)) {
        s.adapter = static_cast<UINT>(data);
        FillDevices(dialog, *state);
      }
      return TRUE;
    case IDC_DEVICE_COMBO:
      if (code == CBN_SELCHANGE && SelectedData(dialog, id, &data)) {
        s.deviceType = static_cast<D3DDEVTYPE>(data);
        FillWindowChoice(dialog, *state);
      }
      return TRUE;
    case IDC_WINDOW:
    case IDC_FULLSCREEN:
      if (code == BN_CLICKED) {
        s.windowed = IsDlgButtonChecked(dialog, IDC_WINDOW) == BST_CHECKED;
        FillModes(dialog, *state);
      }
      return TRUE;
    case IDC_FULLSCREENMODES_COMBO:
      if (code == CBN_SELCHANGE && SelectedData(dialog, id, &data)) {
        const AdapterInfo* adapter = state->enumeration->FindAdapter(s.adapter);
        // The bounds check guards against an index that no longer fits the adapter's mode list.
        if (adapter && static_cast<size_t>(data) < adapter->modes.size()) s.fullscreenMode = adapter->modes[data];
        FillFormats(dialog, *state);
      }
      return TRUE;
    case IDC_DEPTHFORMAT_COMBO:
      if (code == CBN_SELCHANGE && SelectedData(dialog, id, &data)) s.depthStencilFormat = static_cast<D3DFORMAT>(data);
      return TRUE;
    case IDC_VERTEXPROCESSING_COMBO:
      if (code == CBN_SELCHANGE && SelectedData(dialog, id, &data)) s.vertexProcessing = static_cast<DWORD>(data);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool RunSettingsDialog(HINSTANCE instance, HWND owner, const DeviceEnumeration& enumeration, bool usesDepthBuffer,
                       DeviceSettings& settings) {
  // The dialog edits this copy, so cancelling leaves the caller's settings unchanged.
  DialogState state{&enumeration, usesDepthBuffer, settings};
  const INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SELECTDEVICE), owner, DialogProcedure,
                                         reinterpret_cast<LPARAM>(&state));
  // A failed DialogBoxParamA returns -1, which is not IDOK and so also gives false.
  if (result != IDOK) return false;
  if (!enumeration.CompleteSettings(state.settings)) return false;
  settings = state.settings;
  return true;
}
