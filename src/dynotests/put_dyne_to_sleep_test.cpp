// The shutdown sequence and the test-control helpers against a scripted controller.
#include "dynotests/put_dyne_to_sleep.h"

#include "dynotests/procedure_sim_test_support.h"
#include "dynotests/procedure_tick.h"
#include "dynotests/test_control.h"
#include "link/frm_comm.h"

namespace quorlex {
namespace {

using object_test::DeviceTest;
using procedure_test::BackToBack;
using procedure_test::Commands;
using procedure_test::WithoutPolls;

// Runs the shutdown inside the real update cycle. The tick is registered under the warm-up index
// whatever test is being shut down, and clearing CurTest ends the run.
class PutDyneToSleepTest : public DeviceTest {
 protected:
  // Runs the shutdown as the procedure of a test started with `startedTest` would.
  void RunShutdown(std::int16_t startedTest) {
    // The shutdown branches on StartedTestIndex and not on CurTest, so it can follow an ASM test
    // while the warm-up tick drives it.
    ctx.testControl.StartedTestIndex = startedTest;
    BeginPutDyneToSleep(ctx);
    ctx.cycle.TestTicks[gQEDRATIWarmup] = [](ProcessContext& c) {
      PutDyneToSleep(c);
      if (c.testControl.PDTS_CS == gQEDRALTCSICompleted) c.testControl.CurTest = 0;
    };
    ctx.testControl.CurTest = gQEDRATIWarmup;
    ASSERT_TRUE(platform.RunUntil([&] { return ctx.testControl.CurTest == 0; }, 60000));
  }
};

// ASM is not motor-driven, so step 3 jumps straight to step 8: no braking and no rewrite of the
// torque target, although one of 150 is set.
TEST_F(PutDyneToSleepTest, AfterARegulatedTestOnlyTheSwitchesGoOff) {
  ConnectQuietly();
  ctx.testControl.ConstantTargetTestTorqueTarget = 150.0f;
  RunShutdown(gQEDRATIASM);
  const Commands sent = device.Commands();
  EXPECT_EQ(WithoutPolls(sent), (Commands{"0", "K", "B", "I", "S", "b"}));
  // The two runs are checked apart because steps 2 and 3 send nothing here, so polls may fall
  // between "K" and "B".
  EXPECT_TRUE(BackToBack(sent, {"0", "K"}));
  EXPECT_TRUE(BackToBack(sent, {"B", "I", "S", "b"}));
  EXPECT_EQ(ctx.testControl.PDTS_CS, gQEDRALTCSICompleted);
  // Steps 0 to 11 each move on; step 12 only marks the sequence Completed and does not advance.
  EXPECT_EQ(ctx.testControl.PDTS_Step, 12);
}

// Without polls no new status could clear the motor bit, so step 2 has to pass at once even though
// the bit is set.
TEST_F(PutDyneToSleepTest, WithPollingOffTheMotorIsNotWaitedFor) {
  ConnectQuietly();
  device.statusBits = "0000000000000001";
  // Step 5 waits for a speed below 0.5 mph. This reading must be in the store before polling
  // stops, or the shutdown would never get past that step.
  device.speed = "0.2 mph";
  platform.RunFor(1500);
  ASSERT_TRUE(ctx.store.DyneStatusBits[15]);
  ctx.AutoUpdateEnabled = false;
  device.Clear();
  RunShutdown(gQEDRATIParasitics);
  // The first write is the 90 ft·lb resting target as a force at the roll surface: 90 × 24 / 8.555
  // = 252.5 lbf. The second puts back the constant-target torque, which this test leaves unset.
  EXPECT_EQ(device.Commands(), (Commands{"0", "K", "F201=252.5 lbf", "2", "0", "F201=0.0 lbf", "B", "I", "S", "b"}))
      << "no polls at all";
}

// A refused send leaves CheckedCommand empty, so the retry comes from PDTS_Step staying at 1 and
// not from ReissueFailedCommand.
TEST_F(PutDyneToSleepTest, AStepWhoseCommandThePortRefusedIsRepeatedAndTheCycleGoesOn) {
  ConnectQuietly();
  ctx.testControl.StartedTestIndex = gQEDRATIVehSim;
  BeginPutDyneToSleep(ctx);
  // The port is gone for the pass that would send "Motor Off", and back for the next.
  SerialPort& port = *ctx.comm->MahaComm;
  bool portWasGone = false;
  ctx.cycle.TestTicks[gQEDRATIWarmup] = [&](ProcessContext& c) {
    // True for a single pass, the first one that finds the sequence at step 1.
    const bool goesNow = c.testControl.PDTS_Step == 1 && !portWasGone;
    if (goesNow) port.SetPortOpen(false);
    PutDyneToSleep(c);
    if (goesNow) {
      portWasGone = true;
      EXPECT_FALSE(c.testControl.ProcCmdIssued) << "nothing in flight to wait for";
      EXPECT_EQ(c.testControl.PDTS_Step, 1);
      // Reopened within the same tick, so the cycle's own polls do not meet the closed port.
      port.SetPortOpen(true);
    }
    if (c.testControl.PDTS_CS == gQEDRALTCSICompleted) c.testControl.CurTest = 0;
  };
  ctx.testControl.CurTest = gQEDRATIWarmup;
  ASSERT_TRUE(platform.RunUntil([&] { return ctx.testControl.CurTest == 0; }, 60000));
  EXPECT_TRUE(portWasGone);
  // "K" appears once: the refused attempt put no frame on the line.
  EXPECT_EQ(WithoutPolls(device.Commands()), (Commands{"0", "K", "B", "I", "S", "b"}));
}

// Step 2 compares StatusCount with the count noted at the last "Motor Off", so passes between two
// statuses send nothing and each newer status allows one more.
TEST_F(PutDyneToSleepTest, AMotorStillReportedOnAfterMotorOffGetsMotorOffAgainOncePerStatus) {
  ConnectQuietly();
  device.statusBits = "0000000000000001";
  platform.RunFor(1500);
  ASSERT_TRUE(ctx.store.DyneStatusBits[15]);
  device.Clear();
  ctx.testControl.StartedTestIndex = gQEDRATIASM;
  BeginPutDyneToSleep(ctx);
  ctx.cycle.TestTicks[gQEDRATIWarmup] = [](ProcessContext& c) {
    PutDyneToSleep(c);
    if (c.testControl.PDTS_CS == gQEDRALTCSICompleted) c.testControl.CurTest = 0;
  };
  ctx.testControl.CurTest = gQEDRATIWarmup;
  platform.RunFor(3500);

  // Each status that still shows the motor on is followed by "Motor Off".
  Commands statusAndMotorOff;
  for (const std::string& c : device.Commands()) {
    if (c == "D" || c == "K") statusAndMotorOff.push_back(c);
  }
  // At least three "K", "D" pairs, enough to show the repeat is not a single retry.
  ASSERT_GE(statusAndMotorOff.size(), 6u);
  for (std::size_t i = 0; i < statusAndMotorOff.size(); ++i) {
    // Even places hold "K" and odd ones "D", so two "Motor Off" frames without a status between
    // them would fail here.
    EXPECT_EQ(statusAndMotorOff[i], i % 2 == 0 ? "K" : "D") << i;
  }
  EXPECT_EQ(ctx.testControl.PDTS_Step, 2) << "the shutdown waits for the motor";

  device.statusBits = "0000000000000000";
  ASSERT_TRUE(platform.RunUntil([&] { return ctx.testControl.CurTest == 0; }, 10000));
  const Commands sent = WithoutPolls(device.Commands());
  // How many "K" frames went out depends on timing, so only the closing four commands are
  // compared.
  EXPECT_EQ(Commands(sent.end() - 4, sent.end()), (Commands{"B", "I", "S", "b"}));
}

TEST_F(PutDyneToSleepTest, ACompletedOrOutOfRangeSequenceDoesNothing) {
  ConnectQuietly();
  // Step 0 is valid but paired with Completed; 13 and -1 lie just outside the range of 0 to 12
  // while the sequence is still in progress.
  for (std::int16_t step : {0, 13, -1}) {
    ctx.testControl.PDTS_Step = step;
    ctx.testControl.PDTS_CS = step == 0 ? gQEDRALTCSICompleted : gQEDRALTCSIInProgess;
    // Set beforehand to show that the flag is cleared even on the early return; left set, it would
    // claim a command was in flight.
    ctx.testControl.ProcCmdIssued = true;
    PutDyneToSleep(ctx);
    EXPECT_FALSE(ctx.testControl.ProcCmdIssued);
    EXPECT_EQ(ctx.testControl.PDTS_Step, step);
  }
  EXPECT_TRUE(WithoutPolls(device.Commands()).empty());
}

// Indices outside 0 to 6, negative ones included, still give a text that carries the number.
TEST(TestNames, EachIndexHasItsDisplayName) {
  const std::pair<std::int32_t, const char*> names[] = {
      {0, "No Test"},         {1, "Warm-Up"}, {2, "Parasitics"},         {3, "Coastdown"},
      {4, "Constant Target"}, {5, "ASM"},     {6, "Vehicle Simulation"}, {7, "Unknown Test[7]'"},
      {-3, "Unknown Test[-3]'"},
  };
  for (const auto& [index, name] : names) EXPECT_EQ(TestName(index), name);
}

}  // namespace
}  // namespace quorlex
