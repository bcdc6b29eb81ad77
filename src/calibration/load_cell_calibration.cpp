/*
 * Runs the load cell calibration as a state machine that advances at most one step per tick and
 * never blocks. A tick refreshes the torque display, applies the silence and abort rules, then
 * runs the step in CalStep. Steps wait for the lifts, for a torque band with Continue pressed, or
 * for a settled offset, and send their command before moving on. If the port refuses a command,
 * CalStep stays and the next tick tries again. Step 19 leads to the finishing and closing steps
 * shared with the weight scales.
 */
#include "calibration/load_cell_calibration.h"

#include <cmath>
#include <string>

#include "calibration/calibration_procedure.h"
#include "calibration/wizard_screens.h"
#include "core/process_context.h"
#include "link/command_frames.h"
#include "link/variable_catalogue.h"
#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

constexpr float kStartingTorqueCalFactor = 1600.0f;
constexpr double kNewtonsPerPound = 4.4482197761535645;  // 4.44822 as a Single
constexpr double kWeightBand = 25.0;
constexpr double kDeviceBandLow = 20.0;
constexpr double kDeviceBandHigh = 70.0;
constexpr double kWeightsOffBand = 25.0;
constexpr double kAllOffBand = 75.0;
// Counts on both sides of zero, in ft-lb.
constexpr double kSettleBand = 0.05;
constexpr std::int32_t kOffsetTimeoutMs = 150000;
constexpr std::int32_t kSettleMs = 5000;
constexpr std::int32_t kLiftSettleMs = 5000;

// CAL_WEIGHT in tenths of a newton, as torque at the roll radius in ft-lb.
float NominalTorqueOf(ProcessContext& ctx) {
  const double raw = ctx.store.CalWeightRaw;
  // For example, a raw 13345 is 1334.5 N, or about 300 lb; a TorqueHPConstant of 375 would make
  // that about 300 ft-lb, and half the constant half the torque.
  return static_cast<float>(raw / 10 / kNewtonsPerPound * static_cast<double>(ctx.store.TorqueHPConstant) / 375);
}

bool InWeightBand(double t, float nominal) {
  // Both ends belong to the band: a nominal 300 accepts 275 to 325 ft-lb.
  return t >= static_cast<double>(nominal) - kWeightBand && t <= static_cast<double>(nominal) + kWeightBand;
}

// An offset adjustment step: true when its exit is due, after the reading has stayed
// settled for more than 5 s or, with the abort set, after two and a half minutes.
bool OffsetAdjusted(ProcessContext& ctx, double t) {
  CalibrationState& cal = ctx.calibration;
  LoadCellWorkRecord& r = cal.loadCell;
  r.NowTick = ctx.platform.TickCount();
  // The time limit is tested before the reading, so a torque that keeps drifting cannot hold the
  // step. Returning true lets the caller still send its closing command; the abort rule takes over
  // on the next tick.
  if (TicksSince(r.NowTick, r.StageStartTick) >= kOffsetTimeoutMs) {
    cal.CalAbort = true;
    return true;
  }
  if (std::fabs(t) <= kSettleBand) return TicksSince(ctx.platform.TickCount(), r.StableSinceTick) > kSettleMs;
  // Each reading outside the band restarts the 5 s, so only an unbroken settled stretch counts.
  r.StableSinceTick = ctx.platform.TickCount();
  return false;
}

void ClearBandShown(LoadCellWorkRecord& r) {
  r.OutOfBandShown = false;
  r.InBandShown = false;
}

// Relies on the steps being numbered without gaps; a step inserted in between means renumbering
// those after it.
void Next(CalibrationState& cal) { ++cal.CalStep; }

