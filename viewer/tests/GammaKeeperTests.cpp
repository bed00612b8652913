// The display ramp kept from before the first change and put back at the end.
#include <gtest/gtest.h>

#include <cstring>

#include "GammaKeeper.h"
#include "KeyActions.h"

namespace {

GammaTable Filled(uint16_t value) {
  GammaTable t;
  for (auto& colour : t.entries) {
    for (uint16_t& entry : colour) entry = value;
  }
  return t;
}

bool Same(const GammaTable& a, const GammaTable& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class DataDisplay final : public GammaDisplay {
 public:
  bool Read(GammaTable* ramp) override {
    if (!readable) return false;
    *ramp = current;
    return true;
  }
  bool Write(const GammaTable& ramp) override {
    ++writes;
    current = ramp;
    return true;
  }

  GammaTable current = Filled(0x1234);  // the ramp found at start, no identity
  bool readable = true;
  int writes = 0;
};

TEST(GammaKeeper, PutsBackTheRampFoundBeforeTheFirstChange) {
  DataDisplay display;
  const GammaTable found = display.current;
  GammaKeeper keeper;
  GammaTable step;
  for (int press = 0; press < 3; ++press) {
    keys::GammaRamp(1.1f + 0.1f * static_cast<float>(press), step.entries);
    EXPECT_TRUE(keeper.Change(display, step));
  }
  EXPECT_TRUE(Same(display.current, step));
  keeper.Restore(display);
  EXPECT_TRUE(Same(display.current, found));
  EXPECT_EQ(display.writes, 4);
  keeper.Restore(display);  // once only
  EXPECT_EQ(display.writes, 4);
}

TEST(GammaKeeper, AnUnreadableRampIsNeitherWrittenNorRestored) {
  DataDisplay display;
  GammaKeeper keeper;
  display.readable = false;
  EXPECT_FALSE(keeper.Change(display, Filled(7)));
  keeper.Restore(display);
  EXPECT_EQ(display.writes, 0);
  EXPECT_FALSE(keeper.Keeping());

  // Readable later: the ramp kept is the one found then.
  display.readable = true;
  display.current = Filled(0x4321);
  EXPECT_TRUE(keeper.Change(display, Filled(7)));
  keeper.Restore(display);
  EXPECT_TRUE(Same(display.current, Filled(0x4321)));
}

}  // namespace
