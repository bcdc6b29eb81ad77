// The parasitic-loss test against the simulated controller: the frames of a whole run,
// the curve it stores, its stops, a controller that falls silent, and its members.
#include <gtest/gtest.h>

#include <cmath>

#include "dynotests/parasitics.h"
#include "dynotests/procedure_sim_test_support.h"

namespace quorlex {
namespace {

using procedure_test::Commands;

// 90 ft·lb on rolls of 8.555 in diameter in the controller's lbf, and the host's
// constant-load target of 0 written back.
constexpr const char* kRestingTarget = "F201=252.5 lbf";
constexpr const char* kRestoredTarget = "F201=0.0 lbf";

// The procedure's own frames: the cycle's polls left out, the stopwatch read kept.
Commands ProcedureFrames(const Commands& sent) { return procedure_test::WithoutPolls(sent, {"E227"}); }

const Commands kShutdown{"0", "K", kRestingTarget, "2", "0", kRestoredTarget, "B", "I", "S", "b"};

struct Curve {
  float a, b, c;
  friend bool operator==(const Curve&, const Curve&) = default;
};

class ParasiticsSimTest : public procedure_test::SimulatedDyneTest {
 protected:
  Curve StoredCurve() { return {dyne.TWDTorqueVsMPHCurveA(), dyne.TWDTorqueVsMPHCurveB(), dyne.TWDTorqueVsMPHCurveC()}; }
  void Start() {
    ConnectAndClear();
    ASSERT_EQ(dyne.StartTest(gQEDRATIParasitics), gQEDRAErrNoError);
  }
  bool RunToStage(std::int16_t stage) {
    return platform.RunUntil([&] { return ctx.testControl.TestStage == stage; }, 900000);
  }
};

TEST_F(ParasiticsSimTest, ACompleteRunTimesFiveWindowsInOneCoastAndStoresADeviceExactCurve) {
  Start();
  const Curve before = StoredCurve();
  ASSERT_TRUE(RunUntilEnded(900000));
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSICompleted);

  Commands expected{"b", "0", "J", "K"};
  for (const auto& [high, low] : {std::pair{"30.0", "26.0"}, {"25.0", "21.0"}, {"20.0", "16.0"}, {"15.0", "11.0"},
                                  {"10.0", "6.0"}}) {
    const Commands window{"I", "F207=" + std::string(high) + " mph", "F208=" + std::string(low) + " mph", "H", "E227"};
    expected.insert(expected.end(), window.begin(), window.end());
  }
  expected.insert(expected.end(), kShutdown.begin(), kShutdown.end());
  EXPECT_EQ(ProcedureFrames(Sent()), expected);
  // The motor is switched off only after the rolls held 32 mph for four seconds.
  EXPECT_GE(FirstTimeOf("K") - FirstTimeOf("J"), 4000);

  // Each window has both timings, and they agree.
  const ParasiticsWork& p = ctx.testControl.Parasitics;
  for (int i = 0; i < 5; ++i) {
    EXPECT_GT(p.StopwatchTime[i], 1.0f) << i;
    EXPECT_NEAR(p.TickTime[i] / 1000.0, p.StopwatchTime[i], 0.3) << i;
    EXPECT_GT(p.LossPower[i], 0.0f) << i;
  }

  // Device-exact: whole raw values, and horsepower forms that give them back.
  const DyneStore& s = ctx.store;
  const float K = s.TorqueHPConstant;
  for (const auto& [raw, hp] : {std::pair{s.RawValVar51, s.ParasiticLossesAHP}, {s.RawValVar52, s.ParasiticLossesBHP},
                                {s.RawValVar53, s.ParasiticLossesCHP}, {s.RawValVar98, s.ParasiticLossesHP15},
                                {s.RawValVar99, s.ParasiticLossesHP25}}) {
    EXPECT_EQ(raw, std::round(raw));
    EXPECT_EQ(std::round(hp * 74.57), raw);
  }
  EXPECT_FLOAT_EQ(dyne.TWDTorqueVsMPHCurveA(), s.ParasiticLossesAHP * K / 50.0);
  EXPECT_FLOAT_EQ(dyne.TWDTorqueVsMPHCurveB(), s.ParasiticLossesBHP * K / 2500.0);
  EXPECT_FLOAT_EQ(dyne.TWDTorqueVsMPHCurveC(), s.ParasiticLossesCHP * K / 125000.0);
  EXPECT_NE(StoredCurve(), before);

