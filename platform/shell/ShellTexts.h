// The texts the shell shows: format and device names and the two statistics lines.
#pragma once

#include <cstddef>

#include "GraphicsApi.h"

const char* FormatName(D3DFORMAT format);
const char* DeviceTypeName(D3DDEVTYPE type);
const char* VertexProcessingName(DWORD behaviorFlags);

// "%.02f fps (%dx%d), %s%s%s": back-buffer format, then ", " and the depth
// format when there is a depth buffer, then ", fullscreen" when not windowed.
void FormatFrameStats(char* out, size_t size, float fps, UINT width, UINT height, D3DFORMAT backBufferFormat,
                      D3DFORMAT depthFormat, bool windowed);

// "HAL (hw vp): adapter description"
void FormatDeviceStats(char* out, size_t size, D3DDEVTYPE type, DWORD behaviorFlags, const char* adapterDescription);
