// The few places where Direct3D 8 and Direct3D 9 differ, behind one set of
// names, so that one source serves both generations. TARVEX_GRAPHICS_API (8 or
// 9) picks the generation; everything not listed here is called directly on the
// interfaces, whose remaining methods agree between the generations.
#pragma once

#if !defined(TARVEX_GRAPHICS_API) || (TARVEX_GRAPHICS_API != 8 && TARVEX_GRAPHICS_API != 9)
#error "TARVEX_GRAPHICS_API must be 8 or 9"
#endif

#include <windows.h>

#if TARVEX_GRAPHICS_API == 9
#include <d3d9.h>
#else
#include <d3d8.h>
#endif

namespace gfx {

#if TARVEX_GRAPHICS_API == 9
// Generation lets shared code branch on the API at compile time. SdkVersion is the value handed to
// the generation's creation function.
inline constexpr int Generation = 9;
inline constexpr UINT SdkVersion = 31;

using Direct3D = IDirect3D9;
using Device = IDirect3DDevice9;
using BaseTexture = IDirect3DBaseTexture9;
using Texture = IDirect3DTexture9;
using CubeTexture = IDirect3DCubeTexture9;
using VertexBuffer = IDirect3DVertexBuffer9;
using IndexBuffer = IDirect3DIndexBuffer9;
using Surface = IDirect3DSurface9;
using Caps = D3DCAPS9;
using AdapterIdentifier = D3DADAPTER_IDENTIFIER9;
using Material = D3DMATERIAL9;
using Light = D3DLIGHT9;
using Viewport = D3DVIEWPORT9;
using LockPointer = void*;
#else
// These are the Direct3D 8 counterparts of the two constants above.
inline constexpr int Generation = 8;
inline constexpr UINT SdkVersion = 220;

using Direct3D = IDirect3D8;
using Device = IDirect3DDevice8;
using BaseTexture = IDirect3DBaseTexture8;
using Texture = IDirect3DTexture8;
using CubeTexture = IDirect3DCubeTexture8;
using VertexBuffer = IDirect3DVertexBuffer8;
using IndexBuffer = IDirect3DIndexBuffer8;
using Surface = IDirect3DSurface8;
using Caps = D3DCAPS8;
using AdapterIdentifier = D3DADAPTER_IDENTIFIER8;
using Material = D3DMATERIAL8;
using Light = D3DLIGHT8;
using Viewport = D3DVIEWPORT8;
using LockPointer = BYTE*;
#endif

using PresentParameters = D3DPRESENT_PARAMETERS;

// The caller owns the one reference on the returned interface and releases it when done.
inline Direct3D* CreateDirect3D() {
#if TARVEX_GRAPHICS_API == 9
  return Direct3DCreate9(SdkVersion);
#else
  return Direct3DCreate8(SdkVersion);
#endif
}

// Vertex layout by flexible-vertex-format code: SetFVF (9), SetVertexShader (8).
inline HRESULT SetVertexFormat(Device* device, DWORD fvf) {
#if TARVEX_GRAPHICS_API == 9
  return device->SetFVF(fvf);
#else
  // In Direct3D 8 an FVF code passed where a vertex shader handle is expected selects the
  // fixed-function layout, so one DWORD serves both generations.
  return device->SetVertexShader(fvf);
#endif
}

// Under Direct3D 8 this reads the current vertex shader handle, which equals an FVF code only
// while no programmable shader is set.
inline HRESULT GetVertexFormat(Device* device, DWORD* fvf) {
#if TARVEX_GRAPHICS_API == 9
  return device->GetFVF(fvf);
#else
  return device->GetVertexShader(fvf);
#endif
}

// Direct3D 9 takes a byte offset into the buffer. It is always 0 here, so vertex data starts at
// the beginning of the buffer under both generations.
inline HRESULT SetStreamSource(Device* device, UINT stream, VertexBuffer* buffer, UINT stride) {
#if TARVEX_GRAPHICS_API == 9
  return device->SetStreamSource(stream, buffer, 0, stride);
#else
  return device->SetStreamSource(stream, buffer, stride);
#endif
}

// The returned buffer carries a reference the caller releases.
inline HRESULT GetStreamSource(Device* device, UINT stream, VertexBuffer** buffer, UINT* stride) {
#if TARVEX_GRAPHICS_API == 9
  // The Direct3D 9 offset is read and dropped, because Direct3D 8 has no such value to report.
  UINT offset = 0;
  return device->GetStreamSource(stream, buffer, &offset, stride);
#else
  return device->GetStreamSource(stream, buffer, stride);
#endif
}

// Direct3D 8 ties the base vertex to the index buffer, Direct3D 9 to the draw
// call: pass the same base vertex to SetIndices and DrawIndexedPrimitive.
inline HRESULT SetIndices(Device* device, IndexBuffer* buffer, UINT baseVertex) {
#if TARVEX_GRAPHICS_API == 9
  (void)baseVertex;
  // Direct3D 9 has nowhere to put the base vertex here; it travels with the draw call instead.
  return device->SetIndices(buffer);
#else
  return device->SetIndices(buffer, baseVertex);
#endif
}

// Under Direct3D 8 the base vertex passed here is ignored, and the one given to SetIndices is
// used. For example, SetIndices(..., 10) followed by a draw with 0 offsets indices by 10 under 8
// but by 0 under 9.
inline HRESULT DrawIndexedPrimitive(Device* device, D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex,
                                    UINT vertexCount, UINT startIndex, UINT primitiveCount) {
#if TARVEX_GRAPHICS_API == 9
  return device->DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount);
#else
  (void)baseVertex;
  return device->DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount);
