// The texts that name a configuration: window and message-box caption, start-up boxes.
#pragma once

#include "BuildOptions.h"

namespace texts {

// One of four captions, chosen first by graphics generation and then by mesh culling; the culling
// variants carry an extra '@'.
inline constexpr const char* Caption =
    options::IsDirect3D9 ? (options::MeshCulling ? "r_dx9::Plexor 1.0.5@.201312xx" : "r_dx9::Plexor 1.0.5.201312xx")
                         : (options::MeshCulling ? "r_dx8::Plexor 1.0.5@.201312xx" : "r_dx8::Plexor 1.0.5.201312xx");
// Usage, BadModel and ValidationCaption each pick their text by graphics generation alone.
inline constexpr const char* Usage =
    options::IsDirect3D9 ? "USAGE: Tarvex_DX9.exe <meshfile.ext>" : "USAGE: Tarvex_DX8.exe <meshfile.ext>";
inline constexpr const char* BadModel =
    options::IsDirect3D9 ? "Tarvex_DX9: Model is BAD." : "Tarvex_DX8: Model is BAD.";
inline constexpr const char* ValidationCaption =
    options::IsDirect3D9 ? "DXGetErrorDescription9()" : "DXGetErrorDescription8()";

}  // namespace texts
