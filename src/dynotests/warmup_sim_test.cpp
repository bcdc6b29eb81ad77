// The warm-up against the simulated controller: the frames it sends, the time it
// counts, the rolls it turns and brings to rest, its stops and its trace.
#include <gtest/gtest.h>

#include "dynotests/procedure_sim_test_support.h"
#include "dynotests/warmup.h"

namespace quorlex {
namespace {

using procedure_test::BackToBack;
using procedure_test::Commands;
using procedure_test::IsPoll;
using procedure_test::WithoutPolls;

// 90 ft·lb and 150 ft·lb on rolls of 8.555 in diameter, in the controller's lbf.
constexpr const char* kRestingTarget = "F201=252.5 lbf";
// The roll radius is 8.555 / 2 / 12 = 0.35646 ft, so 150 / 0.35646 gives 420.8 lbf and 90 /
// 0.35646 gives 252.5 lbf. This text has to change together with kConstantLoadTarget.
constexpr const char* kRestoredTarget = "F201=420.8 lbf";
constexpr float kConstantLoadTarget = 150.0f;

// Wraps PerformWarmup in a probe placed in the tick table, so the tests can relate the frames sent
// to the stage and the roll speed seen at each pass.
class WarmupSimTest : public procedure_test::SimulatedDyneTest {
 protected:
  WarmupSimTest() {
    // Notes each pass of the warm-up and the moment it first finds the rolls turning.
    ctx.cycle.TestTicks[gQEDRATIWarmup] = [this](ProcessContext& c) {
      ++passes;
      // Looked at before PerformWarmup runs, so the moment noted is no later than the one from
      // which this pass could start counting. On coasting rolls the condition can already hold at
      // the first pass of stage 2, so the coasting test goes by the two speeds noted below
      // instead.
      if (c.testControl.TestStage == 2 && c.store.PrimarySpeedMPH >= 0.5f && turningAtMs < 0) {
        turningAtMs = platform.NowMicros() / 1000;
      }
      // PerformWarmup may move TestStage, so a stage change is found by comparing the value before
      // the call with the one after it.
      const std::int16_t before = c.testControl.TestStage;
      PerformWarmup(c);
      if (before == 1 && c.testControl.TestStage == 2) motorOnMph = c.store.PrimarySpeedMPH;
      if (before == 2 && c.testControl.TestStage == 3) timedFromMph = c.store.PrimarySpeedMPH;
    };
  }

  void StartWarmup(float seconds) {
    ASSERT_TRUE(dyne.Connect());
    // Sets a torque target that differs from the 90 ft·lb the shutdown brakes with, so putting it
    // back shows up as a write of its own.
    ASSERT_EQ(dyne.SetConstantLoadTestParameters(kConstantLoadTarget, 0.0f), gQEDRAErrNoError);
    // Drops what connecting and the constant-load setting logged. It has to come before the
    // warm-up time is set, because the trace test looks for the parameter banner.
    tap.log.Clear();
    ASSERT_EQ(dyne.SetWarmupTestParameters(seconds), gQEDRAErrNoError);
    ASSERT_EQ(dyne.StartTest(gQEDRATIWarmup), gQEDRAErrNoError);
  }