#endif
}

// Texture filtering and addressing: sampler states (9), texture-stage states (8).
enum class SamplerState { MagFilter, MinFilter, MipFilter, MaxMipLevel, MaxAnisotropy, MipLodBias, AddressU, AddressV, AddressW };

#if TARVEX_GRAPHICS_API == 9
// Maps the shared names onto sampler-state types. The trailing return only gives the function a
// value for numbers outside the enum.
inline D3DSAMPLERSTATETYPE ToNative(SamplerState state) {
  switch (state) {
    case SamplerState::MagFilter: return D3DSAMP_MAGFILTER;
    case SamplerState::MinFilter: return D3DSAMP_MINFILTER;
    case SamplerState::MipFilter: return D3DSAMP_MIPFILTER;
    case SamplerState::MaxMipLevel: return D3DSAMP_MAXMIPLEVEL;
    case SamplerState::MaxAnisotropy: return D3DSAMP_MAXANISOTROPY;
    case SamplerState::MipLodBias: return D3DSAMP_MIPMAPLODBIAS;
    case SamplerState::AddressU: return D3DSAMP_ADDRESSU;
    case SamplerState::AddressV: return D3DSAMP_ADDRESSV;
    case SamplerState::AddressW: return D3DSAMP_ADDRESSW;
  }
  return D3DSAMP_MAGFILTER;
}
#else
// Direct3D 8 keeps filtering and addressing in the texture-stage states, so the same names map
// onto D3DTSS values here.
inline D3DTEXTURESTAGESTATETYPE ToNative(SamplerState state) {
  switch (state) {
    case SamplerState::MagFilter: return D3DTSS_MAGFILTER;
    case SamplerState::MinFilter: return D3DTSS_MINFILTER;
    case SamplerState::MipFilter: return D3DTSS_MIPFILTER;
    case SamplerState::MaxMipLevel: return D3DTSS_MAXMIPLEVEL;
    case SamplerState::MaxAnisotropy: return D3DTSS_MAXANISOTROPY;
    case SamplerState::MipLodBias: return D3DTSS_MIPMAPLODBIAS;
    case SamplerState::AddressU: return D3DTSS_ADDRESSU;
    case SamplerState::AddressV: return D3DTSS_ADDRESSV;
    case SamplerState::AddressW: return D3DTSS_ADDRESSW;
  }
  return D3DTSS_MAGFILTER;
}
#endif

// The stage number is the sampler index under 9 and the texture stage under 8, so one number
// addresses the same texture slot in both.
inline HRESULT SetSamplerState(Device* device, DWORD stage, SamplerState state, DWORD value) {
#if TARVEX_GRAPHICS_API == 9
  return device->SetSamplerState(stage, ToNative(state), value);
#else
  return device->SetTextureStageState(stage, ToNative(state), value);
#endif
}

// The value is read back through the same mapping as SetSamplerState, so a set followed by a get
// round-trips under either generation.
inline HRESULT GetSamplerState(Device* device, DWORD stage, SamplerState state, DWORD* value) {
#if TARVEX_GRAPHICS_API == 9
  return device->GetSamplerState(stage, ToNative(state), value);
#else
  return device->GetTextureStageState(stage, ToNative(state), value);
#endif
}

// Creation calls: Direct3D 9 adds a shared-handle argument, always null here.
inline HRESULT CreateTexture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                             D3DPOOL pool, Texture** texture) {
#if TARVEX_GRAPHICS_API == 9
  return device->CreateTexture(width, height, levels, usage, format, pool, texture, nullptr);
#else
  return device->CreateTexture(width, height, levels, usage, format, pool, texture);
#endif
}

