// The stopwatch read of the coast tests (STOPWATCH1, variable 227) failing against the
// simulated controller: a window is timed by its crossings instead, never by another
// window's stopwatch, and a run left without a usable time stores nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "dynotests/procedure_sim_test_support.h"

namespace quorlex {
namespace {

using procedure_test::FaultFrames;
using procedure_test::FrameFault;

class StopwatchReadSimTest : public procedure_test::SimulatedDyneTest {
 protected:
  StopwatchReadSimTest() {
    std::filesystem::create_directories(folder / "app/bin");
    platform.SetExecutablePath(folder / "app/bin/quorlex-server");
  }
  std::string IniPath() { return folder / "app/bin/Quorlex.INI"; }

  void Run(std::int32_t test) {
    ASSERT_TRUE(dyne.Connect());
    tap.log.Clear();
    ASSERT_EQ(dyne.StartTest(test), gQEDRAErrNoError);
    ASSERT_TRUE(RunUntilEnded(900000));
  }
  void Reset() {
    tap.beforeDevice = nullptr;
    dyne.DisConnect();
    platform.RunFor(1000);
  }
};

TEST_F(StopwatchReadSimTest, ACoastdownWindowWhoseReadFailedIsTimedByItsCrossings) {
  Run(gQEDRATICoastDown);
  ASSERT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSICompleted);
  const auto healthy = ctx.testControl.Coastdown.Results;
  Reset();

  for (int window : {0, 1}) {
    for (FrameFault fault : {FrameFault::Nak, FrameFault::Lose}) {
      SCOPED_TRACE((window == 0 ? "high window read " : "low window read ") +
                   std::string(fault == FrameFault::Nak ? "refused" : "lost"));
      FaultFrames(tap, Machine(), "E227", window + 1, fault);
      Run(gQEDRATICoastDown);
      EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSICompleted);
      const CoastdownResult& r = ctx.testControl.Coastdown.Results[window];
      EXPECT_EQ(r.StopwatchTime, 0.0f) << "no time from an earlier read";
      EXPECT_FLOAT_EQ(r.ActualTime, static_cast<float>(r.TickTime / 1000.0)) << "timed by the crossings";
      EXPECT_NEAR(r.ActualTime, healthy[window].ActualTime, 0.3);
      EXPECT_NE(r.ActualTime, ctx.testControl.Coastdown.Results[1 - window].StopwatchTime);
      const float saved = window == 0 ? dyne.CDTestTopWindowActualTime() : dyne.CDTestBottomWindowActualTime();
      EXPECT_EQ(saved, r.ActualTime);
      Reset();
    }
  }
}

// The 25-21 mph window's read lost or refused: that window is timed by its crossings, not
// by the 30-26 window's stopwatch, and the curve comes out within 5 % of the healthy run's.
TEST_F(StopwatchReadSimTest, AParasiticsWindowWhoseReadFailedIsTimedByItsCrossings) {
  Run(gQEDRATIParasitics);
  ASSERT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSICompleted);
  const float healthy15 = ctx.store.ParasiticLossesHP15;
  const float healthy25 = ctx.store.ParasiticLossesHP25;
  Reset();

  for (FrameFault fault : {FrameFault::Nak, FrameFault::Lose}) {
    SCOPED_TRACE(fault == FrameFault::Nak ? "refused" : "lost");
    FaultFrames(tap, Machine(), "E227", 2, fault);
    const int named = CountLogged("Parasitics window ");
    Run(gQEDRATIParasitics);
    const ParasiticsWork& p = ctx.testControl.Parasitics;
    EXPECT_FALSE(p.StopwatchRead[3]);
    EXPECT_EQ(p.StopwatchTime[3], 0.0f) << "not the 30-26 window's time";
    // Here the lost time leaves every later window its stopwatch: the run completes.
    EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSICompleted);
    EXPECT_NEAR(ctx.store.ParasiticLossesHP15, healthy15, 0.05 * healthy15);
    EXPECT_NEAR(ctx.store.ParasiticLossesHP25, healthy25, 0.05 * healthy25);
    EXPECT_EQ(CountLogged("Parasitics window "), named) << "no window without a time";
    ExpectAllOff();
    Reset();
  }
}

}  // namespace
}  // namespace quorlex
