// The calibrations' edge cases: band limits, the tray band, SpanAnalogInput's inputs
// and refusals, an abort in step 12, an offset adjustment that never settles, and a
// disconnect during a calibration.
#include <gtest/gtest.h>

#include "calibration/calibration_procedure.h"
#include "calibration/calibration_sim_test_support.h"
#include "calibration/load_cell_calibration.h"
#include "calibration/weight_scale_calibration.h"
#include "calibration/wizard_screens.h"

namespace quorlex {
namespace {

using calibration_test::Commands;

// Ticks of a procedure on a bare context at a given step, its window open, with no
// command due.
class CalibrationTickTest : public object_test::ContextTest {
 protected:
  // Leaves the state as OpenCalibrationWizard would, then jumps to the step without running the
  // ones before it. ActiveCalibration is 1 for the load cell and 2 for the scales.
  void At(std::int16_t step, WizardForm form) {
    ctx.calibration.ActiveCalibration = form == WizardForm::frmLCCal ? 1 : 2;
    ctx.calibration.CalStep = step;
    ctx.calibration.CalWizardShown = true;
    ctx.calibration.wizard.Load(form);
    ClearInstructions(ctx.calibration.wizard);
  }
  const WizardScreen& Screen() const { return ctx.calibration.wizard.Screen(); }
};

// The band runs from 20 to 70 ft-lb with both ends in it, so 19.99 and 70.01 fall out by a
// hundredth. CalContinue is not pressed, which keeps the procedure in step 9.
TEST_F(CalibrationTickTest, TheDeviceBandOfStep9IncludesItsLimits) {
  struct Case {
    float torque;
    bool inBand;
  };
  At(9, WizardForm::frmLCCal);
  // One context serves all five readings, and they alternate in and out of the band, so each tick
  // after the first has to turn over the screen the one before it drew.
  for (const Case& c : {Case{20.0f, true}, Case{19.99f, false}, Case{70.0f, true}, Case{70.01f, false},
                        Case{50.0f, true}}) {
    SCOPED_TRACE(c.torque);
    ctx.store.TorqueFtLb = c.torque;
    PerformLoadCellCalibration(ctx);
    EXPECT_EQ(ctx.calibration.CalStep, 9);
    EXPECT_EQ(Screen().ContinueVisible, c.inBand);
    EXPECT_EQ(Screen().ValueColours[0], c.inBand ? kWizardBlue : kWizardRed);
    EXPECT_EQ(Screen().Lines[0], "Connect calibration");
    EXPECT_EQ(Screen().Lines[7], c.inBand ? "Select 'Continue' when" : "");
    EXPECT_EQ(Screen().Values[0], FormatNumber(c.torque, "#0.00") + " ft-lb");
  }
}

// The limit itself is enough: 50 lb brings Continue and the blue value, while 49.9 lb leaves it
// hidden and red.
TEST_F(CalibrationTickTest, TheTrayPromptNeedsFiftyPounds) {
  struct Case {
    float lb;
    bool prompt;
  };
  for (const Case& c : {Case{50.0f, true}, Case{49.9f, false}}) {
    SCOPED_TRACE(c.lb);
    // Set up anew for each case, with the work record emptied below, so that 49.9 lb does not
    // start from the prompt 50 lb brought up.
    At(6, WizardForm::frmWSCal);
    WeightScaleWorkRecord& r = ctx.calibration.weightScale;
    r = {};
    r.LeftScaleAvg = c.lb;  // a steady smoothed value
    ctx.store.LeftWeight = c.lb;
    PerformWeightScaleCalibration(ctx);
    EXPECT_FLOAT_EQ(r.LeftScaleAvg, c.lb);
    EXPECT_EQ(Screen().ContinueVisible, c.prompt);
    EXPECT_EQ(Screen().Lines[3], " left weight scale.");
    EXPECT_EQ(Screen().ValueColours[0], c.prompt ? kWizardBlue : kWizardRed);
    EXPECT_EQ(Screen().Values[0], FormatNumber(c.lb, "#0"));
  }
}

TEST_F(CalibrationTickTest, ACalibrateStepAsksForItsOwnContinueBeforeItAverages) {
  At(8, WizardForm::frmWSCal);
  WeightScaleWorkRecord& r = ctx.calibration.weightScale;
  r = {};
  r.LeftScaleAvg = 400.0f;
  ctx.store.LeftWeight = 400.0f;
  ctx.store.AmplificationScale2 = 1000.0f;
  // Stands for a press left over from before the step's own prompt; the first tick must clear it
  // and not start averaging on it.
  ctx.calibration.CalContinue = true;
  PerformWeightScaleCalibration(ctx);
  EXPECT_FALSE(ctx.calibration.CalContinue) << "its prompt asks for a new press";
  cmdContinue_Click(ctx.calibration);
  PerformWeightScaleCalibration(ctx);
  EXPECT_EQ(Screen().Lamps[2], kWizardRed);
  EXPECT_EQ(Screen().Lines[0], "Processing...");
  EXPECT_TRUE(ctx.calibration.weightScale.AveragingStarted);
  // The load falls from 400 to 300 lb with the averaging under way; within four ticks the lamp,
  // the Continue button and AveragingStarted must all be back to their idle state.
  ctx.store.LeftWeight = 300.0f;
  for (int i = 0; i < 4; ++i) PerformWeightScaleCalibration(ctx);
  EXPECT_EQ(Screen().Lamps[2], kWizardButtonFace) << "the averaging was interrupted";
  EXPECT_FALSE(Screen().ContinueVisible);
  EXPECT_FALSE(ctx.calibration.weightScale.AveragingStarted);
}

using CalibrationSimEdgeTest = calibration_test::CalibrationSimTest;

// ApplyCalAbort spreads this over two ticks: it moves step 12 to kCalFinishStep, where V is issued
// with the window still open, then one step further, where the window closes.
TEST_F(CalibrationSimEdgeTest, AnAbortInStep12FinishesOnTheNextTickAndClosesOnTheOneAfter) {
  Start(gQEDRAAIIPAU1Torque);
  ASSERT_TRUE(RunUntilStep(12, 120000));
  op.Stop();
  tap.log.Clear();
  ASSERT_TRUE(cmdAbort_Click(ctx.calibration));
  ASSERT_TRUE(RunUntilStep(kCalFinishStep, 2000));
  EXPECT_TRUE(ctx.calibration.wizard.Screen().Open);
  ASSERT_TRUE(RunUntilClosed(2000));
  EXPECT_EQ(Frames({"E088"}), Commands{"V"});
  EXPECT_EQ(ctx.calibration.LCWS_CS, gQEDRALTCSIAborted);
  EXPECT_FALSE(ctx.calibration.wizard.Screen().Open);
  EXPECT_TRUE(Logged("**** Load Cell Calibration Aborted ****"));
  EXPECT_FALSE(Logged("**** Load Cell Calibration Completed ****"));
}

TEST_F(CalibrationSimEdgeTest, SpanAnalogInputStartsOnlyTheCalibratedInputs) {
  ASSERT_EQ(dyne.SpanAnalogInput(gQEDRAAIIPAU1Torque), gQEDRAErrNoLinkToDevice);
  EXPECT_EQ(ctx.calibration.ActiveCalibration, 0);
  ConnectAndClear();
  struct Case {
    QEDRAAnalogInputIndeces input;
    std::int32_t result;
    std::int32_t active;
  };
  // The refused inputs come first because they expect no calibration active. The last case starts
  // the load cell while the scales' calibration is still active: the call is taken and
  // ActiveCalibration goes from 2 to 1.
  for (const Case& c : {Case{gQEDRAAIIFWDBaseDistance, 2, 0}, Case{gQEDRAAIIBearingTemp, 2, 0},
                        Case{static_cast<QEDRAAnalogInputIndeces>(9), 2, 0}, Case{gQEDRAAIIRightScale, 0, 2},
                        Case{gQEDRAAIIPAU1Torque, 0, 1}}) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(dyne.SpanAnalogInput(c.input), c.result);
    EXPECT_EQ(ctx.calibration.ActiveCalibration, c.active);
  }
  EXPECT_EQ(CountLogged("clsMahaInterface: SpanAnalogInput(Not Implemented)"), 3);
  EXPECT_EQ(CountLogged("clsMahaInterface: SpanAnalogInput - No Error"), 2);
  EXPECT_EQ(dyne.StartTest(gQEDRATIWarmup), gQEDRAErrCantStartTestNow) << "a calibration is in progress";
  dyne.DisConnect();
  EXPECT_EQ(ctx.calibration.ActiveCalibration, 0);
  EXPECT_EQ(ctx.calibration.LCWS_CS, gQEDRALTCSIAborted) << "a disconnect ends it aborted";
  EXPECT_FALSE(ctx.calibration.wizard.Screen().Open);
}

// The checks follow DisConnect with no time run in between, so the call itself has to bring the
// calibration from step 12 to a closed window and an Aborted result before it returns.
TEST_F(CalibrationSimEdgeTest, ADisconnectDuringTheCalibrationEndsItAborted) {
  Start(gQEDRAAIIPAU1Torque);
  ASSERT_TRUE(RunUntilStep(12, 120000));
  op.Stop();
  dyne.DisConnect();
  EXPECT_EQ(ctx.calibration.ActiveCalibration, 0);
  EXPECT_EQ(ctx.calibration.LCWS_CS, gQEDRALTCSIAborted);
  EXPECT_FALSE(ctx.calibration.wizard.Screen().Open);
  EXPECT_TRUE(Logged("**** Load Cell Calibration Aborted ****"));
}

// An offset adjustment far slower than the controller's: the reading never settles.
sim::SimConfig SluggishOffsetAdjustment() {
  sim::SimConfig config;
  // 100,000 s is nearly 28 hours, far beyond the 200 s the test waits, so the adjustment cannot
  // settle first.
  config.load_cell.fast_offset_seconds = 100000.0;
  return config;
}

class OffsetTimeoutTest : public CalibrationSimEdgeTest {
 protected:
  OffsetTimeoutTest() : CalibrationSimEdgeTest(SluggishOffsetAdjustment()) {}
};

TEST_F(OffsetTimeoutTest, AnOffsetAdjustmentThatNeverSettlesEndsTheCalibrationAborted) {
  Start(gQEDRAAIIPAU1Torque);
  ASSERT_TRUE(RunUntilStep(10, 120000));
  const std::int64_t startMs = platform.NowMicros() / 1000;
  tap.log.Clear();
  ASSERT_TRUE(RunUntilClosed(200000));
  const std::int64_t tookMs = platform.NowMicros() / 1000 - startMs;
  // The wait lasts 150 s from the entry to step 10; the 2 s above that leave room for the
  // finishing and closing ticks.
  EXPECT_GE(tookMs, 150000);
  EXPECT_LT(tookMs, 152000);
  // After the leftover T, U switches the offset adjustment off and V is CalFinishStep's return to
  // normal.
  EXPECT_EQ(Frames({"E088"}), (Commands{"T", "U", "V"})) << "step 9's T was still on its way";
  EXPECT_EQ(ctx.calibration.LCWS_CS, gQEDRALTCSIAborted);
  EXPECT_TRUE(Logged("**** Load Cell Calibration Aborted ****"));
}

}  // namespace
}  // namespace quorlex
