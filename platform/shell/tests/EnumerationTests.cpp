// Device enumeration against the machine's real Direct3D (Wine's, in the
// tests): the rules it is given shape every combination it keeps, and the
// windowed and fullscreen choices come from what it found.
#include <gtest/gtest.h>

#include <algorithm>

#include "DeviceEnumeration.h"

namespace {

// Each test gets its own Direct3D object and skips rather than fails on a machine without an
// adapter that reports a display mode.
class RealDirect3D : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d = gfx::CreateDirect3D();
    if (!d3d) GTEST_SKIP() << "no Direct3D";
    D3DDISPLAYMODE mode;
    if (d3d->GetAdapterCount() == 0 || FAILED(d3d->GetAdapterDisplayMode(0, &mode)))
      GTEST_SKIP() << "no adapter with a display";
  }
  void TearDown() override {
    if (d3d) d3d->Release();
  }
  gfx::Direct3D* d3d = nullptr;
};

// Linear membership test over any container with begin and end.
template <typename List, typename Value>
bool Has(const List& list, const Value& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Enumerates once per rule set and checks every adapter, device and combination against the rules,
// including the rule that no pure device is kept.
TEST_F(RealDirect3D, EveryKeptCombinationFollowsTheRules) {
  struct Case {
    const char* name;
    bool depthBuffer;
    UINT minDepthBits, minStencilBits;
  };
  const Case cases[] = {
      {"without depth buffer", false, 16, 0},
      {"depth of 16 bits", true, 16, 0},
      {"depth of 24 bits with stencil", true, 24, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnumerationRules rules;
    rules.depthBuffer = c.depthBuffer;
    rules.minDepthBits = c.minDepthBits;
    rules.minStencilBits = c.minStencilBits;
    DeviceEnumeration enumeration;
    // S_OK here means at least one combination survived, so the empty-list assertions below hold
    // for each kept adapter and device.
    ASSERT_EQ(enumeration.Enumerate(d3d, rules), S_OK);
    for (const AdapterInfo& adapter : enumeration.adapters) {
      ASSERT_FALSE(adapter.devices.empty());
      for (const D3DDISPLAYMODE& mode : adapter.modes) {
        EXPECT_GE(mode.Width, rules.minFullscreenWidth);
        EXPECT_GE(mode.Height, rules.minFullscreenHeight);
      }
      for (const DeviceInfo& device : adapter.devices) {
        ASSERT_FALSE(device.combos.empty());
        for (const DeviceCombo& combo : device.combos) {
          // A windowed swap chain runs in the desktop's format, so windowed combinations must use
          // it.
          if (combo.windowed) {
            EXPECT_EQ(combo.adapterFormat, adapter.desktopMode.Format);
          }
          // Depth formats are listed exactly when a depth buffer was asked for.
          EXPECT_EQ(combo.depthFormats.empty(), !c.depthBuffer);
          for (D3DFORMAT depth : combo.depthFormats) {
            UINT depthBits = 0, stencilBits = 0;
            DepthStencilBits(depth, &depthBits, &stencilBits);
            EXPECT_GE(depthBits, c.minDepthBits) << depth;
            EXPECT_GE(stencilBits, c.minStencilBits) << depth;
          }
          ASSERT_FALSE(combo.vertexProcessings.empty());
          // The text font reads states back, which a pure device refuses.
          for (DWORD processing : combo.vertexProcessings) EXPECT_EQ(processing & D3DCREATE_PUREDEVICE, 0u);
        }
      }
    }
  }
}

// With only software processing accepted, each surviving combination lists just that one
// behaviour. Refusing everything leaves nothing, so Enumerate reports D3DERR_NOTAVAILABLE.
TEST_F(RealDirect3D, TheAcceptHookFiltersCombinations) {
  EnumerationRules softwareOnly;
  softwareOnly.accept = [](const gfx::Caps&, DWORD processing, D3DFORMAT, D3DFORMAT) {
    return processing == D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  };
  DeviceEnumeration enumeration;
  ASSERT_EQ(enumeration.Enumerate(d3d, softwareOnly), S_OK);
  for (const AdapterInfo& adapter : enumeration.adapters)
    for (const DeviceInfo& device : adapter.devices)
      for (const DeviceCombo& combo : device.combos)
        EXPECT_EQ(combo.vertexProcessings, std::vector<DWORD>{D3DCREATE_SOFTWARE_VERTEXPROCESSING});

  EnumerationRules refuseAll;
  refuseAll.accept = [](const gfx::Caps&, DWORD, D3DFORMAT, D3DFORMAT) { return false; };
  DeviceEnumeration none;
  EXPECT_EQ(none.Enumerate(d3d, refuseAll), D3DERR_NOTAVAILABLE);
  DeviceSettings settings;
  // With nothing enumerated, no windowed settings can be chosen.
  EXPECT_FALSE(none.ChooseWindowed(settings));
}

TEST_F(RealDirect3D, WindowedAndFullscreenChoices) {
  EnumerationRules rules;
  rules.depthBuffer = true;
  DeviceEnumeration enumeration;
  ASSERT_EQ(enumeration.Enumerate(d3d, rules), S_OK);

  DeviceSettings windowed;
  ASSERT_TRUE(enumeration.ChooseWindowed(windowed));
  const AdapterInfo* adapter = enumeration.FindAdapter(windowed.adapter);
  ASSERT_NE(adapter, nullptr);
  EXPECT_TRUE(windowed.windowed);
  EXPECT_EQ(windowed.adapterFormat, adapter->desktopMode.Format);
  // The hardware device is preferred whenever enumeration found one on the chosen adapter.
  if (enumeration.FindDevice(windowed.adapter, D3DDEVTYPE_HAL)) {
    EXPECT_EQ(windowed.deviceType, D3DDEVTYPE_HAL);
  }
  const DeviceCombo* combo = enumeration.FindCombo(windowed.adapter, windowed.deviceType, true, windowed.adapterFormat);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(windowed.backBufferFormat, combo->backBufferFormat);
  // The windowed choice takes the first depth format the combination lists.
  EXPECT_EQ(windowed.depthStencilFormat, combo->depthFormats.front());
  EXPECT_TRUE(Has(combo->vertexProcessings, windowed.vertexProcessing));

  DeviceSettings fullscreen = windowed;
  if (!enumeration.ChooseFullscreen(fullscreen)) GTEST_SKIP() << "no fullscreen combination";
  EXPECT_FALSE(fullscreen.windowed);
  EXPECT_EQ(fullscreen.adapterFormat, fullscreen.fullscreenMode.Format);
  // The fullscreen choice must match the desktop size only if some listed mode of that size has a
  // fullscreen combination; otherwise any mode may be picked.
  const bool desktopSizeListed = std::any_of(adapter->modes.begin(), adapter->modes.end(), [&](const D3DDISPLAYMODE& m) {
    return m.Width == adapter->desktopMode.Width && m.Height == adapter->desktopMode.Height &&
           enumeration.FindCombo(fullscreen.adapter, fullscreen.deviceType, false, m.Format);
  });
  if (desktopSizeListed) {
    EXPECT_EQ(fullscreen.fullscreenMode.Width, adapter->desktopMode.Width);
    EXPECT_EQ(fullscreen.fullscreenMode.Height, adapter->desktopMode.Height);
  }
  // Same device both ways: the switch can be a reset.
  EXPECT_FALSE(NeedsNewDevice(windowed, fullscreen));

  // Back to windowed keeps a depth format the windowed combination offers.
  DeviceSettings back = fullscreen;
  back.windowed = true;
  // Completing windowed settings moves the adapter format back to the desktop format and picks a
  // depth format from that windowed combination.
  ASSERT_TRUE(enumeration.CompleteSettings(back));
  EXPECT_EQ(back.adapterFormat, adapter->desktopMode.Format);
  EXPECT_TRUE(Has(combo->depthFormats, back.depthStencilFormat));
}

}  // namespace
