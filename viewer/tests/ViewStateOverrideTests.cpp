/*
 * Tests parsing of lit, hour and layers words split by spaces or commas, where only a well-formed,
 * in-range value sets its flag. Unknown words, bad values and a null string leave every flag
 * unset.
 */
#include <gtest/gtest.h>

#include "ViewStateOverride.h"

namespace {

TEST(ViewStateOverride, ReadsKnownWordsInRange) {
  const ViewStateOverride all = ParseViewStateOverride("lit=1 hour=12.5,layers=2");
  EXPECT_TRUE(all.hasLit && all.hasHour && all.hasLayers);
  EXPECT_EQ(all.lit, 1);
  EXPECT_EQ(all.hour, 12.5f);
  EXPECT_EQ(all.layers, 2);
  for (const char* ignored : {"", "lit", "lit=", "lit=x", "lit=3", "hour=25", "hour=-1", "layers=1x", "colour=2"}) {
    const ViewStateOverride none = ParseViewStateOverride(ignored);
    EXPECT_FALSE(none.hasLit || none.hasHour || none.hasLayers) << ignored;
  }
  EXPECT_FALSE(ParseViewStateOverride(nullptr).hasLit);
}

}  // namespace
