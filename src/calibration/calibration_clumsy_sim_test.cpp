// The calibrations with a clumsy operator at the simulated dynamometer: a weight left
// on the load cell when the wizard asks for them off, and a bump that pushes the
// reading out of its band while a step waits for it. The procedures wait, take the
// prompt away or start their settling again, and the result is still right.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "calibration/calibration_sim_test_support.h"

namespace quorlex {
namespace {

using calibration_test::Commands;

constexpr double kNewtonsPerPound = 4.4482216152605;

class ClumsyOperatorTest : public calibration_test::CalibrationSimTest {
 protected:
  ClumsyOperatorTest() {
    // The load cell's value display turning red or blue, by the step that turned it.
    ctx.calibration.wizard.AddListener([this](const WizardScreen& s) {
      // A closed wizard's screen has no displays to look at.
      if (!s.Open) return;
      const std::string& colour = s.ValueColours[0];
      if (colour == shownColour) return;
      shownColour = colour;
      if (colour == kWizardRed || colour == kWizardBlue) coloursAt[ctx.calibration.CalStep].push_back(colour);
    });
  }

  std::int64_t NowMs() const { return platform.NowMicros() / 1000; }
  sim::OperatorModel& Hands() { return Machine().Operator(); }

  // After a completed load cell calibration, the server's torque reading of the
  // calibration device with its weights against the torque they truly make.
  void ExpectTheCellReadsTrue() {
    ASSERT_EQ(ctx.calibration.LCWS_CS, gQEDRALTCSICompleted);
    Hands().SetLeavesWeight(false);
    Hands().FitCalibrationDevice(true);
    Hands().HangCalibrationWeights(true);
    platform.RunFor(4000);
    const double truth = Hands().LoadCellForceN() / kNewtonsPerPound * ctx.store.TorqueHPConstant / 375;
    ASSERT_GT(truth, 100);
    EXPECT_NEAR(ctx.store.TorqueFtLb, truth, truth * 0.005);
  }

  std::string shownColour;
  std::map<std::int16_t, std::vector<std::string>> coloursAt;
};

TEST_F(ClumsyOperatorTest, AWeightLeftOnTheLoadCellKeepsTheRemoveStepWaiting) {
  Hands().SetLeavesWeight(true);
  Start(gQEDRAAIIPAU1Torque);
  ASSERT_TRUE(RunUntilStep(14, 120000));
  tap.log.Clear();
  platform.RunFor(20000);

  // One of the three weights still hangs: the reading stays above the band.
  const WizardScreen& s = ctx.calibration.wizard.Screen();
  EXPECT_EQ(ctx.calibration.CalStep, 14);
  EXPECT_EQ(s.Lines[0], "Remove the calibration");
  EXPECT_EQ(s.Lines[1], " weights from the");
  EXPECT_FALSE(s.ContinueVisible);
  EXPECT_EQ(s.ValueColours[0], kWizardRed);
  EXPECT_GT(ctx.store.TorqueFtLb, 25.0f);
  EXPECT_EQ(Frames(), Commands{}) << "no offset adjustment while a weight hangs";

  // The operator notices and takes the last one off.
  Hands().SetLeavesWeight(false);
  ASSERT_TRUE(RunUntilClosed(300000));
  // Offset adjustment on and off, the exact calibration, on again, normal, finishing.
  EXPECT_EQ(Frames(), (Commands{"T", "U", "N", "T", "V", "V"}));
  ExpectTheCellReadsTrue();
}

// A bump once the reading is in the band and the prompt shows: the prompt goes and the
// display turns red; when the bump is over the prompt is back, blue, and the press
// that follows moves on.
struct BumpedBandStep {
  const char* name;
  std::int16_t step;
  const char* screen;  // its first line
};

class ClumsyBandStepTest : public ClumsyOperatorTest, public ::testing::WithParamInterface<BumpedBandStep> {};

TEST_P(ClumsyBandStepTest, ABumpTakesThePromptAwayUntilTheReadingIsBackInTheBand) {
  const BumpedBandStep& c = GetParam();
  op.bumpAt = c.screen;
  Start(gQEDRAAIIPAU1Torque);
  ASSERT_TRUE(RunUntilClosed(300000));
  const std::string R = kWizardRed, B = kWizardBlue;
  EXPECT_EQ(coloursAt[c.step], (std::vector<std::string>{R, B, R, B}));
  EXPECT_TRUE(Logged("**** Load Cell Calibration Completed ****"));
  ExpectTheCellReadsTrue();
}

INSTANTIATE_TEST_SUITE_P(Steps, ClumsyBandStepTest,
                         ::testing::Values(BumpedBandStep{"CalibrationDevice", 9, "Connect calibration"},
                                           BumpedBandStep{"Weights", 12, "Place 3 calibration"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClumsyOperatorTest, ABumpDuringTheTareHoldsItUntilTheScaleHasSettledAgain) {
  Start(gQEDRAAIILeftScale);
  ASSERT_TRUE(RunUntilStep(7, 120000));
  // Well into the settling, and longer than the weights take to be polled again.
  platform.RunFor(6000);
  ASSERT_EQ(ctx.calibration.CalStep, 7);
  constexpr double kBumpSeconds = 4.0;
  Hands().Bump(kBumpSeconds);
  const std::int64_t bumpEndsMs = NowMs() + static_cast<std::int64_t>(kBumpSeconds * 1000);
  ASSERT_TRUE(RunUntilStep(8, 60000));
  EXPECT_GE(NowMs(), bumpEndsMs + 5000) << "the tare was accepted before the scale had settled again";

  ASSERT_TRUE(RunUntilClosed(300000));
  EXPECT_EQ(ctx.calibration.LCWS_CS, gQEDRALTCSICompleted);
  EXPECT_EQ(CountLogged("Left Offset: "), 1);
  const sim::Controller& m = Machine();
  const double tolerance = calibration_test::ScaleToleranceLb(1000, m.Config().scales.true_amp_left,
                                                              m.Config().noise.weight_lb);
  EXPECT_NEAR(m.Config().scales.LeftReading(calibration_test::kScaleNominalLb, m.Variables()[61]),
              calibration_test::kScaleNominalLb, tolerance)
      << "the bump got into the tare";
}

}  // namespace
}  // namespace quorlex