inline HRESULT CreateCubeTexture(Device* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 CubeTexture** texture) {
#if TARVEX_GRAPHICS_API == 9
  return device->CreateCubeTexture(edge, levels, usage, format, pool, texture, nullptr);
#else
  return device->CreateCubeTexture(edge, levels, usage, format, pool, texture);
#endif
}

inline HRESULT CreateVertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                  VertexBuffer** buffer) {
#if TARVEX_GRAPHICS_API == 9
  return device->CreateVertexBuffer(length, usage, fvf, pool, buffer, nullptr);
#else
  return device->CreateVertexBuffer(length, usage, fvf, pool, buffer);
#endif
}

inline HRESULT CreateIndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 IndexBuffer** buffer) {
#if TARVEX_GRAPHICS_API == 9
  return device->CreateIndexBuffer(length, usage, format, pool, buffer, nullptr);
#else
  return device->CreateIndexBuffer(length, usage, format, pool, buffer);
#endif
}

// A plain system-memory surface: CreateOffscreenPlainSurface (9), CreateImageSurface (8).
inline HRESULT CreateSystemSurface(Device* device, UINT width, UINT height, D3DFORMAT format, Surface** surface) {
#if TARVEX_GRAPHICS_API == 9
  // Direct3D 9 needs the pool spelled out, so system memory is passed explicitly. This matches
  // Direct3D 8 image surfaces, which always live in system memory.
  return device->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SYSTEMMEM, surface, nullptr);
#else
  return device->CreateImageSurface(width, height, format, surface);
#endif
}

// Under Direct3D 9 only swap chain 0 is reached. The index picks the back buffer within that
// chain, and the surface comes back holding a reference.
inline HRESULT GetBackBuffer(Device* device, UINT index, Surface** surface) {
#if TARVEX_GRAPHICS_API == 9
  return device->GetBackBuffer(0, index, D3DBACKBUFFER_TYPE_MONO, surface);
#else
  return device->GetBackBuffer(index, D3DBACKBUFFER_TYPE_MONO, surface);
#endif
}

// Buffer locks: Direct3D 8 hands out BYTE**, Direct3D 9 void**.
template <typename Buffer>
HRESULT LockBuffer(Buffer* buffer, UINT offset, UINT size, void** data, DWORD flags) {
  // Lock writes through the generation's own pointer type, so this template compiles against both
  // buffer interfaces. On failure *data is set to null rather than left unset.
  LockPointer pointer = nullptr;
  HRESULT result = buffer->Lock(offset, size, &pointer, flags);
  *data = SUCCEEDED(result) ? static_cast<void*>(pointer) : nullptr;
  return result;
}

// Adapter queries: Direct3D 9 lists display modes per format.
inline UINT GetAdapterModeCount(Direct3D* d3d, UINT adapter, D3DFORMAT format) {
#if TARVEX_GRAPHICS_API == 9
  return d3d->GetAdapterModeCount(adapter, format);
#else
  (void)format;
  // Direct3D 8 counts modes of every format, so for the same call the count can be larger than
  // under 9.
  return d3d->GetAdapterModeCount(adapter);
#endif
}

inline HRESULT EnumAdapterModes(Direct3D* d3d, UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) {
#if TARVEX_GRAPHICS_API == 9
  return d3d->EnumAdapterModes(adapter, format, mode, displayMode);
#else
  (void)format;
  return d3d->EnumAdapterModes(adapter, mode, displayMode);
#endif
}

inline HRESULT GetAdapterIdentifier(Direct3D* d3d, UINT adapter, AdapterIdentifier* identifier) {
#if TARVEX_GRAPHICS_API == 9
  // Flags are 0 under 9. Under 8, D3DENUM_NO_WHQL_LEVEL skips the driver certification lookup.
  return d3d->GetAdapterIdentifier(adapter, 0, identifier);
#else
  return d3d->GetAdapterIdentifier(adapter, D3DENUM_NO_WHQL_LEVEL, identifier);
#endif
}

// Swap interval field of the present parameters.
inline void SetPresentInterval(PresentParameters& params, UINT interval) {
#if TARVEX_GRAPHICS_API == 9
  // Direct3D 9 has a single interval field that serves both windowed and full-screen modes.
  params.PresentationInterval = interval;
#else
  // Direct3D 8 requires this field to be 0 when windowed, so the requested interval only takes
  // effect in full screen.
  params.FullScreen_PresentationInterval = params.Windowed ? 0 : interval;
#endif
}

}  // namespace gfx