  // Compared with the number of per-pass trace lines, so it counts each call of the tick, whatever
  // the stage.
  int passes = 0;
  // -1 means the rolls have not been seen turning; only the first sighting is kept.
  std::int64_t turningAtMs = -1;
  // The speeds at "Motor On" and where the timed stage began.
  float motorOnMph = -1.0f;
  // Stays at -1 when stage 3 is never entered, which is how a warm-up that was never timed is
  // recognised.
  float timedFromMph = -1.0f;
};

// Follows a whole run: motor on, 300 s of turning rolls, then a shutdown that brakes with the
// torque regulator and restores the earlier target.
TEST_F(WarmupSimTest, AFiveMinuteWarmupRunsTheRollsAndPutsTheDynamometerToSleep) {
  StartWarmup(300.0f);

  ASSERT_TRUE(RunUntilEnded(600000));

  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSICompleted);
  EXPECT_EQ(dyne.CurTest(), gQEDRATINoTest);
  const Commands sent = Sent();
  // In order: motor on, regulator off, motor off, the 90 ft·lb target, torque regulator on to
  // brake, regulator off, the old target, then augmented braking, both stop watches and belt
  // compensation off.
  EXPECT_EQ(WithoutPolls(sent),
            (Commands{"J", "0", "K", kRestingTarget, "2", "0", kRestoredTarget, "B", "I", "S", "b"}));
  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(IsPoll(sent.front())) << "the first pass comes after a poll";
  // These checks use the list with the polls left in, so they pin down which commands share a step
  // and where a poll comes between two of them.
  EXPECT_TRUE(BackToBack(sent, {"0", "K"}));
  EXPECT_TRUE(BackToBack(sent, {kRestingTarget, "2"}));
  EXPECT_TRUE(BackToBack(sent, {kRestoredTarget, "B", "I", "S", "b"}));
  EXPECT_FALSE(BackToBack(sent, {"0", kRestoredTarget})) << "the step without a command lets a poll through";
  EXPECT_FALSE(BackToBack(sent, {"K", kRestingTarget})) << "polls until the motor is reported off";

  // The five minutes count from the rolls turning, not from "Motor On".
  const std::int64_t motorOn = FirstTimeOf("J");
  const std::int64_t shutdown = FirstTimeOf("0");
  // Without this check a value of -1 would turn the differences below into plain clock readings.
  ASSERT_GE(turningAtMs, 0);
  EXPECT_GT(turningAtMs, motorOn);
  EXPECT_GE(shutdown - turningAtMs, 300000);
  // The first pass after the five minutes ends the timing, and the shutdown's first
  // command follows one poll later; turning rolls are polled back to back.
  EXPECT_LE(shutdown - turningAtMs, 300250);

