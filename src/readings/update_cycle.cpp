#include "readings/update_cycle.h"

#include <string>

#include "link/command_frames.h"
#include "link/frm_comm.h"
#include "link/transactions.h"
#include "link/variable_catalogue.h"
#include "core/process_context.h"
#include "core/tick_count.h"
#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

constexpr int kReplyWaitMs = 5;
constexpr int kStepMs = 10;
constexpr int kIdleMs = 1000;
constexpr std::int32_t kRotationMs = 1000;
constexpr std::int32_t kCalibrationRotationMs = 500;
// A remainder of the rotation this short is not worth a timer of its own.
constexpr std::int32_t kMinPacingMs = 10;
constexpr float kFastPollMPH = 0.5f;
constexpr int kLiftsUpBit = 0;

bool InProgress(std::int16_t completionStatus) { return completionStatus == 1; }

std::int32_t PollVariable(ProcessContext& ctx, std::uint8_t var) {
  return IssueInternalCommand(ctx, DyneCmd::GetVariable, var, 0.0f);
}

std::int32_t PollTestValues(ProcessContext& ctx) { return IssueInternalCommand(ctx, DyneCmd::GetTestValues, 0, 0.0f); }

// A weight poll gives way to the test values while a test runs, except during the
// weight-scale calibration, which needs the weights.
std::int32_t PollWeight(ProcessContext& ctx, std::uint8_t var) {
  if (ctx.testControl.CurTest != 0 && ctx.calibration.ActiveCalibration != 2) return PollTestValues(ctx);
  return PollVariable(ctx, var);
}

std::int32_t SendSlowReading(ProcessContext& ctx, std::string& tag) {
  switch (ctx.cycle.PollSubStep) {
    case 0: tag = "2141"; return PollVariable(ctx, DISTANCE);
    case 1: tag = "2142"; return PollWeight(ctx, LEFTWEIGHT);
    case 2: tag = "2143"; return PollVariable(ctx, BEARINGTEMP);
    case 3: tag = "2144"; return PollWeight(ctx, RIGHTWEIGHT);
    case 4: tag = "2145"; return PollVariable(ctx, FORCETEMP);
    default: tag = "2146"; return PollVariable(ctx, MEASURING_DIRECTION);
  }
}

void SendPoll(ProcessContext& ctx, std::string& tag) {
  UpdateCycleState& c = ctx.cycle;
  // A counter outside the rotation sends nothing and restarts at 0; the rest stays,
  // so the next tick sends the first poll (or the first slow reading) of the rotation.
  if (c.PollStep < 0 || c.PollStep > 3) {
    tag = "2190";
    c.PollStep = 0;
    return;
  }
  if (c.PollStep == 3 && (c.PollSubStep < 0 || c.PollSubStep > 5)) {
    tag = "2148";
    c.PollSubStep = 0;
    return;
  }

  std::int32_t status = 0;
  switch (c.PollStep) {
    case 0:
      tag = "2110";
      c.CycleStartTicks = ctx.platform.TickCount();
      status = PollTestValues(ctx);
      break;
    case 1:
      tag = "2120";
      status = IssueInternalCommand(ctx, DyneCmd::GetStatus, 0, 0.0f);
      if (status == 0) c.LastUpdateTicks = ctx.platform.TickCount();
      break;
    case 2: {
      tag = "2130";
      const bool fastSpeed = ctx.testControl.CurTest == 2 || ctx.testControl.CurTest == 3 || ctx.calibration.ActiveCalibration == 1 ||
                             ctx.calibration.ActiveCalibration == 2;
      status = fastSpeed ? PollTestValues(ctx) : PollVariable(ctx, ACCELERATION);
      break;
    }
    default:
      tag = "2140";
      status = SendSlowReading(ctx, tag);
      break;
  }

  tag = "2200";
  if (c.PollStep < 3) {
    ++c.PollStep;
  } else {
    c.PollSubStep = c.PollSubStep >= 5 ? 0 : c.PollSubStep + 1;
    c.PollStep = 0;
  }
  if (status == 0) {
    c.UpdatePhase = 2;
    c.CommandInProgress = true;
  } else {
    // A poll the port refused (a device gone from under it) still gives the procedures
    // their tick, as with polling off, so that their stops, aborts and time-outs are
    // noticed on a dead line.
    c.UpdatePhase = 3;
  }
}

void RunProcedures(ProcessContext& ctx, std::string& tag) {
  UpdateCycleState& c = ctx.cycle;
  if (ctx.testControl.CurTest != 0) {
    tag = "2410";
    if (ctx.testControl.CurTest >= 1 && ctx.testControl.CurTest <= 6) {
      static constexpr const char* kTestTags[] = {"", "2411", "2412", "2413", "2414", "2414", "2414"};
      tag = kTestTags[ctx.testControl.CurTest];
      if (const ProcedureTick& tick = c.TestTicks[ctx.testControl.CurTest]) tick(ctx);
    }
  } else if (const ProcedureTick& idle = c.TestTicks[0]) {
    idle(ctx);
  }
  tag = "2430";
  // One command per pass: a second one would take the line from the first, whose reply
  // would then be taken for its own. A calibration's step waits for the next pass.
  if ((ctx.calibration.ActiveCalibration == 1 || ctx.calibration.ActiveCalibration == 2) &&
      !ctx.testControl.ProcCmdIssued) {
    tag = ctx.calibration.ActiveCalibration == 1 ? "2431" : "2432";
    if (const ProcedureTick& tick = c.CalibrationTicks[ctx.calibration.ActiveCalibration]) tick(ctx);
  }
  if (ctx.testControl.ProcCmdIssued) {
    tag = "2441";
    ctx.testControl.ProcCmdIssued = false;
    c.UpdatePhase = 2;
    c.CommandInProgress = true;
    c.ProcedureCommandInFlight = true;
  } else {
    tag = "2442";
    c.UpdatePhase = 1;
  }
}

