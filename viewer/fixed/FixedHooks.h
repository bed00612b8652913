// Which form of each device hook a configuration runs, and the per-configuration
// values of the fixed-function device reset, as tables beside each other.
#pragma once

#include <cstdint>

#include "BuildOptions.h"
#include "FixedGeometry.h"
#include "LayerTextures.h"

enum class HookForm : uint8_t { Shared, Fixed };

// The hook slots that differ between the configuration groups; OnAdvance,
// OnDeviceLost and the message hook are the shared forms everywhere.
struct HookSlots {
  HookForm deviceCreated, deviceReset, render, deviceDestroyed, shutdown;
};

namespace hook_slots {
using enum HookForm;
//                                       created  reset   render  destroyed shutdown
inline constexpr HookSlots SkyAndEffect{Shared, Shared, Shared, Shared, Shared};
inline constexpr HookSlots LayeredCulling{Fixed, Fixed, Fixed, Shared, Fixed};
inline constexpr HookSlots LayeredGrid{Fixed, Fixed, Fixed, Fixed, Fixed};
inline constexpr HookSlots PlainGrid{Fixed, Shared, Fixed, Fixed, Shared};

inline constexpr bool Layered = options::LayerSet != options::Layers::None;
inline constexpr HookSlots Current = options::GroundGrid ? (Layered ? LayeredGrid : PlainGrid)
                                                         : (Layered ? LayeredCulling : SkyAndEffect);
}  // namespace hook_slots

inline constexpr LayerSetKind CurrentLayerSet = static_cast<LayerSetKind>(options::LayerSet);

// The mesh vertex form of the configuration: stride and flexible vertex format.
inline constexpr uint32_t MeshVertexStride = options::EffectShading                 ? sizeof(TangentVertex)
                                             : CurrentLayerSet == LayerSetKind::Full ? sizeof(LitVertex)
                                             : CurrentLayerSet == LayerSetKind::None ? sizeof(PlainVertex)
                                                                                     : sizeof(BumpVertex);
inline constexpr uint32_t MeshVertexFormat = options::EffectShading                 ? 0
                                             : CurrentLayerSet == LayerSetKind::Full ? LitVertexFormat
                                             : CurrentLayerSet == LayerSetKind::None ? PlainVertexFormat
                                                                                     : BumpVertexFormat;

// Linear range fog of the layered culling configurations (options::Fog), towards the clear colour.
namespace fixed_reset {
inline constexpr float FogStart = 100.0f;
inline constexpr float FogEnd = 200.0f;
}  // namespace fixed_reset

// The layer mode that the layer key steps: 0 layers off; 1 and 2 on (full,
// bump), 1 on (gloss).
extern uint8_t layerMode;
