#include "dynotests/mod_math.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/runtime_error.h"

namespace quorlex {
namespace {

TEST(EvalQuadraticTest, SumsInDoubleAndRoundsToSingle) {
  struct Case {
    double a, b, c, x;
    float expected;
  } cases[] = {
      {1.0, 0.1, 0.01, 10.0, 3.0f},
      {1.0, 0.1, 0.01, 0.0, 1.0f},
      {-2.0, 0.5, -0.25, -4.0, -8.0f},
      {0.1, 0.0, 0.0, 123.0, 0.1f},
      // 2^24 + 1 + 1: a Single sum would lose both ones.
      {16777216.0, 1.0, 1.0, 1.0, 16777218.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EvalQuadratic(c.a, c.b, c.c, c.x), c.expected) << c.a << " " << c.b << " " << c.c << " " << c.x;
  }
}

TEST(EvalQuadraticTest, BeyondTheSingleRangeIsAnOverflow) {
  for (double x : {1e20, 1e200, std::numeric_limits<double>::quiet_NaN()}) {
    try {
      EvalQuadratic(0.0, 0.0, 1.0, x);
      ADD_FAILURE() << x;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), 6) << x;
      EXPECT_EQ(e.Description(), "Overflow");
    }
  }
}

TEST(CoastdownHPTest, PowerOfACoastAndItsInverse) {
  // 500 mph² × 2000 lb / g / 2 × (22/15)² ft²/s² per mph² over 5500 ft·lb/s per HP·s.
  const double expected = 500.0 * (2000.0 / 32.17405) * 0.5 * (22.0 / 15.0) * (22.0 / 15.0) / 5500.0;
  EXPECT_EQ(CoastdownHP(30, 20, 10, 2000), static_cast<float>(expected));
  EXPECT_NEAR(CoastdownHP(30, 20, 10, 2000), 6.078, 0.0005);
  // The same formula gives the coast time for a power.
  EXPECT_NEAR(CoastdownHP(30, 20, CoastdownHP(30, 20, 10, 2000), 2000), 10.0, 1e-5);
  // Speeding up is negative power; no speed change is none.
  EXPECT_EQ(CoastdownHP(20, 30, 10, 2000), -CoastdownHP(30, 20, 10, 2000));
  EXPECT_EQ(CoastdownHP(25, 25, 10, 2000), 0.0f);
}

TEST(CoastdownHPTest, NoTimeGivesExactlyZero) {
  EXPECT_EQ(CoastdownHP(30, 20, 0, 2000), 0.0f);
  EXPECT_EQ(CoastdownHP(1e200, 0, 0, 1e200), 0.0f);
}

TEST(CoastdownHPTest, BeyondTheSingleRangeIsAnOverflow) {
  for (double t : {1e-300, std::numeric_limits<double>::quiet_NaN()}) {
    try {
      CoastdownHP(30, 20, t, 2000);
      ADD_FAILURE() << t;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), 6) << t;
    }
  }
}

}  // namespace
}  // namespace quorlex
