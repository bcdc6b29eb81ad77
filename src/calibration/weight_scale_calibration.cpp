/*
 * Runs the calibration as a state machine on CalStep. Once the wizard is shown, each tick folds
 * the latest weights, less the tare, into smoothed averages before the current step runs, and the
 * steps judge the load by those averages. A step that has to wait returns with CalStep unchanged
 * and is entered again on the next tick, so flags and start ticks in the work record carry its
 * progress. Both sides share those flags and ticks, which is why they are reset between one side
 * and the next.
 */
#include "calibration/weight_scale_calibration.h"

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

// All loads and bands are in lb, and the bands are compared with the smoothed average, not the raw
// weight.
constexpr double kNominalLoadLb = 440.8;
constexpr double kTrayBandLb = 50.0;
constexpr double kTareBandLb = 10.0;
constexpr double kCalibrateBandLb = 100.0;  // either side of the nominal load
constexpr std::int32_t kTareStartDelayMs = 3000;
constexpr std::int32_t kSettleMs = 5000;
constexpr std::int32_t kAveragingMs = 5000;
constexpr std::int32_t kLiftSettleMs = 5000;

enum class Side { Left, Right };

// One side's figures. AMPLIFICATION_SCALE2 belongs to the left scale.
struct SideRefs {
  Side side;
  // The average and offset are references into the work record, so writes last beyond the tick.
  // Weight and amplification are copies, so Refs must be called afresh on each tick.
  float& avg;
  float& offset;
  float weight;
  float amplification;
  std::uint8_t ampVariable;
  // Index of the side's value field in the wizard, the same 0 and 1 that
  // PerformWeightScaleCalibration fills.
  int display;
  BandScreen trayScreen;
  const char* name;  // "left" / "right"
  const char* Name;  // "Left" / "Right"
};

SideRefs Refs(ProcessContext& ctx, Side side) {
  WeightScaleWorkRecord& r = ctx.calibration.weightScale;
  const DyneStore& s = ctx.store;
  if (side == Side::Left) {
    return {side, r.LeftScaleAvg, r.LeftScaleOffset, s.LeftWeight, s.AmplificationScale2, AMPLIFICATION_SCALE2, 0,
            ShowConnectLeftScale, "left", "Left"};
  }
  return {side, r.RightScaleAvg, r.RightScaleOffset, s.RightWeight, s.AmplificationScale1, AMPLIFICATION_SCALE1, 1,
          ShowConnectRightScale, "right", "Right"};
}

// Three parts old average to one part new net weight. From 0 with a steady 400 lb it gives 100,
// 175, 231.25, so a band is reached some ticks after the load is.
void Smooth(float& avg, float weight, float offset) {
  avg = static_cast<float>((3.0 * avg + (static_cast<double>(weight) - offset)) / 4);
}

void Next(CalibrationState& cal) { ++cal.CalStep; }

// Steps 6 and 10: the tray and devices on the scale.
void TrayStep(ProcessContext& ctx, Side side, int lamp) {
  CalibrationState& cal = ctx.calibration;
  WeightScaleWorkRecord& r = cal.weightScale;
  const SideRefs s = Refs(ctx, side);
  if (!BandStep(ctx, s.avg >= kTrayBandLb, s.trayScreen, s.display, r.OutOfBandShown, r.InBandShown)) return;
  cal.wizard.SetLamp(lamp, kWizardRed);
  ShowProcessing(cal.wizard);
  // Starts the delay that TareStep measures.
  r.StageStartTick = ctx.platform.TickCount();
  Next(cal);
}

// Steps 7 and 11: the tare follows the raw weight until the smoothed value has stayed
// near zero for more than 5 s.
void TareStep(ProcessContext& ctx, Side side, int lamp) {
  CalibrationState& cal = ctx.calibration;
  WeightScaleWorkRecord& r = cal.weightScale;
  const SideRefs s = Refs(ctx, side);
  r.NowTick = ctx.platform.TickCount();
  // The offset is held at zero here, so the tare starts from nothing once the delay is over.
  if (TicksSince(r.NowTick, r.StageStartTick) <= kTareStartDelayMs) {
    s.offset = 0.0f;
    return;
  }
  // Moves a fifth of the way to the raw weight per tick: with 60 lb on the scale the offset goes
  // 12, 21.6, 29.28 and on towards 60, which draws the net average to zero.
  s.offset = static_cast<float>((4.0 * s.offset + s.weight) / 5);
  // Any excursion beyond 10 lb, to either side, restarts the 5 s of stability.
  if (std::fabs(s.avg) > kTareBandLb) {
    r.StableSinceTick = ctx.platform.TickCount();
    return;
  }
  if (TicksSince(ctx.platform.TickCount(), r.StableSinceTick) <= kSettleMs) return;
  TraceCalibration(ctx, std::string(s.Name) + " Offset: " + FormatNumber(s.offset, "#0"));
  cal.wizard.SetLamp(lamp, kWizardGreen);
  r.OutOfBandShown = false;
  r.InBandShown = false;
  r.AveragingStarted = false;
  cal.CalContinue = false;
  Next(cal);
}

