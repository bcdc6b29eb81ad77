// The weight scale calibration against the simulated controller, with an operator who
// follows the wizard: the frames on the wire, the amplifications written, the trace,
// and an averaging that a clumsy operator interrupts.
#include <gtest/gtest.h>

#include <cmath>

#include "calibration/calibration_sim_test_support.h"
#include "sim/weight_scales.h"

namespace quorlex {
namespace {

using calibration_test::Commands;

using calibration_test::kScaleNominalLb;
using calibration_test::ScaleToleranceLb;
constexpr double kNominalLb = kScaleNominalLb;
constexpr double kFactoryAmplification = 1000;  // both sides, as the start trace shows

class WeightScaleCalibrationSimTest : public calibration_test::CalibrationSimTest {
 protected:
  WeightScaleCalibrationSimTest() {
    ctx.calibration.wizard.AddListener([this](const WizardScreen& s) {
      if (s.Open && s.Lamps[2] == kWizardRed) leftAveragingSeen = true;
      if (s.Open && leftAveragingSeen && s.Lamps[2] == kWizardButtonFace) leftAveragingUndone = true;
    });
  }

  void Calibrate(QEDRAAnalogInputIndeces input) {
    Start(input);
    EXPECT_EQ(ctx.calibration.ActiveCalibration, 2);
    ASSERT_TRUE(RunUntilClosed(300000));
  }
  // What each scale now reads for the nominal load.
  double LeftReads() {
    sim::Controller& m = Machine();
    return m.Config().scales.LeftReading(kNominalLb, m.Variables()[61]);
  }
  double RightReads() {
    sim::Controller& m = Machine();
    return m.Config().scales.RightReading(kNominalLb, m.Variables()[59]);
  }
  // The most the device allows each side to be off.
  double LeftTolerance() {
    const sim::SimConfig& c = Machine().Config();
    return ScaleToleranceLb(kFactoryAmplification, c.scales.true_amp_left, c.noise.weight_lb);
  }
  double RightTolerance() {
    const sim::SimConfig& c = Machine().Config();
    return ScaleToleranceLb(kFactoryAmplification, c.scales.true_amp_right, c.noise.weight_lb);
  }

  bool leftAveragingSeen = false;
  bool leftAveragingUndone = false;
};

TEST_F(WeightScaleCalibrationSimTest, AnOperatorFollowingTheWizardCalibratesBothScales) {
  const double leftBefore = LeftReads();
  const double rightBefore = RightReads();
  ASSERT_GT(std::fabs(leftBefore - kNominalLb), 5) << "the factory amplifications do not fit these scales";
  ASSERT_GT(std::fabs(rightBefore - kNominalLb), 5);
  Calibrate(gQEDRAAIILeftScale);

  EXPECT_EQ(ctx.calibration.LCWS_CS, gQEDRALTCSICompleted);
  EXPECT_NEAR(LeftReads(), kNominalLb, LeftTolerance());
  EXPECT_NEAR(RightReads(), kNominalLb, RightTolerance());
  const Commands frames = Frames({"E059", "E061"});
  ASSERT_EQ(frames.size(), 13u) << ::testing::PrintToString(frames);
  // StopTest's rest, the two amplifications read, the lifts up, the left scale's
  // variable 61 then the right's 59, the lifts down, offset adjustment normal, the
  // lifts up again and the finishing step's offset adjustment.
  EXPECT_EQ(Commands(frames.begin(), frames.begin() + 7), (Commands{"0", "B", "b", "K", "E059", "E061", "5"}));
  EXPECT_EQ(frames[7].substr(0, 5), "F061=");
  EXPECT_EQ(frames[8].substr(0, 5), "F059=");
  EXPECT_EQ(Commands(frames.begin() + 9, frames.end()), (Commands{"6", "V", "5", "V"}));
  EXPECT_TRUE(ctx.store.LiftEnable) << "raised again at the end";

  EXPECT_TRUE(Logged("**** Starting Weight Scale Calibration ****"));
  EXPECT_TRUE(Logged("            Current left  side amp scale: 1000"));
  EXPECT_TRUE(Logged("            Current right side amp scale: 1000"));
  EXPECT_TRUE(Logged("**** Begin Left Side Weight Scale Calibration ****"));
  EXPECT_TRUE(Logged("**** Begin Right Side Weight Scale Calibration ****"));
  EXPECT_EQ(CountLogged("Left Offset: "), 1);
  EXPECT_EQ(CountLogged("Right Offset: "), 1);
  EXPECT_TRUE(Logged("New left side amp scale: " + FormatNumber(Machine().Variables()[61], "#0")));
  EXPECT_TRUE(Logged("New right side amp scale: " + FormatNumber(Machine().Variables()[59], "#0")));
  EXPECT_TRUE(Logged("**** Weight Scale Calibration Completed ****"));
  EXPECT_FALSE(leftAveragingUndone);
}

TEST_F(WeightScaleCalibrationSimTest, WeightsKnockedOffDuringTheAveragingNeedANewContinue) {
  op.clumsy = true;
  Calibrate(gQEDRAAIIRightScale);

  EXPECT_EQ(ctx.calibration.LCWS_CS, gQEDRALTCSICompleted);
  EXPECT_TRUE(leftAveragingUndone) << "lamp 3 back to the button face when the weights left the band";
  EXPECT_NEAR(LeftReads(), kNominalLb, LeftTolerance()) << "the restarted averaging measured the weights again";
  EXPECT_NEAR(RightReads(), kNominalLb, RightTolerance());
  EXPECT_EQ(CountLogged("New left side amp scale: "), 1);
}

}  // namespace
}  // namespace quorlex
