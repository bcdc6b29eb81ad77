#include "link/command_frames.h"
#include "link/transactions.h"
#include "link/variable_catalogue.h"
#include "server/cls_maha_interface.h"
#include "readings/dyne_readings_control.h"
#include "core/process_context.h"
#include "core/tick_count.h"

namespace quorlex {

bool clsMahaInterface::AutoUpdateEnabled() { return ctx_.AutoUpdateEnabled; }

void clsMahaInterface::AutoUpdateEnabled(bool bState) {
  // The timed procedures need the polls; they keep polling on until they end.
  const bool timedTest = ctx_.testControl.CurTest == gQEDRATIWarmup || ctx_.testControl.CurTest == gQEDRATIParasitics ||
                         ctx_.testControl.CurTest == gQEDRATICoastDown;
  const bool calibrating = ctx_.calibration.ActiveCalibration == 1 || ctx_.calibration.ActiveCalibration == 2;
  if (timedTest || calibrating) return;
  ctx_.AutoUpdateEnabled = bState;
}

float clsMahaInterface::TimeSinceLastUpdate() {
  // The difference is taken on the wrapping counter before it becomes a float: two
  // floats of ticks near 2^31 cannot hold a millisecond, and across the counter's sign
  // change their difference would be 49 days negative.
  return static_cast<float>(TicksSince(ctx_.platform.TickCount(), ctx_.cycle.LastUpdateTicks)) / 1000.0f;
}

std::int32_t clsMahaInterface::AutoUpdateErrorCount() {
  const LinkState& link = ctx_.link;
  return link.LineErrorCount + link.TimeoutErrorCount + link.ParseErrorCount + link.ChecksumErrorCount +
         link.DeviceErrorCount;
}

void clsMahaInterface::ResetAutoUpdateErrorCount() {
  LinkState& link = ctx_.link;
  link.LineErrorCount = 0;
  link.TimeoutErrorCount = 0;
  link.ParseErrorCount = 0;
  link.NakCount = 0;
  link.ChecksumErrorCount = 0;
  link.DeviceErrorCount = 0;
}

bool clsMahaInterface::Update() {
  if (!ctx_.Connected) return false;
  if (ctx_.AutoUpdateEnabled) return true;
  SuspendDyneReadings(ctx_);
  InterfaceMahaCommand(ctx_, DyneCmd::GetStatus, 0, 0.0f);
  InterfaceMahaCommand(ctx_, DyneCmd::GetTestValues, 0, 0.0f);
  for (std::uint8_t var : {ACCELERATION, DISTANCE, LEFTWEIGHT, RIGHTWEIGHT, BEARINGTEMP, FORCETEMP}) {
    InterfaceMahaCommand(ctx_, DyneCmd::GetVariable, var, 0.0f);
  }
  ResumeDyneReadings(ctx_);
  return true;
}

}  // namespace quorlex
