/*
 * Pins down the moving average through its public calls alone: the mean over a full, partial and
 * wrapped window, how a depth argument is read, and what a refused depth or sample leaves behind.
 * Expected means are worked out by hand, so an error in the incremental sum or the ring index
 * shows as a wrong mean. Overflow cases catch the exception, then read the object again to show
 * its state survived.
 */
#include "core/cls_average.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/runtime_error.h"

namespace quorlex {
namespace {

// Does not reset first, so a second call on the same object goes on filling the window the first
// call left.
double MeanAfter(clsAverage& average, const std::vector<double>& samples) {
  for (double x : samples) average.Value(x);
  return average.Value();
}

// The last row overwrites one of fifteen tens with 40: (14 * 10 + 40) / 15 = 12.
TEST(clsAverageTest, MeanOfTheLastDepthSamples) {
  struct Case {
    double depth;
    std::vector<double> samples;
    double expected;
  } cases[] = {
      {3, {1, 2, 3, 4}, 3.0},           // 2, 3, 4
      {3, {5}, 5.0},                    // one sample while filling
      {3, {1, 2}, 1.5},                 // window not yet full
      {3, {1, 2, 3}, 2.0},              // exactly full
      {3, {1, 2, 3, 4, 5, 6, 7}, 6.0},  // wrapped twice
      {1, {4, 9, -2}, -2.0},
      {15, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 40}, 12.0},
  };
  for (const Case& c : cases) {
    clsAverage average;
    average.Reset(c.depth);
    EXPECT_DOUBLE_EQ(MeanAfter(average, c.samples), c.expected) << c.depth << " " << c.samples.size();
  }
}

TEST(clsAverageTest, NoSampleReadsZero) {
  clsAverage fresh;
  EXPECT_EQ(fresh.Depth(), 5);
  EXPECT_EQ(fresh.Value(), 0.0);
  clsAverage used;
  MeanAfter(used, {7, 8});
  used.Reset(4);
  EXPECT_EQ(used.Value(), 0.0);
}

TEST(clsAverageTest, ResetEmptiesTheWindow) {
  clsAverage average;
  average.Reset(3);
  MeanAfter(average, {100, 200, 300, 400});
  average.Reset(3);
  // Nothing of the old samples is left in the sum or the ring.
  EXPECT_DOUBLE_EQ(MeanAfter(average, {1}), 1.0);
  // The 1 added above is still held here; the third of these samples pushes it out, leaving 9 / 3.
  EXPECT_DOUBLE_EQ(MeanAfter(average, {2, 3, 4}), 3.0);
}

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; 0.5 becomes 0 and falls back to
// 5.
TEST(clsAverageTest, DepthIsTheNearestWholeNumberWithFiveForNoneOrBelowOne) {
  struct Case {
    std::string text;
    std::int16_t depth;
  } texts[] = {{"15", 15}, {" 7 samples", 7}, {"2.5", 2}, {"3.5", 4}, {"0.4", 5}, {"0", 5},
               {"-2", 5},  {"abc", 5},        {"", 5},     {"32767", 32767}};
  for (const Case& c : texts) {
    clsAverage average;
    average.Reset(c.text);
    EXPECT_EQ(average.Depth(), c.depth) << c.text;
  }
  clsAverage average;
  for (double d : {0.0, -2.0, 0.5}) {
    average.Reset(d);
    EXPECT_EQ(average.Depth(), 5) << d;
  }
  average.Reset(4.5);
  EXPECT_EQ(average.Depth(), 4);
  average.Reset(8);
  average.Reset();
  EXPECT_EQ(average.Depth(), 5);
}

// The conversion throws before anything is emptied, which is why the depth of 3 must survive.
TEST(clsAverageTest, DepthBeyondSixteenBitsIsAnOverflow) {
  clsAverage average;
  average.Reset(3);
  try {
    average.Reset(32768);
    ADD_FAILURE();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Number(), 6);
  }
  EXPECT_EQ(average.Depth(), 3);
}

TEST(clsAverageTest, DeepestRingWrapsToItsFirstPosition) {
  clsAverage average;
  average.Reset(32767);
  for (int i = 0; i < 32767; ++i) average.Value(1.0);
  EXPECT_EQ(average.Value(), 1.0);
  // The next sample replaces the first one, not a place outside the ring.
  average.Value(32768.0);
  // 32766 ones and one 32768 add up to 65534, and 65534 / 32767 = 2.
  EXPECT_DOUBLE_EQ(average.Value(), 2.0);
}

TEST(clsAverageTest, SampleThatIsNoFiniteNumberIsAnOverflowAndChangesNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  // The last value is finite by itself, but added to the equal sample already held it exceeds the
  // range of a double.
  for (double x : {inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1.7e308}) {
    clsAverage average;
    average.Reset(2);
    MeanAfter(average, {1.7e308});
    try {
      average.Value(x);
      ADD_FAILURE() << x;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), 6) << x;
    }
    EXPECT_EQ(average.Value(), 1.7e308) << x;
    EXPECT_DOUBLE_EQ(MeanAfter(average, {-1.7e308}), 0.0) << x;
  }
}

}  // namespace
}  // namespace quorlex
