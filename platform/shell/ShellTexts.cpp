/*
 * Turns Direct3D formats, device types and behaviour flags into short display names and composes
 * the frame and device status lines. Every name function returns a fixed string and falls back to
 * an "unknown" text.
 */
#include "ShellTexts.h"

#include <cstdio>

const char* FormatName(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_UNKNOWN: return "UNKNOWN";
    case D3DFMT_R8G8B8: return "R8G8B8";
    case D3DFMT_A8R8G8B8: return "A8R8G8B8";
    case D3DFMT_X8R8G8B8: return "X8R8G8B8";
    case D3DFMT_R5G6B5: return "R5G6B5";
    case D3DFMT_X1R5G5B5: return "X1R5G5B5";
    case D3DFMT_A1R5G5B5: return "A1R5G5B5";
    case D3DFMT_A4R4G4B4: return "A4R4G4B4";
    case D3DFMT_R3G3B2: return "R3G3B2";
    case D3DFMT_A8R3G3B2: return "A8R3G3B2";
    case D3DFMT_X4R4G4B4: return "X4R4G4B4";
    case D3DFMT_A2B10G10R10: return "A2B10G10R10";
#if TARVEX_GRAPHICS_API == 9
    case D3DFMT_A2R10G10B10: return "A2R10G10B10";
    case D3DFMT_A8B8G8R8: return "A8B8G8R8";
    case D3DFMT_X8B8G8R8: return "X8B8G8R8";
#endif
    case D3DFMT_D16: return "D16";
    case D3DFMT_D15S1: return "D15S1";
    case D3DFMT_D24X8: return "D24X8";
    case D3DFMT_D24S8: return "D24S8";
    case D3DFMT_D24X4S4: return "D24X4S4";
    case D3DFMT_D32: return "D32";
    default: return "unknown format";
  }
}

const char* DeviceTypeName(D3DDEVTYPE type) {
  switch (type) {
    case D3DDEVTYPE_HAL: return "HAL";
    case D3DDEVTYPE_REF: return "REF";
    case D3DDEVTYPE_SW: return "SW";
    default: return "unknown device";
  }
}

const char* VertexProcessingName(DWORD behaviorFlags) {
  // Hardware is tested first, and "pure" is reported only together with hardware vertex
  // processing.
  if (behaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING)
    return (behaviorFlags & D3DCREATE_PUREDEVICE) ? "pure hw vp" : "hw vp";
  if (behaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING) return "mixed vp";
  if (behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) return "sw vp";
  return "unknown vp";
}

void FormatFrameStats(char* out, size_t size, float fps, UINT width, UINT height, D3DFORMAT backBufferFormat,
                      D3DFORMAT depthFormat, bool windowed) {
  char depthText[32] = "";
  // The depth part is left out when there is no depth buffer. Example: 59.94 fps at 800x600 with
  // X8R8G8B8, D24S8, fullscreen gives "59.94 fps (800x600), X8R8G8B8, D24S8, fullscreen".
  if (depthFormat != D3DFMT_UNKNOWN) std::snprintf(depthText, sizeof depthText, ", %s", FormatName(depthFormat));
  std::snprintf(out, size, "%.02f fps (%dx%d), %s%s%s", fps, static_cast<int>(width), static_cast<int>(height),
                FormatName(backBufferFormat), depthText, windowed ? "" : ", fullscreen");
}

void FormatDeviceStats(char* out, size_t size, D3DDEVTYPE type, DWORD behaviorFlags, const char* adapterDescription) {
  // A null adapter description prints as empty. Example: "HAL (hw vp): " followed by the
  // description.
  std::snprintf(out, size, "%s (%s): %s", DeviceTypeName(type), VertexProcessingName(behaviorFlags),
                adapterDescription ? adapterDescription : "");
}