  sim::Controller& m = Machine();
  ExpectAllOff();
  EXPECT_LT(m.MeasuredSpeedMph(), 0.5) << "braked to rest";
  // The tolerance is half of the last decimal sent, since the target travels as 420.8.
  EXPECT_NEAR(m.Variables()[201], 420.8, 0.05) << "the constant-load target is back";
  EXPECT_EQ(ctx.testControl.PDTS_CS, gQEDRALTCSICompleted);
  EXPECT_EQ(dyne.StartTest(gQEDRATIWarmup), gQEDRAErrNoError) << "the next test may start";
}

// Runs twice on one log: first with the trace on, then with DynTst off, when the counts must stay
// where they were.
TEST_F(WarmupSimTest, TheTraceShowsTheParametersEachStageChangeEachPassAndTheEnd) {
  StartWarmup(10.0f);
  ASSERT_TRUE(RunUntilEnded(120000));

  const std::vector<std::string> lines = LogLines();
  const auto banner = std::find(lines.begin(), lines.end(), "**** Warm-Up Parameters ****");
  ASSERT_NE(banner, lines.end());
  // Makes sure a line follows the banner before it is dereferenced.
  ASSERT_NE(banner + 1, lines.end());
  EXPECT_EQ(*(banner + 1), "           Warm-Up Time: 10 Seconds");
  std::vector<std::string> stages;
  for (const auto& l : lines) {
    if (l.starts_with("** Warm-Up-Stage:")) stages.push_back(l);
  }
  const std::string flags = "  AbortReq:False  Aborted:False  DynError:False";
  EXPECT_EQ(stages, (std::vector<std::string>{"** Warm-Up-Stage:000->001" + flags, "** Warm-Up-Stage:001->002" + flags,
                                              "** Warm-Up-Stage:002->003" + flags, "** Warm-Up-Stage:003->004" + flags,
                                              "** Warm-Up-Stage:004->005" + flags,
                                              "** Warm-Up-Stage:005->999" + flags}));
  EXPECT_EQ(CountLogged("PerformWarmup_B-Case:"), passes);
  EXPECT_TRUE(Logged("PerformWarmup_B-Case:1  bAbort:False"));
  EXPECT_TRUE(Logged("PerformWarmup_B-Case:999  bAbort:False"));
  EXPECT_TRUE(Logged("**** Warm-Up Completed ****"));
  EXPECT_FALSE(Logged("**** Warm-Up Aborted ****"));

  ctx.log.DynTst = false;
  const int ticksTraced = CountLogged("PerformWarmup_B-Case:");
  ASSERT_EQ(dyne.StartTest(gQEDRATIWarmup), gQEDRAErrNoError);
  ASSERT_TRUE(RunUntilEnded(120000));
  EXPECT_EQ(CountLogged("PerformWarmup_B-Case:"), ticksTraced) << "the trace belongs to the DynTst switch";
  // The two are the parameter banner and the completion line of the first run; the second run adds
  // neither.
  EXPECT_EQ(CountLogged("**** Warm-Up"), 2);
}

// With the brakes held the rolls never turn, so the timing cannot begin and the four-minute limit
// decides the outcome.
TEST_F(WarmupSimTest, RollsHeldStillForFourMinutesShutTheMotorDownAndEndTheWarmupAborted) {
  Machine().Car().HoldBrakes(true);
  StartWarmup(300.0f);
  ASSERT_TRUE(platform.RunUntil([&] { return dyne.LastTestCompletionStatus() == gQEDRALTCSIAborted; }, 300000));

  const std::int64_t abortedAfter = platform.NowMicros() / 1000 - FirstTimeOf("J");
  // The limit has to be exceeded, not just reached: 240000 ms is still within it.
  EXPECT_GE(abortedAfter, 240001);
  EXPECT_LE(abortedAfter, 241100) << "seen on the first pass after four minutes";
  // The status turns to aborted before the shutdown has finished, so the run has to go on until
  // the test has ended.
  ASSERT_TRUE(RunUntilEnded(60000)) << "the test ends by itself";
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIAborted);
  const Commands sent = WithoutPolls(Sent());
  // Skips the leading "J"; the rest equals the shutdown of a completed warm-up.
  EXPECT_EQ(Commands(sent.begin() + 1, sent.end()),
            (Commands{"0", "K", kRestingTarget, "2", "0", kRestoredTarget, "B", "I", "S", "b"}))
      << "the shutdown follows \"Motor On\"";
  EXPECT_TRUE(Logged("**** Warm-Up Aborted ****"));
  EXPECT_FALSE(dyne.WarmupMotorEnable());
  ExpectAllOff();
  EXPECT_EQ(dyne.StartTest(gQEDRATIWarmup), gQEDRAErrNoError) << "the next test may start";
}

TEST_F(WarmupSimTest, RollsThatStartLateWithinTheFourMinutesStillGiveACompletedWarmup) {
  Machine().Car().HoldBrakes(true);
  StartWarmup(10.0f);
  // 200 s leaves 40 s of the 240 s limit, so the warm-up must still be waiting when the brakes are
  // released.
  platform.RunFor(200000);
  ASSERT_EQ(dyne.CurTest(), gQEDRATIWarmup);
  Machine().Car().HoldBrakes(false);
  ASSERT_TRUE(RunUntilEnded(120000));
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSICompleted);
  EXPECT_TRUE(Logged("**** Warm-Up Completed ****"));
}

