#include "client/plot/coast_trace.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorlex::client {
namespace {

std::vector<ReadingSample> Rows(const std::vector<std::tuple<double, float, std::int32_t>>& rows) {
  std::vector<ReadingSample> samples;
  for (const auto& [t, mph, test] : rows) {
    ReadingSample s;
    s.seconds = t;
    s.speedMph = mph;
    s.curTest = test;
    samples.push_back(s);
  }
  return samples;
}

CoastWindow Window(double top, double bottom, double calculated) {
  CoastWindow w;
  w.name = "high";
  w.topMph = top;
  w.bottomMph = bottom;
  w.calculatedSeconds = calculated;
  return w;
}

TEST(CoastTrace, TheRecordedCoastRunsFromTheTopToTheBottomTimedFromTheTop) {
  const std::vector<ReadingSample> samples = Rows({
      {0.0, 20, 0},  // before the test: not its coast, though it falls through the window
      {0.5, 8, 0},
      {1.0, 30, 3},
      {1.5, 52, 3},
      {2.0, 46, 3},  // falls below the top, then is driven up again: not the coast yet
      {2.5, 58, 3},
      {3.0, 54, 3},  // the top, 50 mph, is passed at 3.25 s
      {3.5, 46, 3},
      {4.0, 41, 3},
      {4.5, 39, 3},  // the first row at or below the bottom
      {5.0, 30, 3},
  });
  const std::vector<QPointF> coast = RecordedCoast(samples, Window(50, 40, 1.5));
  ASSERT_EQ(coast.size(), 4u);
  EXPECT_DOUBLE_EQ(coast[0].x(), -0.25);
  EXPECT_DOUBLE_EQ(coast[0].y(), 54);
  EXPECT_DOUBLE_EQ(coast[1].x(), 0.25);
  EXPECT_DOUBLE_EQ(coast[3].x(), 1.25);
  EXPECT_DOUBLE_EQ(coast[3].y(), 39);
}

TEST(CoastTrace, EachWindowIsFoundInItsOwnPass) {
  // The high pass (30-20 mph) is braked to rest through the low window's 20-10 mph; the
  // low window's own coast comes in the second pass, after the rolls were at rest.
  const std::vector<ReadingSample> samples = Rows({
      {0, 0, 3},   {10, 33, 3}, {11, 30.5, 3}, {12, 25, 3}, {13, 19.5, 3},  // high coast
      {14, 18, 3}, {15, 12, 3}, {16, 9, 3},    {17, 0.2, 3},                // braked
      {20, 23, 3}, {21, 20.5, 3}, {22, 15, 3}, {23, 9.5, 3}, {24, 0.1, 3},  // low coast
  });
  CoastWindow high = Window(30, 20, 2.0);
  CoastWindow low = Window(20, 10, 2.0);
  low.name = "low";
  low.actualSeconds = 3;  // as long as the braked fall took: the pass decides, not the time
  const std::vector<QPointF> h = RecordedCoast(samples, high);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_DOUBLE_EQ(h.front().y(), 30.5);
  EXPECT_DOUBLE_EQ(h.back().y(), 19.5);
  const std::vector<QPointF> l = RecordedCoast(samples, low);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_DOUBLE_EQ(l.front().y(), 20.5);
  EXPECT_DOUBLE_EQ(l.back().y(), 9.5);
  EXPECT_DOUBLE_EQ(l.back().x(), 23 - (21 + 0.5 / 5.5));
}

TEST(CoastTrace, NoCoastThroughTheWindowIsAnEmptyTrace) {
  const CoastWindow w = Window(50, 40, 1.5);
  // Never fast enough; never slow enough; the coast outside the coastdown test.
  EXPECT_TRUE(RecordedCoast(Rows({{0, 30, 3}, {1, 45, 3}, {2, 20, 3}}), w).empty());
  EXPECT_TRUE(RecordedCoast(Rows({{0, 30, 3}, {1, 55, 3}, {2, 45, 3}}), w).empty());
  EXPECT_TRUE(RecordedCoast(Rows({{0, 55, 1}, {1, 45, 1}, {2, 35, 1}}), w).empty());
  // The test ended in between.
  EXPECT_TRUE(RecordedCoast(Rows({{0, 55, 3}, {1, 45, 0}, {2, 35, 3}}), w).empty());
}

TEST(CoastTrace, TheCalculatedCoastShedsTheEnergyEvenly) {
  const CoastWindow w = Window(50, 30, 8);
  const std::vector<QPointF> coast = CalculatedCoast(w, 4);
  ASSERT_EQ(coast.size(), 5u);
  EXPECT_DOUBLE_EQ(coast.front().x(), 0);
  EXPECT_DOUBLE_EQ(coast.front().y(), 50);
  EXPECT_DOUBLE_EQ(coast.back().x(), 8);
  EXPECT_NEAR(coast.back().y(), 30, 1e-12);
  // The square of the speed falls by the same amount in each step: 400 mph^2 every 2 s.
  for (std::size_t i = 1; i < coast.size(); ++i) {
    EXPECT_DOUBLE_EQ(coast[i].x() - coast[i - 1].x(), 2);
    EXPECT_NEAR(coast[i - 1].y() * coast[i - 1].y() - coast[i].y() * coast[i].y(), 400, 1e-9);
  }
}

}  // namespace
}  // namespace quorlex::client
