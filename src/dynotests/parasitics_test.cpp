// The parasitic-loss test's pieces without a controller: its parameters, the choice of
// coast time, the crossing interpolation, the results from known coast times, and the
// members that only report.
#include <gtest/gtest.h>

#include <cmath>

#include "dynotests/coastdown.h"
#include "dynotests/crossing_tick.h"
#include "dynotests/mod_math.h"
#include "dynotests/parasitics.h"
#include "dynotests/parasitics_results.h"
#include "server/object_test_support.h"
#include "platform/runtime_error.h"

namespace quorlex {
namespace {

// Tests write the inputs straight into ctx and read the outcome there or through dyne, which
// reports from the same state.
class ParasiticsTest : public object_test::ObjectTest {};

// Both ends of the range, 15 and 60, are accepted, and the values just outside, 14.9 and 60.1,
// return 2.
TEST_F(ParasiticsTest, ParametersAreTakenOnlyForATopOf15To60AndABottomOf10) {
  struct Case {
    float top, bottom;
    std::int32_t result;
  };
  for (const Case& c : {Case{30, 10, 0}, Case{30, 12, 2}, Case{14.9f, 10, 2}, Case{60.1f, 10, 2}, Case{60, 10, 0},
                        Case{15, 10, 0}}) {
    // 1 is no acceptable value for either speed, so a refused call must leave it, and nothing from
    // the previous case can pass for a result.
    ctx.testControl.ParasiticsTestTopSpeedMPH = 1.0f;
    ctx.testControl.ParasiticsTestBottomSpeedMPH = 1.0f;
    EXPECT_EQ(dyne.SetParasiticsTestParameters(c.top, c.bottom), c.result) << c.top << " " << c.bottom;
    EXPECT_EQ(dyne.ParasiticsTestTopSpeedMPH(), c.result == 0 ? c.top : 1.0f);
    EXPECT_EQ(dyne.ParasiticsTestBottomSpeedMPH(), c.result == 0 ? c.bottom : 1.0f);
  }
  EXPECT_EQ(dyne.GetParasiticsTestParameters(), 0);
  EXPECT_EQ(dyne.GetParasiticsCurves(), 0);
}

// The last case has a difference of 5 s, well over its margin, but ticks of exactly 1 s are not
// over 1 s, so the stopwatch's -4 is returned.
TEST(CoastTime, TheCrossingTicksAreUsedOnlyWhereTheStopwatchFallsWellShort) {
  struct Case {
    float ticks, stopwatch, margin, chosen;
  };
  // The parasitic-loss test's margin is 4 s, the coastdown's 1.5 s.
  for (const Case& c : {Case{14.0f, 12.3f, 4.0f, 12.3f}, Case{9.0f, 0.0f, 4.0f, 9.0f}, Case{0.8f, 0.0f, 4.0f, 0.0f},
                        Case{11.0f, 9.8f, 1.5f, 9.8f}, Case{11.0f, 0.0f, 1.5f, 11.0f}, Case{0.0f, 7.5f, 1.5f, 7.5f},
                        Case{1.0f, -4.0f, 1.5f, -4.0f}}) {
    EXPECT_EQ(ChooseCoastTime(c.ticks, c.stopwatch, c.margin), c.chosen) << c.ticks << " " << c.stopwatch;
  }
}

TEST(InterpolateCrossingTick, FindsTheCrossingOnTheLineThroughTwoSamples) {
  // Losing 10 mph in 1000 ticks is 1 mph per 100, so 15 mph lies 500 ticks after the first sample.
  EXPECT_NEAR(InterpolateCrossingTick(20.0, 10.0, 1000.0, 2000.0, 15.0f), 1500.0, 1e-3);
  EXPECT_NEAR(InterpolateCrossingTick(20.0, 19.0, 1000.0, 1250.0, 19.0f), 1250.0, 1e-3);
  // Equal ticks give the later one.
  EXPECT_DOUBLE_EQ(InterpolateCrossingTick(20.0, 19.0, 5000.0, 5000.0, 19.5f), 5000.0);
  // A line without slope has no crossing.
  EXPECT_THROW(InterpolateCrossingTick(19.0, 19.0, 1000.0, 1250.0, 15.0f), RuntimeError);
}

TEST(InterpolateCrossingTick, HoldsSlopeAndInterceptInSinglePrecision) {
  // Late in a long uptime the intercept is large, and a Single keeps it to 1/16: the
  // result lands ticks away from the exact crossing at 100000050.
  const double tick = InterpolateCrossingTick(20.0, 19.0, 100000000.0, 100000100.0, 19.5f);
  // The slope is 0.01 mph per tick, so a step of 1/16 in the intercept moves the result by about
  // six ticks. This line holds the rounding in place, and the next one bounds it.
  EXPECT_NE(tick, 100000050.0);
  EXPECT_NEAR(tick, 100000050.0, 20.0);
}

TEST_F(ParasiticsTest, ACrossingThatCannotBeInterpolatedTakesTheLatestSample) {
  ctx.store.PreviousSpeedMPH = 19.0f;
  ctx.store.PrimarySpeedMPH = 19.0f;
  ctx.store.PreviousSpeedTicks = 1000;
  ctx.store.LastSpeedTicks = 1250;
  // Two equal speeds make a line without slope, for which the interpolation throws; the caller
  // gets the latest sample's tick instead.
  EXPECT_EQ(CrossingTickFromStore(ctx, 15.0f), 1250);
  ctx.store.PreviousSpeedMPH = 20.0f;
  // 19.5 is halfway from 20 to 19, so the crossing is 125 ticks into the 250 between the samples.
  EXPECT_EQ(CrossingTickFromStore(ctx, 19.5f), 1125);
}

// In each case the samples are 250 ticks apart and the crossing is halfway. In the first, 100
// ticks lead up to the wrap, so the remaining 25 fall after the lowest value. The last case shows
// that a large count still gives the exact tick.
TEST_F(ParasiticsTest, ACrossingBetweenSamplesEitherSideOfTheCountersSignChangeOrWrapLiesBetweenThem) {
  struct Case {
    std::int32_t before, after, crossing;
  } cases[] = {{2147483647 - 99, -2147483647 - 1 + 150, -2147483647 - 1 + 25},
               {-100, 150, 25},
               {2100000000, 2100000250, 2100000125}};
  for (const Case& c : cases) {
    ctx.store.PreviousSpeedMPH = 20.0f;
    ctx.store.PrimarySpeedMPH = 19.0f;
    ctx.store.PreviousSpeedTicks = c.before;
    ctx.store.LastSpeedTicks = c.after;
    EXPECT_EQ(CrossingTickFromStore(ctx, 19.5f), c.crossing) << c.before;
  }
}

// Coast times made from a known second-order loss torque give that curve back.
TEST_F(ParasiticsTest, ResultsFromKnownCoastTimesGiveTheCurveBackDeviceExact) {
  // K is 1313, the value behind the worked numbers below.
  ctx.store.TorqueHPConstant = 5252.0f / 4.0f;
  ctx.store.BaseInertia = 2500.0f;
  const double K = ctx.store.TorqueHPConstant;
  auto torque = [](double v) { return 8.0 + 0.2 * v + 0.004 * v * v; };
  ParasiticsWork& p = ctx.testControl.Parasitics;
  p.Weight.fill(1.0);
  for (int i = 0; i < 5; ++i) {
    const ParasiticWindow& w = ParasiticWindows[i];
    // The window's loss power at its centre, and the coast time that absorbs it.
    const double hp = torque(w.Centre) * w.Centre / K;
    // Passing the power where the time goes makes the formula return the coast time, so the
    // computation under test has to undo this step.
    p.StopwatchTime[i] = CoastdownHP(w.High, w.Low, hp, ctx.store.BaseInertia);
    p.StopwatchRead[i] = true;
  }
  ASSERT_TRUE(ComputeParasiticsResults(ctx));

  const DyneStore& s = ctx.store;
  // The expected values repeat the scaling to 50 mph: 22.7 rounds to 23 for the constant, and 28.4
  // to 28 for both other terms.
  EXPECT_EQ(s.RawValVar51, std::round(8.0 * 50.0 / K * 74.57));
  EXPECT_EQ(s.RawValVar52, std::round(0.2 * 2500.0 / K * 74.57));
  EXPECT_EQ(s.RawValVar53, std::round(0.004 * 125000.0 / K * 74.57));
  // The curve gives 11.9 at 15 mph and 15.5 at 25 mph, which become 10 and 22 in whole hundredths
  // of a kW.
  EXPECT_EQ(s.RawValVar98, std::round(torque(15.0) * 15.0 / K * 74.57));
  EXPECT_EQ(s.RawValVar99, std::round(torque(25.0) * 25.0 / K * 74.57));
  // The tolerances cover the rounding to whole device values: 23 reads back as about 8.0995, just
  // inside 0.1.
  EXPECT_NEAR(s.TWDTorqueVsMPHCurveA, 8.0, 0.1);
  EXPECT_NEAR(s.TWDTorqueVsMPHCurveB, 0.2, 0.01);
  EXPECT_NEAR(s.TWDTorqueVsMPHCurveC, 0.004, 0.0005);
  EXPECT_FLOAT_EQ(s.ParasiticLossesHP15, s.RawValVar98 / 74.57);

  const std::string entry = ParasiticsResultsEntry(ctx);
  // Pins the fastest window as the first one listed.
  EXPECT_TRUE(entry.starts_with("**** Parasitics Results ****\r\n       Window[30.0-26.0] ACCT: ")) << entry;
  EXPECT_NE(entry.find("\r\n           C: 0.00000e+00\r\n        Loss_@15MPH: "), std::string::npos) << entry;
}

// Every window timed 4 s by its stopwatch (read) and by its crossing ticks.
void TimeAllWindows(ParasiticsWork& p) {
  // Starts from a record in which every window passes, so a test can spoil one and know that it
  // caused the outcome.
  p = {};
  p.Weight.fill(1.0);
  p.StopwatchTime.fill(4.0f);
  p.StopwatchRead.fill(true);
  p.TickTime.fill(4000);
}

TEST_F(ParasiticsTest, AWindowWithoutAPlausibleCoastTimeStoresNothingAndIsNamedInTheLog) {
  struct Case {
    const char* what;
    int window;
    float stopwatch;
    bool read;
    std::int32_t ticks;
    const char* logged;
  };
  // The third case keeps the stopwatch's 0 because 0.8 s of ticks is too short to replace it. In
  // the fourth the stopwatch's 9 s is chosen but lies 5 s from the ticks, where 1 s is allowed.
  const Case cases[] = {
      {"no timing at all", 0, 0.0f, true, 0, "Parasitics window 10.0-06.0 mph has no plausible coast time (stopwatch 0.00 s, crossings 0.00 s)"},
      {"a read that failed, no crossings", 3, 3.14f, false, 0,
       "Parasitics window 25.0-21.0 mph has no plausible coast time (stopwatch 3.14 s, not read, crossings 0.00 s)"},
      {"a stopwatch of 0 with crossings 0.8 s apart", 1, 0.0f, true, 800, "Parasitics window 15.0-11.0 mph"},
      {"a stopwatch far longer than the crossings", 4, 9.0f, true, 4000, "Parasitics window 30.0-26.0 mph"},
  };
  ctx.store.TorqueHPConstant = 1313.0f;
  ctx.store.BaseInertia = 2500.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParasiticsWork& p = ctx.testControl.Parasitics;
    TimeAllWindows(p);
    p.StopwatchTime[c.window] = c.stopwatch;
    p.StopwatchRead[c.window] = c.read;
    p.TickTime[c.window] = c.ticks;
    // Marker values that the computation would overwrite; finding them afterwards shows that the
    // store was left alone.
    ctx.store.RawValVar51 = 77.0f;
    ctx.store.TWDTorqueVsMPHCurveA = 1.5f;
    EXPECT_FALSE(ComputeParasiticsResults(ctx));
    EXPECT_EQ(ctx.store.RawValVar51, 77.0f);
    EXPECT_EQ(ctx.store.TWDTorqueVsMPHCurveA, 1.5f);
    // Each case names a different window, so the count is 1 although the log is not cleared
    // between cases.
    EXPECT_EQ(CountLogged(c.logged), 1) << "one line names the window";
  }
}

TEST_F(ParasiticsTest, AStopwatchNotReadLeavesTheWindowToItsCrossingTicks) {
  ctx.store.TorqueHPConstant = 1313.0f;
  ctx.store.BaseInertia = 2500.0f;
  ParasiticsWork& p = ctx.testControl.Parasitics;
  TimeAllWindows(p);
  ASSERT_TRUE(ComputeParasiticsResults(ctx));
  // Taken from a stopwatch time of 4 s. The 4000 ticks are the same 4 s, so the torque must come
  // out equal once they take over.
  const double healthy = p.LossTorque[2];
  // The last window's 3.14 s still in the store must not time this one.
  p.StopwatchTime[2] = 3.14f;
  p.StopwatchRead[2] = false;
  ASSERT_TRUE(ComputeParasiticsResults(ctx));
  EXPECT_DOUBLE_EQ(p.LossTorque[2], healthy);
}

// The coast times all pass, so the failure comes after the window loop but before the first write
// to the store.
TEST_F(ParasiticsTest, WithoutTheTorqueConstantTheFitFailsAndLeavesTheStoreAlone) {
  ctx.store.BaseInertia = 2500.0f;
  TimeAllWindows(ctx.testControl.Parasitics);
  ctx.store.RawValVar51 = 77.0f;
  ctx.store.TorqueHPConstant = 0.0f;
  EXPECT_THROW(ComputeParasiticsResults(ctx), RuntimeError);
  EXPECT_EQ(ctx.store.RawValVar51, 77.0f);
}

TEST_F(ParasiticsTest, TheMembersThisDynamometerLacksReturnZero) {
  EXPECT_EQ(dyne.ResetParasitics(true), 0);
  EXPECT_TRUE(Logged("clsMahaInterface: ResetParasitics(Not Implemented)"));
  EXPECT_EQ(dyne.TWDRawTorqueVsMPHCurveA(), 0.0f);
  EXPECT_EQ(dyne.TWDRawTorqueVsMPHCurveB(), 0.0f);
  EXPECT_EQ(dyne.TWDRawTorqueVsMPHCurveC(), 0.0f);
  for (const char* c : {"A", "B", "C"}) {
    EXPECT_TRUE(Logged(std::string("clsMahaInterface: TWDRawTorqueVsMPHCurve") + c + "(Not Implemented)")) << c;
  }
  // The line count is taken before the front-wheel-drive members are called, so a single line from
  // them would show.
  const int lines = static_cast<int>(LogLines().size());
  for (float v : {dyne.FWDTorqueVsMPHCurveA(), dyne.FWDTorqueVsMPHCurveB(), dyne.FWDTorqueVsMPHCurveC(),
                  dyne.FWDRawTorqueVsMPHCurveA(), dyne.FWDRawTorqueVsMPHCurveB(), dyne.FWDRawTorqueVsMPHCurveC()}) {
    EXPECT_EQ(v, 0.0f);
  }
  EXPECT_EQ(static_cast<int>(LogLines().size()), lines) << "the front-wheel-drive curves log nothing";
}

TEST(PercentDelta, AWindowWithoutACalculatedTimeHasNoPercentage) {
  EXPECT_EQ(PercentDelta(3.5f, 0.0f), 0.0f);
  // The sign of the difference is dropped: -1 against 20 is 5 percent. A calculated time of 0
  // gives 0 rather than a division.
  EXPECT_FLOAT_EQ(PercentDelta(-1.0f, 20.0f), 5.0f);
  EXPECT_FLOAT_EQ(PercentDelta(2.0f, 8.0f), 25.0f);
}

}  // namespace
}  // namespace quorlex
