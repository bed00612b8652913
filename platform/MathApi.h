// The utility library's vector and matrix math under its usual names: D3DX 9
// in the Direct3D 9 Windows builds, our own D3DX 8 equivalent in the
// Direct3D 8 builds and in native builds, so viewer code is written once.
#pragma once

#if defined(_WIN32)
#if !defined(TARVEX_GRAPHICS_API)
#error "Windows builds pick their math by TARVEX_GRAPHICS_API"
#elif TARVEX_GRAPHICS_API == 9
#include <d3dx9math.h>
#else
#include "d3dx8/d3dx8math.h"
#endif
#else
#include "d3dx8/d3dx8math.h"
#endif
