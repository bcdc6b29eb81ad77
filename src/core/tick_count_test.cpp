#include "core/tick_count.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorlex {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(TickCount, DifferencesHoldAcrossTheSignChangeAndTheWrap) {
  struct Case {
    std::int32_t since, now, elapsed;
  } cases[] = {
      {1000, 1250, 250},         {kMax - 99, kMin + 150, 250},  // 24.8 days: the counter turns negative
      {-100, 150, 250},          {-1, 0, 1},                    // 49.7 days: it comes round to 0
      {kMin, kMax, -1},          {1250, 1000, -250},            // a moment before is negative
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TicksSince(c.now, c.since), c.elapsed) << c.since << " to " << c.now;
    EXPECT_EQ(TickAfter(c.since, c.elapsed), c.now) << c.since << " + " << c.elapsed;
  }
}

}  // namespace
}  // namespace quorlex
