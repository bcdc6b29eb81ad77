/*
 * Building blocks for the tick-driven calibration procedures: opening the wizard, judging a
 * reading against its band, ending early and closing. They share ctx.calibration, where CalStep
 * names the step to run. On an abort ApplyCalAbort moves CalStep to the finishing step, where
 * CalFinishStep returns the offset adjustment to normal, and on its next call to the closing one,
 * where CalCloseStep unloads the window and records the result.
 */
#include "calibration/calibration_procedure.h"

#include "calibration/calibration_procedures.h"
#include "calibration/wizard_screens.h"
#include "core/process_context.h"
#include "dynotests/procedure_tick.h"
#include "link/command_frames.h"
#include "link/frm_comm.h"
#include "core/enumerations.h"

namespace quorlex {

void TraceCalibration(ProcessContext& ctx, const std::string& line) {
  if (ctx.log.DynTst) ctx.log.WriteLog(line);
}

void OpenCalibrationWizard(ProcessContext& ctx, WizardForm form) {
  CalibrationState& cal = ctx.calibration;
  cal.wizard.Load(form);
  cal.CalWizardShown = true;
  ClearInstructions(cal.wizard);
}

// A silence of exactly the limit still passes. Once CalEndRequested is set the first check
// returns, so later ticks do not log the end again.
void EndOnSilentController(ProcessContext& ctx) {
  const CalibrationState& cal = ctx.calibration;
  if (cal.CalEndRequested || !ctx.AutoUpdateEnabled) return;
  if (TicksSince(ctx.platform.TickCount(), ctx.link.LastAnswerTicks) <= kCalibrationSilenceMs) return;
  ctx.log.WriteLog("Calibration aborted: the controller has answered nothing for " +
                   std::to_string(kCalibrationSilenceMs / 1000) + " s");
  RequestCalibrationEnd(ctx);
}

void ApplyCalAbort(ProcessContext& ctx) {
  CalibrationState& cal = ctx.calibration;
  if (!cal.CalWizardShown) {
    // Before the window opens only CalEndRequested counts: an older CalAbort is overwritten, and
    // the end skips the finishing step and its command.
    cal.CalAbort = cal.CalEndRequested;
    if (cal.CalAbort) cal.CalStep = kCalCloseStep;
    return;
  }
  if (!cal.CalAbort) return;
  // An abort in step 12 goes to the finishing step; from there on each call adds one, so the
  // ending is not started over.
  cal.CalStep = cal.CalStep >= kCalFinishStep ? static_cast<std::int16_t>(cal.CalStep + 1) : kCalFinishStep;
}

bool PortTakesFrames(ProcessContext& ctx) { return ctx.comm && ctx.comm->MahaComm && ctx.comm->MahaComm->PortOpen(); }

// Equal bits make both this and CalLiftsDown false, so "not up" does not mean "down".
bool CalLiftsUp(ProcessContext& ctx) { return ctx.store.DyneStatusBits[0] && !ctx.store.DyneStatusBits[1]; }

bool CalLiftsDown(ProcessContext& ctx) { return !ctx.store.DyneStatusBits[0] && ctx.store.DyneStatusBits[1]; }

bool IssueCalCommand(ProcessContext& ctx, std::int32_t Command, std::uint8_t VarNum, float Value) {
  return IssueUncheckedCommand(ctx, Command, VarNum, Value);
}

// Draws only when the reading changes sides. The caller keeps both flags, and they must start
// false for the first draw: in a band of 20 to 70, readings of 19.99, 20 and 21 draw red, blue and
// nothing.
bool BandStep(ProcessContext& ctx, bool inBand, BandScreen screen, int display, bool& OutOfBandShown,
              bool& InBandShown) {
  CalibrationWizard& w = ctx.calibration.wizard;
  if (!inBand) {
    if (!OutOfBandShown) {
      screen(w, false);
      w.SetValueColour(display, kWizardRed);
      OutOfBandShown = true;
      InBandShown = false;
    }
    return false;
  }
  if (!InBandShown) {
    screen(w, true);
    w.SetValueColour(display, kWizardBlue);
    OutOfBandShown = false;
    InBandShown = true;
  }
  return ctx.calibration.CalContinue;
}

void CalFinishStep(ProcessContext& ctx) {
  CalibrationState& cal = ctx.calibration;
  // With the port gone there is no controller to tell, and the calibration must still
  // end: an abort or a disconnect would otherwise wait for a line that never returns.
  if (!IssueCalCommand(ctx, DyneCmd::AutoOffsetAdjustNormal) && PortTakesFrames(ctx)) return;
  // An aborted calibration stays here for ApplyCalAbort to advance; moving it here too would carry
  // it past the closing step.
  if (!cal.CalAbort) cal.CalStep = kCalCloseStep;
}

void CalCloseStep(ProcessContext& ctx, const std::string& completedTrace, const std::string& abortedTrace) {
  CalibrationState& cal = ctx.calibration;
  // The wizard's watchers learn of the close and the result at once.
  CalibrationWizard::ChangeBatch batch(cal.wizard);
  cal.wizard.Unload();
  cal.CalWizardShown = false;
  if (cal.CalAbort) {
    TraceCalibration(ctx, abortedTrace);
    cal.LCWS_CS = gQEDRALTCSIAborted;
  } else {
    TraceCalibration(ctx, completedTrace);
    cal.LCWS_CS = gQEDRALTCSICompleted;
  }
  // Cleared after LCWS_CS is set, so the result is there once no calibration is active.
  cal.ActiveCalibration = 0;
  cal.wizard.Refresh();
}

}  // namespace quorlex
