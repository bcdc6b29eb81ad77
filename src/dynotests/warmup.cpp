/*
 * Runs the warm-up as a stage machine, one PerformStage call per tick: motor on, wait for the
 * rolls to turn, hold for the set time, shut down, report. The stage and start values live in
 * TestControlState between ticks. A normal end and a stop share the shutdown that begins at stage
 * 4, and WarmupAborted alone decides which result the final stage reports.
 */
#include "dynotests/warmup.h"

#include <cmath>
#include <string>

#include "core/process_context.h"
#include "core/tick_count.h"
#include "dynotests/procedure_tick.h"
#include "dynotests/put_dyne_to_sleep.h"
#include "link/command_frames.h"
#include "core/enumerations.h"
#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

constexpr double kShortestSeconds = 10.0;
constexpr double kLongestSeconds = 99999.0;
// Must match the case that calls BeginPutDyneToSleep; both the elapsed time and NoticeStop use it.
constexpr std::int16_t kFirstShutdownStage = 4;
// Has no case of its own, so it lands in the default branch that reports the result.
constexpr std::int16_t kFinalStage = 999;
constexpr float kTurningMPH = 0.5f;
// Rolls the motor has not turned this long after "Motor On" abort the warm-up.
constexpr std::int64_t kStillLimitMs = 240001;
// Rolls still coasting when the motor went on count as driven only once the motor has
// brought them this much above that speed.
constexpr float kDrivenAboveMPH = 0.5f;

// Rolls at 0.2 mph must reach 0.5; rolls coasting at 3.0 must reach 3.5, so that leftover motion
// is not taken for the motor's work.
float DrivenMPH(float speedAtMotorOn) {
  return speedAtMotorOn < kTurningMPH ? kTurningMPH : speedAtMotorOn + kDrivenAboveMPH;
}

void PerformStage(ProcessContext& ctx, std::string& label) {
  TestControlState& t = ctx.testControl;
  switch (t.TestStage) {
    case 0:
      label = "410";
      // StartTest does not clear this flag, so an earlier aborted warm-up would otherwise mark
      // this one.
      t.WarmupAborted = false;
      TraceTest(ctx, "**** Warm-Up Parameters ****\r\n           Warm-Up Time: " +
                         std::to_string(t.WarmupTestTimeSeconds) + " Seconds");
      t.TestStage = 1;
      break;
    case 1:
      label = "420";
      t.WarmupStartTicks = ctx.platform.TickCount();
      // Taken before "Motor On" goes out. If the command is not issued the stage stays 1, and the
      // next tick takes both start values afresh.
      t.WarmupStartMPH = ctx.store.PrimarySpeedMPH;
      if (IssueProcedureCommand(ctx, DyneCmd::MotorOn)) t.TestStage = 2;
      break;
    case 2:
      label = "430";
      if (ctx.store.PrimarySpeedMPH < DrivenMPH(t.WarmupStartMPH)) {
        t.WarmupCurrentTicks = ctx.platform.TickCount();
        if (TicksSince(t.WarmupCurrentTicks, t.WarmupStartTicks) >= kStillLimitMs) {
          // A motor that does not turn the rolls is no warm-up: it is shut down.
          t.LTCS = gQEDRALTCSIAborted;
          // The stage stays 2 for now; the request is acted on by the next tick.
          t.AbortReq = true;
        }
      } else {
        // The time counts from the rolls turning, not from "Motor On".
        t.WarmupStartTicks = ctx.platform.TickCount();
        t.TestStage = 3;
      }
      break;
    case 3:
      label = "440";
      t.WarmupCurrentTicks = ctx.platform.TickCount();
      if (TicksSince(t.WarmupCurrentTicks, t.WarmupStartTicks) > std::int64_t{t.WarmupTestTimeSeconds} * 1000) {
        t.TestStage = kFirstShutdownStage;
      }
      break;
    case 4:
      label = "450";
      // PDTS_CS reads Completed while no shutdown runs, so without this call stage 5 would take
      // the shutdown as already finished.
      BeginPutDyneToSleep(ctx);
      t.TestStage = 5;
      break;
    case 5:
      label = "460";
      if (t.PDTS_CS == gQEDRALTCSICompleted) {
        t.TestStage = kFinalStage;
      } else {
        PutDyneToSleep(ctx);
      }
      break;
    default:
      label = "470";
      if (t.WarmupAborted) {
        label = "472";
        TraceTest(ctx, "**** Warm-Up Aborted ****");
        t.LTCS = gQEDRALTCSIAborted;
      } else {
        label = "471";
        TraceTest(ctx, "**** Warm-Up Completed ****");
        t.LTCS = gQEDRALTCSICompleted;
      }
      // Hands the following ticks to the no-test slot, and lets StartTest accept a new test again.
      t.CurTest = gQEDRATINoTest;
      break;
  }
}

}  // namespace

std::int32_t SetWarmupTestParameters(ProcessContext& ctx, float NewWarmupTimeSeconds) {
  // Halves go to the even neighbour (the default rounding mode).
  const double seconds = std::nearbyint(static_cast<double>(NewWarmupTimeSeconds));
  // Written as a negation so that NaN is refused too. 9.5 rounds to 10 and passes, 9.4 rounds to 9
  // and fails, and 200000 is cut to 99999.
  if (!(seconds >= kShortestSeconds)) return gQEDRAErrInvalidParameter;
  ctx.testControl.WarmupTestTimeSeconds = static_cast<std::int32_t>(std::fmin(seconds, kLongestSeconds));
  return gQEDRAErrNoError;
}

void PerformWarmup(ProcessContext& ctx) {
  TestControlState& t = ctx.testControl;
  std::string label = "100";
  try {
    t.ProcCmdIssued = false;
    if (EndOnStoppedReadings(ctx)) return;
    label = t.AbortReq ? (t.WarmupAborted ? "300" : "310") : "200";
    const bool dyneError = NoticeStop(ctx, t.WarmupAborted, kFirstShutdownStage);

    label = "400";
    if (t.TestStage != t.LastLoggedStage) {
      TraceTest(ctx, "** Warm-Up-Stage:" + FormatNumber(t.LastLoggedStage, "000") + "->" +
                         FormatNumber(t.TestStage, "000") + "  AbortReq:" + BoolText(t.AbortReq) +
                         "  Aborted:" + BoolText(t.WarmupAborted) + "  DynError:" + BoolText(dyneError));
      t.LastLoggedStage = t.TestStage;
    }

    // A tick that sends a failed command again does no stage work, so the stage cannot move past
    // it.
    if (!ReissueFailedCommand(ctx)) PerformStage(ctx, label);
    TraceTest(ctx, "PerformWarmup_B-Case:" + std::to_string(t.TestStage) + "  bAbort:" + BoolText(t.WarmupAborted));
  } catch (const RuntimeError& e) {
    // The error does not end the test: CurTest is kept, so later ticks can still shut the machine
    // down. The label, which PerformStage updates by reference, records how far this tick got.
    t.AbortReq = true;
    ctx.log.LogError(e.Number(), e.Description(), "modMain: PerformWarmup (" + label + ")", 0);
  }
}

}  // namespace quorlex
