// The load cell calibration against the simulated controller, with an operator who
// follows the wizard: the frames on the wire, the window at each step, the trace, and
// the torque reading the calibrated cell gives.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "calibration/calibration_sim_test_support.h"
#include "calibration/load_cell_calibration.h"

namespace quorlex {
namespace {

using calibration_test::Commands;

constexpr double kNewtonsPerPound = 4.4482216152605;

class LoadCellCalibrationSimTest : public calibration_test::CalibrationSimTest {
 protected:
  LoadCellCalibrationSimTest() {
    // Notes the window as each step is reached.
    ctx.cycle.CalibrationTicks[1] = [this](ProcessContext& c) {
      const std::int16_t before = c.calibration.CalStep;
      PerformLoadCellCalibration(c);
      if (c.calibration.CalStep != before) atStep[c.calibration.CalStep] = c.calibration.wizard.Screen();
    };
  }
  // The wrapped tick sees this test's members.
  ~LoadCellCalibrationSimTest() override { ctx.cycle.CalibrationTicks = {}; }

  // The torque the cell truly carries, in ft-lb at the roll surface.
  double TrueTorqueFtLb() {
    return Machine().Operator().LoadCellForceN() / kNewtonsPerPound * ctx.store.TorqueHPConstant / 375;
  }

  std::map<std::int16_t, WizardScreen> atStep;
};

TEST_F(LoadCellCalibrationSimTest, AnOperatorFollowingTheWizardCalibratesTheCell) {
  ConnectAndClear();
  ASSERT_EQ(dyne.SpanAnalogInput(gQEDRAAIIPAU1Torque), gQEDRAErrNoError);
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIInProgess);
  op.Start();
  ASSERT_TRUE(RunUntilClosed(300000));

  EXPECT_EQ(ctx.calibration.LCWS_CS, gQEDRALTCSICompleted);
  EXPECT_FALSE(ctx.calibration.wizard.Screen().Open);
  // A Get Variable of one of the calibration's own variables stays.
  const Commands frames = Frames({"E088", "E059", "E061"});
  // SpanAnalogInput's StopTest puts the dynamometer to rest first.
  EXPECT_EQ(frames, (Commands{"0", "B", "b", "K", "E088", "5", "F036=1600", "U", "L", "T", "U", "M", "T", "U", "N", "T", "V", "V"}));

  // Lamps and the first instruction line as each step is reached.
  struct StepView {
    std::int16_t step;
    std::array<std::string, 6> lamps;
    std::string line1;
  };
  const std::string R = kWizardRed, G = kWizardGreen, _ = kWizardButtonFace;
  const StepView views[] = {
      {2, {_, _, _, _, _, _}, "      *** CAUTION ***"},
      {5, {_, _, _, _, _, _}, "Clear dyne of vehicle and"},
      {6, {R, _, _, _, _, _}, "Processing..."},
      {9, {G, _, _, _, _, _}, "Processing..."},
      {10, {G, R, _, _, _, _}, "Processing..."},
      {12, {G, G, _, _, _, _}, "Processing..."},
      {13, {G, G, R, _, _, _}, "Processing..."},
      {15, {G, G, G, R, _, _}, "Processing..."},
      {16, {G, G, G, G, _, _}, "Processing..."},
      {17, {G, G, G, G, G, _}, "Processing..."},
      {18, {G, G, G, G, G, R}, "Processing..."},
      {19, {G, G, G, G, G, G}, "Calibration complete."},
  };
  for (const StepView& v : views) {
    SCOPED_TRACE("step " + std::to_string(v.step));
    ASSERT_TRUE(atStep.contains(v.step));
    EXPECT_EQ(atStep[v.step].Lamps, v.lamps);
    EXPECT_EQ(atStep[v.step].Lines[0], v.line1);
  }
  EXPECT_FALSE(atStep[19].AbortVisible);
  EXPECT_EQ(op.screens, (std::vector<std::string>{"      *** CAUTION ***", "Clear dyne of vehicle and",
                                                  "Connect calibration", "Place 3 calibration",
                                                  "Remove the calibration", "Place 3 calibration",
                                                  "Remove the calibration", "Calibration complete."}));
  EXPECT_TRUE(Logged("**** Starting Load Cell Calibration ****"));
  EXPECT_TRUE(Logged("**** Load Cell Calibration Completed ****"));
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSINotRun) << "the test status again once closed";
  EXPECT_TRUE(ctx.store.LiftEnable) << "the lifts stay up";

  // The calibrated cell reads the device and the weights within 0.5 %.
  sim::OperatorModel& hands = Machine().Operator();
  hands.FitCalibrationDevice(true);
  hands.HangCalibrationWeights(true);
  platform.RunFor(4000);
  const double truth = TrueTorqueFtLb();
  ASSERT_GT(truth, 100);
  EXPECT_NEAR(ctx.store.TorqueFtLb, truth, truth * 0.005);
}

}  // namespace
}  // namespace quorlex
