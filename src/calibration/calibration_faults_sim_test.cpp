// The calibrations when things go wrong around them: a controller that stops
// answering, a device gone from under the port, and the host releasing its object or
// disconnecting while the operator is at work. Each ends the calibration Aborted with
// the window closed, and nothing waits for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "calibration/calibration_procedure.h"
#include "calibration/calibration_sim_test_support.h"
#include "link/frm_comm.h"
#include "platform/timer.h"
#include "platform/runtime_error.h"

namespace quorlex {
namespace {

using calibration_test::Commands;

const char* AbortedTrace(QEDRAAnalogInputIndeces input) {
  return input == gQEDRAAIIPAU1Torque ? "**** Load Cell Calibration Aborted ****"
                                      : "**** Weight Scale Calibration Aborted ****";
}

class CalibrationFaultTest : public calibration_test::CalibrationSimTest {
 protected:
  void ExpectEndedAborted(QEDRAAnalogInputIndeces input) {
    EXPECT_EQ(ctx.calibration.ActiveCalibration, 0);
    EXPECT_EQ(ctx.calibration.LCWS_CS, gQEDRALTCSIAborted);
    EXPECT_FALSE(ctx.calibration.wizard.Screen().Open);
    EXPECT_TRUE(Logged(AbortedTrace(input)));
  }
};

// Where the controller falls silent: the load cell at a band step and during an
// offset adjustment, the scales during a tare and an averaging.
struct SilentAt {
  const char* name;
  QEDRAAnalogInputIndeces input;
  std::int16_t step;
};

class SilentControllerTest : public CalibrationFaultTest, public ::testing::WithParamInterface<SilentAt> {};

TEST_P(SilentControllerTest, HostCallsStayAnsweredAndAnAbortEndsTheCalibration) {
  const SilentAt& c = GetParam();
  Start(c.input);
  ASSERT_TRUE(RunUntilStep(c.step, 120000));
  const std::int32_t errorsBefore = dyne.AutoUpdateErrorCount();
  Machine().Faults().lose_reply.rate = 1.0;
  platform.RunFor(5000);

  // Stored values and the calibration's state answer at once; a member that asks the
  // controller gives up with a comm error.
  EXPECT_GT(dyne.AutoUpdateErrorCount(), errorsBefore);
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIInProgess);
  EXPECT_TRUE(dyne.Connected());
  EXPECT_EQ(dyne.GetSystemParameter(gQEDRASPIRollDiameter), gQEDRAErrCommError);
  EXPECT_EQ(ctx.calibration.ActiveCalibration, c.input == gQEDRAAIIPAU1Torque ? 1 : 2);