// Steps 8 and 12: five weights on the tray, averaged for 5 s after Continue; the new
// amplification scales the present one by nominal over measured.
void CalibrateStep(ProcessContext& ctx, Side side, int lamp) {
  CalibrationState& cal = ctx.calibration;
  WeightScaleWorkRecord& r = cal.weightScale;
  CalibrationWizard& w = cal.wizard;
  const SideRefs s = Refs(ctx, side);
  // Both limits are included: 340.8 to 540.8 lb, net of the tare found in the step before.
  const bool inBand = s.avg >= kNominalLoadLb - kCalibrateBandLb && s.avg <= kNominalLoadLb + kCalibrateBandLb;
  if (!inBand) {
    if (r.OutOfBandShown) return;
    ShowPlace5Weights(w, false);
    w.SetValueColour(s.display, kWizardRed);
    w.SetLamp(lamp, kWizardButtonFace);  // undoes the red of an interrupted averaging
    r.OutOfBandShown = true;
    r.InBandShown = false;
    r.AveragingStarted = false;
    return;
  }
  // AveragingStarted keeps this prompt from replacing the processing screen and wiping the
  // Continue that started the averaging.
  if (!r.InBandShown && !r.AveragingStarted) {
    ShowPlace5Weights(w, true);
    w.SetValueColour(s.display, kWizardBlue);
    r.InBandShown = true;
    r.OutOfBandShown = false;
    cal.CalContinue = false;
  }
  if (!cal.CalContinue) return;
  if (!r.AveragingStarted) {
    r.StageStartTick = ctx.platform.TickCount();
    w.SetLamp(lamp, kWizardRed);
    ShowProcessing(w);
    // Clearing both flags lets a load that leaves the band show the prompt again and stop the
    // averaging. Its return then clears CalContinue, so a new press is needed.
    r.OutOfBandShown = false;
    r.InBandShown = false;
    r.AveragingStarted = true;
  }
  if (TicksSince(ctx.platform.TickCount(), r.StageStartTick) <= kAveragingMs) return;
  // Inside the band the measured value is at least 340.8 lb, so the division is defined.
  const float amp = static_cast<float>(kNominalLoadLb / s.avg * s.amplification);
  TraceCalibration(ctx, std::string("New ") + s.name + " side amp scale: " + FormatNumber(amp, "#0"));
  if (IssueCalCommand(ctx, DyneCmd::WriteVariable, s.ampVariable, amp)) Next(cal);
}

// Advances CalStep itself, so steps 5 and 9 must not call Next as well.
void BeginSide(ProcessContext& ctx, const char* Name) {
  WeightScaleWorkRecord& r = ctx.calibration.weightScale;
  r.OutOfBandShown = false;
  r.InBandShown = false;
  TraceCalibration(ctx, std::string("**** Begin ") + Name + " Side Weight Scale Calibration ****");
  ctx.calibration.CalContinue = false;
  Next(ctx.calibration);
}

