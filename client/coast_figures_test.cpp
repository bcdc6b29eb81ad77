/*
 * Checks the coast formula, the loss curve and the crossing timer against figures that can be
 * worked out by hand.
 */
#include "client/coast_figures.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quorlex::client {
namespace {

TEST(CoastFigures, ThePowerOfACoastAndTheTimeForAPowerAreOneFormula) {
  EXPECT_NEAR(CoastHp(30, 20, 10, 2000), 6.078052, 1e-6);
  // Power and time change places.
  EXPECT_NEAR(CoastHp(30, 20, 6.078052, 2000), 10.0, 1e-5);
  EXPECT_EQ(CoastHp(30, 20, 0, 2000), 0.0);
}

TEST(CoastFigures, LossPowerFromTheTorqueCurveAndTheRollDiameter) {
  EXPECT_NEAR(TorqueHpConstant(8.555), 133.669, 0.001);
  const LossCurve curve{1, 0.1, 0.01};
  // 1 + 0.1 × 30 + 0.01 × 900 is 1 + 3 + 9.
  EXPECT_DOUBLE_EQ(curve.TorqueFtLb(30), 13.0);
  EXPECT_NEAR(curve.Hp(30, TorqueHpConstant(8.555)), 13.0 * 30 / 133.669, 1e-5);
  // A K of 0 gives 0 hp instead of a division by zero.
  EXPECT_EQ(curve.Hp(30, 0), 0.0);
}

struct CrossingCase {
  const char* what;
  std::vector<std::pair<double, double>> updates;  // seconds, mph
  bool started;
  // Empty where no complete fall through the window is expected.
  std::optional<double> seconds;
};

TEST(CoastFigures, AWindowIsTimedBetweenTheUpdatesAroundEachCrossing) {
  const CrossingCase cases[] = {
      {"a steady coast, crossings between updates",
       {{0, 32}, {0.7, 30.6}, {1.4, 29.2}, {2.1, 27.8}, {2.8, 26.4}, {3.5, 25.0}}, true, 2.0},
      {"an update on the crossing itself", {{0, 31}, {1, 30}, {2, 28}, {3, 26}, {4, 25}}, true, 2.0},
      {"one step across the whole window", {{0, 31}, {1, 25}}, true, 4.0 / 6.0},
      {"the low speed not reached yet", {{0, 31}, {1, 29}, {2, 27}}, true, std::nullopt},
      {"rolls driven up through the window", {{0, 0}, {1, 20}, {2, 28}, {3, 33}}, false, std::nullopt},
      {"a coast that starts below the window", {{0, 25}, {1, 20}}, false, std::nullopt},
  };
  for (const CrossingCase& c : cases) {
    // The steady coast loses 2 mph per second: 30 mph falls 0.6/1.4 of the way from 0.7 s to 1.4
    // s, at 1.0 s, and 26 mph at 3.0 s, which makes 2.0 s.
    CrossingTimer timer(30, 26);
    for (const auto& [seconds, mph] : c.updates) timer.Add(seconds, mph);
    EXPECT_EQ(timer.Started(), c.started) << c.what;
    EXPECT_EQ(timer.Done(), c.seconds.has_value()) << c.what;
    // An ASSERT, because the comparison below dereferences the timer's optional and must not run
    // when it is empty.
    ASSERT_EQ(timer.Seconds().has_value(), c.seconds.has_value()) << c.what;
    if (c.seconds) {
      EXPECT_NEAR(*timer.Seconds(), *c.seconds, 1e-9) << c.what;
    }
  }
}

}  // namespace
}  // namespace quorlex::client