  op.Stop();
  tap.log.Clear();
  ASSERT_TRUE(cmdAbort_Click(ctx.calibration));
  ASSERT_TRUE(RunUntilClosed(30000)) << "the abort was not carried out";
  ExpectEndedAborted(c.input);
  // The finishing step still tells the controller, and the transaction sends it again
  // while no answer comes.
  const Commands frames = Frames();
  EXPECT_FALSE(frames.empty());
  EXPECT_EQ(std::count(frames.begin(), frames.end(), "V"), static_cast<std::ptrdiff_t>(frames.size()))
      << ::testing::PrintToString(frames);
  EXPECT_GT(dyne.AutoUpdateErrorCount(), errorsBefore);
}

INSTANTIATE_TEST_SUITE_P(Steps, SilentControllerTest,
                         ::testing::Values(SilentAt{"LoadCellBandStep", gQEDRAAIIPAU1Torque, 12},
                                           SilentAt{"LoadCellOffsetAdjustment", gQEDRAAIIPAU1Torque, 15},
                                           SilentAt{"ScaleTare", gQEDRAAIILeftScale, 7},
                                           SilentAt{"ScaleAveraging", gQEDRAAIILeftScale, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// A calibration started on a dead controller: one that answers nothing, or one gone
// from under the port. Nobody is at the wizard; the calibration ends Aborted on its own
// within its time-out, whether its window had opened or not, and opens it at most once.
enum class Dead { Silent, PortGone };

struct DeadAtStart {
  const char* name;
  QEDRAAnalogInputIndeces input;
  Dead how;
};

class DeadControllerTest : public CalibrationFaultTest, public ::testing::WithParamInterface<DeadAtStart> {};

TEST_P(DeadControllerTest, TheCalibrationEndsAbortedWithinItsTimeOut) {
  const DeadAtStart& c = GetParam();
  ConnectAndClear();
  if (c.how == Dead::Silent) {
    Machine().Faults().lose_reply.rate = 1.0;
  } else {
    ctx.comm->MahaComm->SetPortOpen(false);
  }
  ASSERT_EQ(dyne.SpanAnalogInput(c.input), gQEDRAErrNoError);
  // The time-out counts from the controller's last answer.
  ASSERT_TRUE(platform.RunUntil(
      [&] { return TicksSince(platform.TickCount(), ctx.link.LastAnswerTicks) >= kCalibrationSilenceMs - 2000; }, 20000));
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIInProgess) << "not before its time-out";
  ASSERT_TRUE(RunUntilClosed(2000 + 5000)) << "still in step " << ctx.calibration.CalStep;
  ExpectEndedAborted(c.input);
  EXPECT_EQ(CountLogged("Calibration aborted: the controller has answered nothing for 15 s"), 1);
  EXPECT_NE(dyne.LastTestCompletionStatus(), gQEDRALTCSIInProgess);
  EXPECT_EQ(CountLogged("**** Starting Load Cell Calibration ****"), c.input == gQEDRAAIIPAU1Torque ? 1 : 0);
  if (c.how == Dead::PortGone) return;
  // The next calibration starts afresh and runs while the controller answers.
  Machine().Faults().lose_reply.rate = 0.0;
  platform.RunFor(3000);
  ASSERT_EQ(dyne.SpanAnalogInput(c.input), gQEDRAErrNoError);
  platform.RunFor(kCalibrationSilenceMs + 5000);
  EXPECT_EQ(ctx.calibration.ActiveCalibration, c.input == gQEDRAAIIPAU1Torque ? 1 : 2);
  EXPECT_TRUE(ctx.calibration.wizard.Screen().Open);
}

INSTANTIATE_TEST_SUITE_P(Starts, DeadControllerTest,
                         ::testing::Values(DeadAtStart{"LoadCellSilent", gQEDRAAIIPAU1Torque, Dead::Silent},
                                           DeadAtStart{"LoadCellPortGone", gQEDRAAIIPAU1Torque, Dead::PortGone},
                                           DeadAtStart{"ScalesSilent", gQEDRAAIILeftScale, Dead::Silent},
                                           DeadAtStart{"ScalesPortGone", gQEDRAAIIRightScale, Dead::PortGone}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalibrationFaultTest, ADisconnectWithTheControllerSilentEndsTheCalibration) {
  Start(gQEDRAAIIPAU1Torque);
  ASSERT_TRUE(RunUntilStep(9, 120000));
  op.Stop();
  Machine().Faults().lose_reply.rate = 1.0;
  platform.RunFor(2000);
  dyne.DisConnect();
  ExpectEndedAborted(gQEDRAAIIPAU1Torque);
  EXPECT_FALSE(dyne.Connected());
}

TEST_F(CalibrationFaultTest, ADisconnectEndsACalibrationWhoseCycleStandsStill) {
  Start(gQEDRAAIIPAU1Torque);
  ASSERT_TRUE(RunUntilStep(12, 120000));
  op.Stop();
  // A run-time error that ends a tick leaves the cycle standing until a member resumes
  // it: here one from a test procedure's tick, before the calibration's.
  ctx.cycle.TestTicks[gQEDRATIWarmup] = [](ProcessContext&) { throw RuntimeError(6, "Overflow"); };
  ctx.testControl.CurTest = gQEDRATIWarmup;
  platform.RunFor(3000);
  ASSERT_FALSE(ctx.comm->tmrUpdateReadings->Enabled());
  ASSERT_EQ(ctx.calibration.ActiveCalibration, 1);
  tap.log.Clear();
  dyne.DisConnect();
  ExpectEndedAborted(gQEDRAAIIPAU1Torque);
  EXPECT_EQ(Frames(), Commands{"F000=0"}) << "closed at once, then disconnected";
  EXPECT_FALSE(dyne.Connected());
}

// How the host or the operator ends a calibration whose device is gone from under the
// port: the port closes, as it does when the adapter is pulled, and every frame after
// that is refused.
enum class Ending { AbortButton, DisConnect, Release };

class GoneDeviceTest : public CalibrationFaultTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(GoneDeviceTest, TheCalibrationEndsAbortedWithoutTheLine) {
  Start(gQEDRAAIIPAU1Torque);
  ASSERT_TRUE(RunUntilStep(12, 120000));
  op.Stop();
  ctx.comm->MahaComm->SetPortOpen(false);
  platform.RunFor(3000);
  EXPECT_EQ(ctx.calibration.CalStep, 12) << "the step waits for the weights as before";
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIInProgess);

  switch (GetParam()) {
    case Ending::AbortButton:
      ASSERT_TRUE(cmdAbort_Click(ctx.calibration));
      ASSERT_TRUE(RunUntilClosed(10000)) << "the abort was never carried out";
      break;
    case Ending::DisConnect:
      dyne.DisConnect();
      break;
    case Ending::Release:
      object.reset();
      break;
  }
  ExpectEndedAborted(gQEDRAAIIPAU1Torque);
}

INSTANTIATE_TEST_SUITE_P(Endings, GoneDeviceTest,
                         ::testing::Values(Ending::AbortButton, Ending::DisConnect, Ending::Release),
                         [](const auto& info) {
                           switch (info.param) {
                             case Ending::AbortButton: return std::string("AbortButton");
                             case Ending::DisConnect: return std::string("DisConnect");
                             case Ending::Release: return std::string("Release");
                           }
                           return std::string();
                         });

// The host releases its object (or its connection to the bus drops, which releases
// it the same way) while the calibration waits for the operator.
struct ReleasedAt {
  const char* name;
  QEDRAAnalogInputIndeces input;
  std::int16_t step;  // -1: before the first tick has opened the window
  Commands frames;    // what the controller hears from then on
};

class ReleaseDuringCalibrationTest : public CalibrationFaultTest,
                                     public ::testing::WithParamInterface<ReleasedAt> {};

TEST_P(ReleaseDuringCalibrationTest, TheCalibrationsOwnEndingRunsBeforeTheDisconnection) {
  const ReleasedAt& c = GetParam();
  Start(c.input);
  if (c.step >= 0) {
    ASSERT_TRUE(RunUntilStep(c.step, 120000));
  }
  op.Stop();
  tap.log.Clear();
  object.reset();
  ExpectEndedAborted(c.input);
  EXPECT_EQ(Frames(), c.frames);
  EXPECT_FALSE(Logged(c.input == gQEDRAAIIPAU1Torque ? "**** Load Cell Calibration Completed ****"
                                                     : "**** Weight Scale Calibration Completed ****"));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ReleaseDuringCalibrationTest,
    ::testing::Values(ReleasedAt{"BeforeTheWindowOpens", gQEDRAAIIPAU1Torque, -1, {"F000=0"}},
                      ReleasedAt{"WaitingForContinue", gQEDRAAIIPAU1Torque, 2, {"V", "F000=0"}},
                      ReleasedAt{"AtABandStep", gQEDRAAIIPAU1Torque, 12, {"V", "F000=0"}},
                      // Step 18's "Auto Offset Adjust Normal" is still on its way.
                      ReleasedAt{"OnTheCompleteScreen", gQEDRAAIIPAU1Torque, 19, {"V", "V", "F000=0"}},
                      ReleasedAt{"DuringTheScaleAveraging", gQEDRAAIIRightScale, 8, {"V", "F000=0"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlex
