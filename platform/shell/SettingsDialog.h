// The "Direct3D Settings" dialog: adapter, device type, windowed or
// fullscreen, display mode, depth format and vertex processing.
#pragma once

#include "DeviceEnumeration.h"

// Shows the modal dialog starting from `settings`; true (and the chosen
// settings, completed) when the user pressed OK.
bool RunSettingsDialog(HINSTANCE instance, HWND owner, const DeviceEnumeration& enumeration, bool usesDepthBuffer,
                       DeviceSettings& settings);