void PerformStep(ProcessContext& ctx) {
  CalibrationState& cal = ctx.calibration;
  LoadCellWorkRecord& r = cal.loadCell;
  CalibrationWizard& w = cal.wizard;
  // Taken once, so that all checks within a step judge the same reading.
  const double t = ctx.store.TorqueFtLb;
  const auto band = [&](bool inBand, BandScreen screen) {
    // Display 0 is the torque value that the tick also refreshes.
    return BandStep(ctx, inBand, screen, 0, r.OutOfBandShown, r.InBandShown);
  };
  switch (cal.CalStep) {
    case 0:
      // A port that refuses the read keeps the step; the window is opened once.
      if (!cal.CalWizardShown) {
        TraceCalibration(ctx, "**** Starting Load Cell Calibration ****");
        OpenCalibrationWizard(ctx, WizardForm::frmLCCal);
      }
      // The weight has to be requested here because step 1 computes the nominal torque from the
      // stored value.
      if (IssueCalCommand(ctx, DyneCmd::GetVariable, CAL_WEIGHT)) Next(cal);
      break;
    case 1:
      r.NominalTorque = NominalTorqueOf(ctx);
      w.SetNominalValue(FormatNumber(r.NominalTorque, "#0.0"));
      ShowLiftRaiseCaution(w);
      // Drops an earlier click, so that only a press made on this screen counts.
      cal.CalContinue = false;
      Next(cal);
      break;
    case 2:
      if (!cal.CalContinue) break;
      ShowProcessing(w);
      // Lifts that are not down get no raise command; step 3 simply waits until they are up. After
      // a refusal CalContinue is still set, so the retry needs no second press.
      if (!CalLiftsDown(ctx) || IssueCalCommand(ctx, DyneCmd::RaiseLifts)) Next(cal);
      break;
    case 3:
      if (!CalLiftsUp(ctx)) break;
      r.StageStartTick = ctx.platform.TickCount();
      Next(cal);
      break;
    case 4:
      // Gives the raised lifts 5 s of rest, counted from the tick that first saw them up.
      if (TicksSince(ctx.platform.TickCount(), r.StageStartTick) < kLiftSettleMs) break;
      ShowClearDyne(w);
      cal.CalContinue = false;
      Next(cal);
      break;
    case 5:
      if (!cal.CalContinue) break;
      w.SetLamp(1, kWizardRed);
      ShowProcessing(w);
      // The starting factor goes out before the zero point and amplification are calibrated in
      // steps 7 and 12.
      if (IssueCalCommand(ctx, DyneCmd::WriteVariable, TORQUE_CAL_FACTOR, kStartingTorqueCalFactor)) Next(cal);
      break;
    case 6:
      if (IssueCalCommand(ctx, DyneCmd::AutoOffsetAdjustOff)) Next(cal);
      break;
    case 7:
      if (IssueCalCommand(ctx, DyneCmd::CalibrateZeroPoint)) Next(cal);
      break;
    case 8:
    case 11:
    case 13:
      // These three steps prepare the band step that follows. Without the cleared flags its
      // screens would count as already shown, and an old press could end it at once.
      w.SetLamp(cal.CalStep == 8 ? 1 : cal.CalStep == 11 ? 2 : 3, kWizardGreen);
      ClearBandShown(r);
      cal.CalContinue = false;
      Next(cal);
      break;
    case 9:
      if (!band(t >= kDeviceBandLow && t <= kDeviceBandHigh, ShowConnectDevices)) break;
      w.SetLamp(2, kWizardRed);
      ShowProcessing(w);
      // Starts the two and a half minutes of the offset step; a refused command sets it again on
      // the retry.
      r.StageStartTick = ctx.platform.TickCount();
      if (IssueCalCommand(ctx, DyneCmd::AutoOffsetAdjustOn)) Next(cal);
      break;
    case 10:
      if (OffsetAdjusted(ctx, t) && IssueCalCommand(ctx, DyneCmd::AutoOffsetAdjustOff)) Next(cal);
      break;
    case 12:
      if (!band(InWeightBand(t, r.NominalTorque), ShowPlace3Weights)) break;
      w.SetLamp(3, kWizardRed);
      ShowProcessing(w);
      if (IssueCalCommand(ctx, DyneCmd::CalibrateAmplification)) Next(cal);
      break;
    case 14:
      // Has no lower limit, so a reading below zero also counts as weights removed.
      if (!band(t <= kWeightsOffBand, ShowRemoveWeights)) break;
      ShowProcessing(w);
      w.SetLamp(4, kWizardRed);
      r.StageStartTick = ctx.platform.TickCount();
      if (IssueCalCommand(ctx, DyneCmd::AutoOffsetAdjustOn)) Next(cal);
      break;
    case 15:
      if (!OffsetAdjusted(ctx, t)) break;
      w.SetLamp(4, kWizardGreen);
      if (!IssueCalCommand(ctx, DyneCmd::AutoOffsetAdjustOff)) break;
      // Steps 15 and 16 have no separate preparing step after them, so they reset the flags and
      // the press themselves.
      ClearBandShown(r);
      cal.CalContinue = false;
      Next(cal);
      break;
    case 16:
      // The weights go back on after the offset adjustment, and the reading must return to the
      // same band around the nominal torque.
      if (!band(InWeightBand(t, r.NominalTorque), ShowPlace3Weights)) break;
      ShowProcessing(w);
      w.SetLamp(5, kWizardRed);
      if (!IssueCalCommand(ctx, DyneCmd::StopZeroAmpCalibration)) break;
      w.SetLamp(5, kWizardGreen);
      ClearBandShown(r);
      cal.CalContinue = false;
      Next(cal);
      break;
    case 17:
      if (!band(t <= kAllOffBand, ShowRemoveWeightsAndDevices)) break;
      w.SetLamp(6, kWizardRed);
      ShowProcessing(w);
      r.StageStartTick = ctx.platform.TickCount();
      if (IssueCalCommand(ctx, DyneCmd::AutoOffsetAdjustOn)) Next(cal);
      break;
    case 18:
      // The order of the two conditions matters: the command must not go out before the adjustment
      // has ended.
      if (!OffsetAdjusted(ctx, t) || !IssueCalCommand(ctx, DyneCmd::AutoOffsetAdjustNormal)) break;
      w.SetLamp(6, kWizardGreen);
      ShowCalibrationComplete(w);
      cal.CalContinue = false;
      Next(cal);
      break;
    case 19:
      if (cal.CalContinue) cal.CalStep = kCalFinishStep;
      break;
    case kCalFinishStep:
      CalFinishStep(ctx);
      break;
    case kCalCloseStep:
      CalCloseStep(ctx, "**** Load Cell Calibration Completed ****", "**** Load Cell Calibration Aborted ****");
      break;
    // A step number outside the list does nothing, and the calibration then stays where it is
    // until an abort moves it.
    default:
      break;
  }
}

}  // namespace

void PerformLoadCellCalibration(ProcessContext& ctx) {
  CalibrationState& cal = ctx.calibration;
  try {
    ctx.testControl.ProcCmdIssued = false;
    if (cal.CalWizardShown) {
      cal.wizard.SetValue(0, FormatNumber(ctx.store.TorqueFtLb, "#0.00") + " ft-lb");
    }
    // Both rules run before the step, so an end requested since the last tick takes effect before
    // another command is sent.
    EndOnSilentController(ctx);
    ApplyCalAbort(ctx);
    PerformStep(ctx);
  } catch (const RuntimeError& e) {
    // The error is logged with the step it occurred in. CalStep is not reset, so the next tick
    // carries on from there.
    ctx.log.LogError(e.Number(), e.Description(),
                     "modCalibration: PerformLoadCellCalibration (" + std::to_string(cal.CalStep) + ")", 0);
  }
}

}  // namespace quorlex
