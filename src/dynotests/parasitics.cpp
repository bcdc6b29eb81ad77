/*
 * Runs the parasitic-loss test as a stage machine: the motor drives the rolls up, they hold speed,
 * then coast through the five windows from fastest to slowest while both the controller's
 * stopwatch and the speed readings time each one. PerformParasitics hands PerformStage to
 * CoastingTestTick, and TestStage with the ParasiticsWork record carries the run from tick to
 * tick. The machine is shut down before the results are computed. Aborted decides whether they are
 * computed at all and how the test is reported.
 */
#include "dynotests/parasitics.h"

#include <cmath>
#include <string>

#include "core/process_context.h"
#include "core/tick_count.h"
#include "dynotests/coasting_test_tick.h"
#include "dynotests/crossing_tick.h"
#include "dynotests/parasitics_results.h"
#include "dynotests/procedure_tick.h"
#include "dynotests/put_dyne_to_sleep.h"
#include "link/command_frames.h"
#include "core/enumerations.h"
#include "support/runtime.h"

namespace quorlex {

namespace {

// Must match the literal 15 in the stage switch, where the last window leads and the shutdown
// begins.
constexpr std::int16_t kFirstShutdownStage = 15;
constexpr std::int16_t kResultsStage = 17;
constexpr std::int16_t kFinalStage = 999;
// 2 mph above the fastest window's 30 mph, so 32: the coast needs that distance to switch the
// motor off and set the stopwatch up before the first crossing.
constexpr float kHoldMPH = ParasiticWindows[4].High + 2.0f;
constexpr std::int32_t kHoldMs = 4000;
constexpr float kCrossingMargin = 0.05f;
// How far a window's coast time may stray from its crossing ticks: the two timings of a
// healthy coast agree within a few tenths of a second.
constexpr float kPlausibleSpread = 0.25f;
// The larger of the two allowances applies: half a second up to 2 s of crossing time, a quarter of
// it beyond.
constexpr float kPlausibleSpreadSeconds = 0.5f;
constexpr std::uint8_t kStopwatch1StartSpeed = 207;
constexpr std::uint8_t kStopwatch1StopSpeed = 208;
constexpr std::uint8_t kStopwatch1 = 227;
constexpr CoastingTest kParasitics{.Routine = "PerformParasitics",
                                   .StageTrace = "** PerformParasitics-Stage:",
                                   .AbortReqLabel = "  AbtRq:",
                                   .AbortedLabel = "  Abtd:",
                                   .DyneErrorLabel = "  DynErr:",
                                   .FirstShutdownStage = kFirstShutdownStage};

std::string Speeds(const ParasiticWindow& w) {
  return FormatNumber(w.High, "00.0") + "," + FormatNumber(w.Centre, "00.0") + "," + FormatNumber(w.Low, "00.0");
}

// Clears what an earlier run left and gives the five windows equal weight in the fit. Pass starts
// at 4 because the coast meets the fastest window first, and counts down to 0.
void StartRun(ProcessContext& ctx) {
  ParasiticsWork& p = ctx.testControl.Parasitics;
  p.Aborted = false;
  p.StopwatchTime = {};
  p.StopwatchRead = {};
  p.TickTime = {};
  p.Centre = {};
  p.LossTorque = {};
  p.LossPower = {};
  p.Weight.fill(1.0);
  p.Pass = 4;
  if (ctx.log.DynTst) {
    ctx.log.WriteLog("~B");
    std::string line = "**** Parasitics Parameters ****\r\n          0:" + Speeds(ParasiticWindows[0]);
    for (int i = 1; i < 5; ++i) line += "  " + std::to_string(i) + ":" + Speeds(ParasiticWindows[i]);
    ctx.log.WriteLog(line);
  }
}

void Crossing(ProcessContext& ctx, std::int32_t& tick, float target) {
  ParasiticsWork& p = ctx.testControl.Parasitics;
  tick = CrossingTickFromStore(ctx, target);
  TraceTest(ctx, CrossingLine(ctx, p.Pass, target, tick));
}

// Does one stage and names the next in TestStage. A command stage issues a single command, so the
// order of the cases is the order of the frames.
void PerformStage(ProcessContext& ctx) {
  TestControlState& t = ctx.testControl;
  ParasiticsWork& p = t.Parasitics;
  const float speed = ctx.store.PrimarySpeedMPH;
  switch (t.TestStage) {
    case 0:
      StartRun(ctx);
      t.TestStage = 1;
      break;
    case 1:
      IssueProcedureCommand(ctx, DyneCmd::BeltCompensationOff);
      t.TestStage = 2;
      break;
    case 2:
      IssueProcedureCommand(ctx, DyneCmd::RegulatorOff);
      t.TestStage = 3;
      break;
    case 3:
      IssueProcedureCommand(ctx, DyneCmd::MotorOn);
      t.TestStage = 4;
      break;
    case 4:
      if (speed >= kHoldMPH) {
        // HighTick and LowTick are borrowed here to time the hold; stage 10 clears them before
        // they take crossings.
        p.HighTick = ctx.platform.TickCount();
        t.TestStage = 5;
      }
      break;
    case 5:
      if (speed >= kHoldMPH) {
        p.LowTick = ctx.platform.TickCount();
        if (TicksSince(p.LowTick, p.HighTick) >= kHoldMs) t.TestStage = 6;
      } else {
        // The hold must be unbroken: one reading under 32 mph goes back to stage 4, and the four
        // seconds start over.
        t.TestStage = 4;
      }
      break;
    case 6:
      IssueProcedureCommand(ctx, DyneCmd::MotorOff);
      t.TestStage = 7;
      break;
    case 7: {
      const ParasiticWindow& w = ParasiticWindows[p.Pass];
      TraceTest(ctx, "** Starting pass " + FormatNumber(p.Pass, "00") + "  High:" + FormatNumber(w.High, "00.0") +
                         "  Low:" + FormatNumber(w.Low, "00.0"));
      // The stopwatch is off while its start and stop speeds are written, and goes on in stage 10
      // once both are sent.
      IssueProcedureCommand(ctx, DyneCmd::StopWatch1Off);
      t.TestStage = 8;
      break;
    }
    case 8:
      IssueProcedureCommand(ctx, DyneCmd::WriteVariable, kStopwatch1StartSpeed, ParasiticWindows[p.Pass].High);
      t.TestStage = 9;
      break;
    case 9:
      IssueProcedureCommand(ctx, DyneCmd::WriteVariable, kStopwatch1StopSpeed, ParasiticWindows[p.Pass].Low);
      t.TestStage = 10;
      break;
    case 10:
      // Stages 11 and 12 record a crossing only while its tick is 0, so values from the hold or
      // the previous window would block the new ones.
      p.HighTick = 0;
      p.LowTick = 0;
      IssueProcedureCommand(ctx, DyneCmd::StopWatch1On);
      t.TestStage = 11;
      break;
    case 11: {
      const float high = ParasiticWindows[p.Pass].High;
      // A reading of 30.03 in the 30 mph window already records the crossing, but the stage waits
      // for 30.0 or less. The test for 0 keeps later readings from replacing the tick.
      if (speed < high + kCrossingMargin && p.HighTick == 0) Crossing(ctx, p.HighTick, high);
      if (speed <= high) t.TestStage = 12;
      break;
    }
    case 12: {
      const float low = ParasiticWindows[p.Pass].Low;
      if (speed < low + kCrossingMargin && p.LowTick == 0) Crossing(ctx, p.LowTick, low);
      if (speed < low) t.TestStage = 13;
      break;
    }
    case 13:
      // A read that does not come through must not leave the last window's time behind.
      ctx.store.Stopwatch1 = 0.0f;
      IssueUncheckedCommand(ctx, DyneCmd::GetVariable, kStopwatch1);
      t.TestStage = 14;
      break;
    case 14:
      // Kept beside the time so that the results can tell a failed read from a real 0 and fall
      // back on the crossing ticks.
      p.StopwatchRead[p.Pass] = t.ProcCmdStatus == 0;
      p.StopwatchTime[p.Pass] = ctx.store.Stopwatch1;
      // 0 marks a crossing not yet seen; a tick past the sign change is negative.
      if (p.HighTick != 0 && p.LowTick != 0) p.TickTime[p.Pass] = TicksSince(p.LowTick, p.HighTick);
      p.Pass = static_cast<std::int16_t>(p.Pass - 1);
      // After window 0 Pass is -1 and the shutdown follows. Otherwise the next window is set up
      // while the rolls still coast, with only 1 mph between one window's low and the next one's
      // high, such as 26 to 25.
      t.TestStage = p.Pass >= 0 ? 7 : 15;
      break;
    case 15:
      BeginPutDyneToSleep(ctx);
      t.TestStage = 16;
      break;
    case 16:
      // Completion is looked for before another step is sent, so it is noticed on the tick after
      // the last step.
      if (t.PDTS_CS == gQEDRALTCSICompleted) {
        t.TestStage = p.Aborted ? kFinalStage : kResultsStage;
      } else {
        PutDyneToSleep(ctx);
      }
      break;
    case kResultsStage:
      // A window without a usable time would bend the fit: nothing is stored.
      if (!ComputeParasiticsResults(ctx)) p.Aborted = true;
      t.TestStage = kFinalStage;
      break;
    default:
      if (p.Aborted) {
        TraceTest(ctx, "**** Parasitics Aborted ****");
        t.LTCS = gQEDRALTCSIAborted;
      } else {
        TraceTest(ctx, ParasiticsResultsEntry(ctx));
        t.LTCS = gQEDRALTCSICompleted;
      }
      TraceTest(ctx, "~B");
      t.CurTest = gQEDRATINoTest;
      break;
  }
}

}  // namespace

std::int32_t SetParasiticsTestParameters(ProcessContext& ctx, float NewTopSpeedMPH, float NewBottomSpeedMPH) {
  // Written as a negated acceptance so that a NaN speed, which fails every comparison, is refused
  // too.
  if (!(NewTopSpeedMPH >= 15.0f && NewTopSpeedMPH <= 60.0f && NewBottomSpeedMPH == 10.0f)) {
    return gQEDRAErrInvalidParameter;
  }
  ctx.testControl.ParasiticsTestTopSpeedMPH = NewTopSpeedMPH;
  ctx.testControl.ParasiticsTestBottomSpeedMPH = NewBottomSpeedMPH;
  return gQEDRAErrNoError;
}

// With a margin of 4, ticks of 9 s against a stopwatch of 0 give 9, while 14 s against 12.3 differ
// by only 1.7 and give the stopwatch's 12.3.
float ChooseCoastTime(float tickSeconds, float stopwatchSeconds, float margin) {
  return tickSeconds - stopwatchSeconds > margin && tickSeconds > 1.0f ? tickSeconds : stopwatchSeconds;
}

bool PlausibleCoastTime(float coastSeconds, float tickSeconds) {
  // The negated comparison also turns away NaN.
  if (!(coastSeconds > 0.0f) || !std::isfinite(coastSeconds)) return false;
  // Ticks of 1 s or less are no check, and the coast time stands alone. Ticks of 4 s allow 3 to 5
  // s; ticks of 1.5 s allow 1 to 2 s.
  return tickSeconds <= 1.0f ||
         std::fabs(coastSeconds - tickSeconds) <= std::fmax(kPlausibleSpreadSeconds, kPlausibleSpread * tickSeconds);
}

void PerformParasitics(ProcessContext& ctx) {
  TestControlState& t = ctx.testControl;
  ParasiticsWork& p = t.Parasitics;
  if (CoastingTestTick(ctx, kParasitics, p.Aborted, p.Pass, PerformStage)) return;
  // Results that cannot be computed would fail the same way on every later tick: the
  // run ends aborted, with the stored curve as it was.
  if (t.TestStage == kResultsStage) {
    p.Aborted = true;
    t.TestStage = kFinalStage;
  }
}

}  // namespace quorlex