// Rolls still coasting from an earlier run when the warm-up starts do not time it: only
// a speed the motor brought counts.
TEST_F(WarmupSimTest, OnCoastingRollsOnlyASpeedTheMotorBroughtTimesTheWarmup) {
  struct Case {
    const char* what;
    bool motorTurns;
    std::int16_t status;
  };
  for (const Case& c : {Case{"a motor that turns the rolls", true, gQEDRALTCSICompleted},
                        Case{"a motor that does not start", false, gQEDRALTCSIAborted}}) {
    SCOPED_TRACE(c.what);
    Machine().Faults().motor_will_not_start = !c.motorTurns;
    ASSERT_TRUE(dyne.Connect());
    platform.RunFor(2000);
    Machine().SetRollSpeedMph(20.0);
    // Gives the polls time to bring the new roll speed into PrimarySpeedMPH before it is checked.
    platform.RunFor(1000);
    ASSERT_GT(dyne.PrimarySpeedMPH(), 15.0f) << "coasting";
    ASSERT_EQ(dyne.SetWarmupTestParameters(10.0f), gQEDRAErrNoError);
    tap.log.Clear();
    ASSERT_EQ(dyne.StartTest(gQEDRATIWarmup), gQEDRAErrNoError);
    // Has to cover the case without a motor: 240 s of waiting plus the shutdown.
    ASSERT_TRUE(RunUntilEnded(400000));

    EXPECT_EQ(dyne.LastTestCompletionStatus(), c.status);
    if (c.motorTurns) {
      ASSERT_GT(motorOnMph, 15.0f);
      // A coasting speed of 18 mph at "Motor On", for example, would call for at least 18.5 mph
      // before the timing starts.
      EXPECT_GE(timedFromMph, motorOnMph + 0.5f) << "timed from a speed the motor brought";
    } else {
      EXPECT_LT(timedFromMph, 0.0f) << "never timed";
      EXPECT_GE(FirstTimeOf("0") - FirstTimeOf("J"), 240001);
    }
    ExpectAllOff();
    dyne.DisConnect();
    // Both cases share one fixture, so the fault, the roll speed and the noted speeds go back to
    // their starting values.
    Machine().Faults().motor_will_not_start = false;
    Machine().SetRollSpeedMph(0.0);
    motorOnMph = timedFromMph = -1.0f;
  }
}

TEST_F(WarmupSimTest, AStopInAnyStageEndsTheWarmupAbortedWithEverythingOff) {
  for (std::int16_t stage : {0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE("stopped in stage " + std::to_string(stage));
    StartWarmup(10.0f);
    // Stage 0 needs no waiting: the stop then comes straight after StartTest.
    if (stage > 0) {
      ASSERT_TRUE(platform.RunUntil([&] { return ctx.testControl.TestStage == stage; }, 60000));
    }
    EXPECT_EQ(dyne.StopTest(), gQEDRAErrNoError);
    ASSERT_TRUE(RunUntilEnded(120000));

    EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIAborted);
    // "J" goes out in the pass that moves stage 1 to 2, so a stop in stage 0 or 1 must leave it
    // unsent.
    EXPECT_EQ(FirstTimeOf("J") >= 0, stage >= 2) << "no motor once the stop is seen";
    EXPECT_EQ(WithoutPolls(Sent()).back(), "b") << "the shutdown ran to its end";
    ExpectAllOff();
    EXPECT_LT(Machine().MeasuredSpeedMph(), 0.5);
    dyne.DisConnect();
    platform.RunFor(1000);
  }
}

TEST_F(WarmupSimTest, ADeviceFaultTurnsIntoAStopAndTheNormalShutdown) {
  for (int bit : {13, 8, 6}) {
    SCOPED_TRACE("fault bit " + std::to_string(bit));
    StartWarmup(60.0f);
    ASSERT_TRUE(platform.RunUntil([&] { return ctx.testControl.TestStage == 3; }, 60000));
    // 5 s into a 60 s warm-up, the end can only come from the fault and not from the time running
    // out.
    platform.RunFor(5000);
    Machine().Faults().fault_bits = static_cast<std::uint16_t>(1u << bit);
    ASSERT_TRUE(RunUntilEnded(120000));
    EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIAborted);
    // The same stage change shows False for both abort flags in an undisturbed run.
    EXPECT_TRUE(Logged("** Warm-Up-Stage:003->004  AbortReq:True  Aborted:True  DynError:False"));
    const Commands sent = WithoutPolls(Sent());
    EXPECT_EQ(Commands(sent.begin() + 1, sent.end()),
              (Commands{"0", "K", kRestingTarget, "2", "0", kRestoredTarget, "B", "I", "S", "b"}));
    ExpectAllOff();
    EXPECT_LT(Machine().MeasuredSpeedMph(), 0.5);
    EXPECT_EQ(dyne.StartTest(gQEDRATIWarmup), gQEDRAErrCantStartTestNow) << "not while the fault lasts";
    // The fault has to go before the next round, whose StartWarmup expects StartTest to succeed.
    Machine().Faults().fault_bits = 0;
    dyne.DisConnect();
    platform.RunFor(1000);
  }
}

}  // namespace
}  // namespace quorlex