  // The losses found are the machine's own (their accuracy is the benchmark's matter).
  const sim::LossCurve& truth = Machine().TrueLosses();
  EXPECT_NEAR(s.ParasiticLossesHP15, truth.PowerHp(15.0), 0.15);
  EXPECT_NEAR(s.ParasiticLossesHP25, truth.PowerHp(25.0), 0.15);
  float twdRaw = 1, fwdRaw = 1, twdUnseen = 0, fwdUnseen = 1;
  EXPECT_EQ(dyne.GetParasiticsAtSpeed(25.0f, twdRaw, fwdRaw, twdUnseen, fwdUnseen), gQEDRAErrNoError);
  EXPECT_NEAR(twdUnseen, s.ParasiticLossesHP25 * K / 25.0, 0.05);
  EXPECT_EQ(twdRaw, 0.0f);
  EXPECT_EQ(fwdRaw, 0.0f);
  EXPECT_EQ(fwdUnseen, 0.0f);

  EXPECT_EQ(CountLogged("**** Parasitics Results ****"), 1);
  EXPECT_EQ(CountLogged("PP-Pas:"), 10) << "two crossings a window";
  EXPECT_EQ(CountLogged("Idx:"), 5);
  ExpectAllOff();
  EXPECT_LT(Machine().MeasuredSpeedMph(), 0.5);
}

// A stop in any stage before the shutdown: the machine is shut down, the test ends
// aborted and the stored curve stays as it was.
class ParasiticsStopTest : public ParasiticsSimTest, public ::testing::WithParamInterface<int> {};

TEST_P(ParasiticsStopTest, StopsShutDownAndKeepThePreviousCurve) {
  Start();
  const Curve before = StoredCurve();
  const float raw98 = ctx.store.RawValVar98;
  ASSERT_TRUE(RunToStage(static_cast<std::int16_t>(GetParam())));
  tap.log.Clear();
  ASSERT_EQ(dyne.StopTest(), gQEDRAErrNoError);
  ASSERT_TRUE(RunUntilEnded(900000));

  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIAborted);
  // At most the command in flight when the stop came, then the shutdown.
  const Commands frames = ProcedureFrames(Sent());
  ASSERT_GE(frames.size(), kShutdown.size());
  EXPECT_LE(frames.size(), kShutdown.size() + 1);
  EXPECT_EQ(Commands(frames.end() - static_cast<std::ptrdiff_t>(kShutdown.size()), frames.end()), kShutdown);
  EXPECT_EQ(StoredCurve(), before);
  EXPECT_EQ(ctx.store.RawValVar98, raw98);
  EXPECT_TRUE(Logged("**** Parasitics Aborted ****"));
  EXPECT_EQ(CountLogged("**** Parasitics Results ****"), 0);
  ExpectAllOff();
  EXPECT_LT(Machine().MeasuredSpeedMph(), 0.5);
}

// Driving up, holding 32 mph, a window's set-up, each crossing, between windows.
INSTANTIATE_TEST_SUITE_P(Stages, ParasiticsStopTest, ::testing::Values(4, 5, 8, 11, 12, 14));

TEST_F(ParasiticsSimTest, AControllerSilentDuringTheCoastLeavesTheHostAnsweredAndTheTestStoppable) {
  Start();
  const Curve before = StoredCurve();
  ASSERT_TRUE(RunToStage(12));
  Machine().Faults().lose_reply.rate = 1.0;
  platform.RunFor(3000);
  EXPECT_EQ(dyne.CurTest(), gQEDRATIParasitics);
  EXPECT_EQ(dyne.StopTest(), gQEDRAErrNoError);
  // Readings that have stopped are not waited on: the run ends Aborted, its shutdown
  // owed to the controller.
  ASSERT_TRUE(RunUntilEnded(10000));
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIAborted);
  EXPECT_EQ(StoredCurve(), before);
  platform.RunFor(70000);
  EXPECT_EQ(CountLogged("The controller does not answer: the drive motor and the regulator may still be on; the "
                        "shutdown is sent as soon as it answers"),
            1)
      << "once a minute";
  EXPECT_EQ(dyne.StartTest(gQEDRATIParasitics), gQEDRAErrCantStartTestNow);

  tap.log.Clear();
  Machine().Faults().lose_reply.rate = 0.0;
  ASSERT_TRUE(platform.RunUntil([&] { return ctx.testControl.PDTS_CS == gQEDRALTCSICompleted; }, 60000));
  EXPECT_EQ(procedure_test::WithoutPolls(Sent()).front(), "0") << "the shutdown from its first step";
  EXPECT_EQ(StoredCurve(), before);
  ExpectAllOff();
}

TEST_F(ParasiticsSimTest, ADeviceFaultDuringTheCoastEndsTheRunAborted) {
  Start();
  const Curve before = StoredCurve();
  ASSERT_TRUE(RunToStage(12));
  Machine().Faults().fault_bits = 1u << 7;
  ASSERT_TRUE(platform.RunUntil([&] { return ctx.testControl.Parasitics.Aborted; }, 10000));
  Machine().Faults().fault_bits = 0;
  ASSERT_TRUE(RunUntilEnded(900000));
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIAborted);
  EXPECT_EQ(StoredCurve(), before);
}

}  // namespace
}  // namespace quorlex