void PerformStep(ProcessContext& ctx) {
  CalibrationState& cal = ctx.calibration;
  WeightScaleWorkRecord& r = cal.weightScale;
  CalibrationWizard& w = cal.wizard;
  switch (cal.CalStep) {
    case 0:
      r.LeftScaleOffset = 0.0f;
      r.RightScaleOffset = 0.0f;
      // Throughout the steps, CalStep moves on only when IssueCalCommand returns true.
      if (IssueCalCommand(ctx, DyneCmd::GetVariable, AMPLIFICATION_SCALE1)) Next(cal);
      break;
    case 1:
      if (IssueCalCommand(ctx, DyneCmd::GetVariable, AMPLIFICATION_SCALE2)) Next(cal);
      break;
    case 2:
      TraceCalibration(ctx, "**** Starting Weight Scale Calibration ****\r\n            Current left  side amp scale: " +
                                FormatNumber(ctx.store.AmplificationScale2, "#0") +
                                "\r\n            Current right side amp scale: " +
                                FormatNumber(ctx.store.AmplificationScale1, "#0"));
      OpenCalibrationWizard(ctx, WizardForm::frmWSCal);
      w.SetNominalValue(FormatNumber(kNominalLoadLb, "#0") + "lbs");
      ShowLiftRaiseCaution(w);
      cal.CalContinue = false;
      Next(cal);
      break;
    case 3:
      if (!cal.CalContinue) break;
      w.SetLamp(1, kWizardRed);
      ShowProcessing(w);
      // The raise is sent only if the lifts are down; otherwise step 4 simply waits for them to be
      // up.
      if (!CalLiftsDown(ctx) || IssueCalCommand(ctx, DyneCmd::RaiseLifts)) Next(cal);
      break;
    case 4:
    case 17:
      // The settling time counts from the tick at which the lifts are seen in position, not from
      // the command.
      if (!(cal.CalStep == 4 ? CalLiftsUp(ctx) : CalLiftsDown(ctx))) break;
      r.StageStartTick = ctx.platform.TickCount();
      Next(cal);
      break;
    case 5:
      if (TicksSince(ctx.platform.TickCount(), r.StageStartTick) < kLiftSettleMs) break;
      r.LeftScaleOffset = 0.0f;
      w.SetLamp(1, kWizardGreen);
      BeginSide(ctx, "Left");
      break;
    case 6:
      TrayStep(ctx, Side::Left, 2);
      break;
    case 7:
      TareStep(ctx, Side::Left, 2);
      break;
    case 8:
      CalibrateStep(ctx, Side::Left, 3);
      break;
    case 9:
      w.SetLamp(3, kWizardGreen);
      // The left tare has served its purpose, and the right side's tray test needs the untared
      // weight.
      r.LeftScaleOffset = 0.0f;
      r.RightScaleOffset = 0.0f;
      BeginSide(ctx, "Right");
      break;
    case 10:
      TrayStep(ctx, Side::Right, 4);
      break;
    case 11:
      TareStep(ctx, Side::Right, 4);
      break;
    case 12:
      CalibrateStep(ctx, Side::Right, 5);
      break;
    case 13:
      w.SetLamp(5, kWizardGreen);
      r.RightScaleOffset = 0.0f;
      Next(cal);
      break;
    case 14:
      ShowRemoveWeightsAndDevices(w, true);
      cal.CalContinue = false;
      Next(cal);
      break;
    case 15:
      if (!cal.CalContinue) break;
      r.LeftScaleOffset = 0.0f;
      r.RightScaleOffset = 0.0f;
      ShowLiftLowerCaution(w);
      cal.CalContinue = false;
      Next(cal);
      break;
    case 16:
      if (!cal.CalContinue) break;
      w.SetLamp(6, kWizardRed);
      ShowProcessing(w);
      if (IssueCalCommand(ctx, DyneCmd::LowerLifts)) Next(cal);
      break;
    case 18:
      if (TicksSince(ctx.platform.TickCount(), r.StageStartTick) < kLiftSettleMs) break;
      w.SetLamp(6, kWizardGreen);
      // Issued only after the lifts have been down for 5 s and the operator has confirmed the
      // screen asking for the weights to be removed.
      if (!IssueCalCommand(ctx, DyneCmd::AutoOffsetAdjustNormal)) break;
      ShowCalibrationComplete(w);
      cal.CalContinue = false;
      Next(cal);
      break;
    case 19:
      if (cal.CalContinue && IssueCalCommand(ctx, DyneCmd::RaiseLifts)) cal.CalStep = kCalFinishStep;
      break;
    case kCalFinishStep:
      CalFinishStep(ctx);
      break;
    case kCalCloseStep:
      CalCloseStep(ctx, "**** Weight Scale Calibration Completed ****", "**** Weight Scale Calibration Aborted ****");
      break;
    default:
      break;
  }
}

}  // namespace

void PerformWeightScaleCalibration(ProcessContext& ctx) {
  CalibrationState& cal = ctx.calibration;
  WeightScaleWorkRecord& r = cal.weightScale;
  try {
    ctx.testControl.ProcCmdIssued = false;
    if (cal.CalWizardShown) {
      // Smoothing comes before PerformStep, so a step judges a value that includes this tick's
      // weight.
      Smooth(r.LeftScaleAvg, ctx.store.LeftWeight, r.LeftScaleOffset);
      Smooth(r.RightScaleAvg, ctx.store.RightWeight, r.RightScaleOffset);
      cal.wizard.SetValue(0, FormatNumber(r.LeftScaleAvg, "#0"));
      cal.wizard.SetValue(1, FormatNumber(r.RightScaleAvg, "#0"));
    }
    EndOnSilentController(ctx);
    ApplyCalAbort(ctx);
    PerformStep(ctx);
  } catch (const RuntimeError& e) {
    // The error ends this tick only. CalStep keeps the value it had when the error was thrown, and
    // the log entry names it.
    ctx.log.LogError(e.Number(), e.Description(),
                     "modCalibration: PerformWeightScaleCalibration (" + std::to_string(cal.CalStep) + ")", 0);
  }
}

}  // namespace quorlex