void TraceSuspend(ProcessContext& ctx) {
  const UpdateCycleState& c = ctx.cycle;
  const Timer& timer = *ctx.comm->tmrUpdateReadings;
  ctx.log.WriteLog("UpdateDyneReadings-DRSR:" + BoolText(ctx.DyneReadingsSuspendRequest) +
                   " DIS:" + FormatNumber(c.PollStep, "00") + " DISS:" + FormatNumber(c.PollSubStep, "00") +
                   " CIP:" + BoolText(c.CommandInProgress) + " TmrInt:" + FormatNumber(timer.Interval(), "0000") +
                   " TmrEnb:" + BoolText(timer.Enabled()));
}

void Rearm(ProcessContext& ctx) {
  UpdateCycleState& c = ctx.cycle;
  Timer& timer = *ctx.comm->tmrUpdateReadings;
  if (c.CommandInProgress) {
    timer.SetInterval(kReplyWaitMs);
    timer.SetEnabled(true);
    return;
  }
  timer.SetInterval(kStepMs);
  if (ctx.DyneReadingsSuspendRequest) {
    // The procedures get their tick after the last exchange before the cycle stops;
    // with nothing in flight and nothing owed it stops here until it is resumed.
    if (c.UpdatePhase == 3) {
      timer.SetEnabled(true);
    } else {
      ctx.DyneReadingsBusy = false;
    }
    return;
  }
  if (!ctx.AutoUpdateEnabled) {
    if (!InProgress(ctx.testControl.LTCS) && !InProgress(ctx.calibration.LCWS_CS)) timer.SetInterval(kIdleMs);
  } else if (c.PollStep == 0) {
    const bool rollsTurning = !ctx.store.DyneStatusBits[kLiftsUpBit] && ctx.store.PrimarySpeedMPH >= kFastPollMPH;
    if (!rollsTurning) {
      c.LastCycleElapsed = TicksSince(ctx.platform.TickCount(), c.CycleStartTicks);
      const std::int32_t target = ctx.calibration.ActiveCalibration != 0 ? kCalibrationRotationMs : kRotationMs;
      // After the last poll's reply its procedure tick is still owed; the rest of the
      // period leaves room for that tick's step, or every rotation would take 10 ms
      // longer than its period.
      const std::int32_t owed = c.UpdatePhase == 3 ? kStepMs : 0;
      const std::int32_t remainder = target - c.LastCycleElapsed - owed;
      if (remainder > kMinPacingMs) timer.SetInterval(remainder);
    }
  }
  timer.SetEnabled(true);
}

}  // namespace

void UpdateDyneReadings(ProcessContext& ctx) {
  // Host calls that can wait are held until the tick has returned.
  const BusyDepth::Scope tick(ctx.busy);
  UpdateCycleState& c = ctx.cycle;
  std::string tag = "1000";
  try {
    // Not while a transaction of the cycle awaits its reply: the read would take the
    // line from it, and that reply would be lost.
    if (ctx.store.SlaveVersion == 0.0f && ctx.Connected && !c.CommandInProgress) {
      tag = "1200";
      if (ctx.log.RawCom) ctx.log.WriteLog("UpdateDyneReadings-GetVersion...");
      try {
        InterfaceMahaCommand(ctx, DyneCmd::GetVariable, VERSION, 0.0f);
      } catch (const RuntimeError&) {
        // Asked again on the next tick.
      }
    }
    tag = "1400";

    switch (c.UpdatePhase) {
      case 1:
        tag = "2100";
        if (!ctx.AutoUpdateEnabled) {
          c.UpdatePhase = 3;
        } else {
          SendPoll(ctx, tag);
        }
        break;
      case 2:
        tag = "2300";
        if (CheckMahaCmdSts(ctx)) {
          c.UpdatePhase = 3;
          c.CommandInProgress = false;
          if (c.ProcedureCommandInFlight) {
            ctx.testControl.ProcCmdStatus = ctx.link.CommandStatus;
            c.ProcedureCommandInFlight = false;
          }
        }
        break;
      case 3:
        tag = "2400";
        RunProcedures(ctx, tag);
        break;
      default:
        tag = "2450";
        c.UpdatePhase = 1;
        c.PollStep = 0;
        c.PollSubStep = 0;
        c.CommandInProgress = false;
        c.ProcedureCommandInFlight = false;
        break;
    }

    tag = "2600";
    if (ctx.DyneReadingsSuspendRequest && ctx.log.RawCom) TraceSuspend(ctx);

    tag = "3000";
    Rearm(ctx);
  } catch (const RuntimeError& e) {
    // The timer stays off: the cycle stands still until it is resumed.
    ctx.log.LogError(e.Number(), e.Description(), "modMain: UpdateDyneReadings (" + tag + ")", 0);
  }
}

}  // namespace quorlex
