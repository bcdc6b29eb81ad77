/*
 * Holds the entry points that pick, start and end a calibration by setting the shared
 * CalibrationState. The work is done a tick at a time by the function stored under
 * ActiveCalibration, so installation has to come first. RequestCalibrationEnd only sets flags for
 * later ticks, while CloseCalibrationNow runs one tick itself.
 */
#include "calibration/calibration_procedures.h"

#include "calibration/calibration_procedure.h"
#include "calibration/load_cell_calibration.h"
#include "calibration/weight_scale_calibration.h"
#include "core/process_context.h"

namespace quorlex {

void InstallCalibrationProcedures(ProcessContext& ctx) {
  ctx.cycle.CalibrationTicks[1] = PerformLoadCellCalibration;
  ctx.cycle.CalibrationTicks[2] = PerformWeightScaleCalibration;
}

bool IsCalibratedInput(std::int32_t WhichInput) {
  return WhichInput == gQEDRAAIIPAU1Torque || WhichInput == gQEDRAAIILeftScale || WhichInput == gQEDRAAIIRightScale;
}

void StartCalibration(ProcessContext& ctx, std::int32_t WhichInput) {
  CalibrationState& cal = ctx.calibration;
  // The calibrations need the polls running.
  ctx.AutoUpdateEnabled = true;
  cal.CalAbort = false;
  cal.CalEndRequested = false;
  ctx.testControl.ProcCmdIssued = false;
  // Any input other than the torque channel selects 2, so check the input with IsCalibratedInput
  // before calling.
  cal.ActiveCalibration = WhichInput == gQEDRAAIIPAU1Torque ? 1 : 2;
  cal.LCWS_CS = gQEDRALTCSIInProgess;
  cal.CalStep = 0;
  cal.CalWizardShown = false;
  cal.wizard.Refresh();
}

void RequestCalibrationEnd(ProcessContext& ctx) {
  ctx.calibration.CalAbort = true;
  ctx.calibration.CalEndRequested = true;
}

void CloseCalibrationNow(ProcessContext& ctx) {
  CalibrationState& cal = ctx.calibration;
  const std::int32_t which = cal.ActiveCalibration;
  if (which != 1 && which != 2) return;
  RequestCalibrationEnd(ctx);
  // From the finishing step the abort rule moves the tick on to closing, window open
  // or not; closing issues no command.
  cal.CalStep = kCalFinishStep;
  // With the abort set, this single call goes from 900 to 901 and closes; an empty slot would
  // leave the calibration open.
  if (const ProcedureTick& tick = ctx.cycle.CalibrationTicks[which]) tick(ctx);
  ctx.testControl.ProcCmdIssued = false;
}

}  // namespace quorlex
