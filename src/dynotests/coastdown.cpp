/*
 * Runs the coastdown check as a stage machine, one stage for each call of PerformStage, which
 * PerformCoastdown hands to the shared CoastingTestTick. Stages 0 and 1 prepare the run, and
 * stages 2 to 20 handle one window: set the targets, wait for speed, coast under load, brake to
 * rest and store the result. They are repeated for the low window unless it is skipped. Stages 21
 * and 22 put the dyne to sleep, and any other stage ends the test. All progress lives in
 * ctx.testControl, where HighTick and LowTick serve in turn as hold timer, window crossings and
 * brake timer.
 */
#include "dynotests/coastdown.h"

#include <cmath>
#include <optional>

#include "core/process_context.h"
#include "core/tick_count.h"
#include "dynotests/coasting_test_tick.h"
#include "dynotests/coastdown_results_io.h"
#include "dynotests/crossing_tick.h"
#include "dynotests/mod_math.h"
#include "dynotests/parasitics.h"
#include "dynotests/procedure_tick.h"
#include "dynotests/put_dyne_to_sleep.h"
#include "link/command_frames.h"
#include "core/enumerations.h"
#include "support/runtime.h"

namespace quorlex {

namespace {

// PerformStage has no step that leads to 21; the number reaches CoastingTestTick through
// kCoastdown.
constexpr std::int16_t kFirstShutdownStage = 21;
constexpr std::int16_t kFinalStage = 999;
// With the 4000 ms hold: for a window top of 50 mph the rolls must stay at 52 or above for four
// seconds before the coast begins.
constexpr float kAboveWindowMPH = 2.0f;
constexpr std::int32_t kHoldMs = 4000;
// Starts the search for a crossing slightly early, at 50.05 mph for a limit of 50.
constexpr float kCrossingMargin = 0.05f;
constexpr float kPowerBandMPH = 0.75f;
constexpr std::int16_t kPowerAverageDepth = 15;
constexpr float kBrakeTorqueFtLb = 90.0f;
constexpr std::int32_t kBrakeDelayMs = 1000;
constexpr std::int32_t kBrakeMinimumMs = 4000;
constexpr float kRestMPH = 0.5f;
constexpr float kTickTimeMargin = 1.5f;
// Numbers of the variables exchanged with the dyne. 207 and 208 receive the window's top and
// bottom speed, and 227 is read back after the coast.
constexpr std::uint8_t kStopwatch1StartSpeed = 207;
constexpr std::uint8_t kStopwatch1StopSpeed = 208;
constexpr std::uint8_t kStopwatch1 = 227;
constexpr std::uint8_t kTorqueTarget = 201;
constexpr std::uint8_t kASMPwrTarget = 228;
constexpr std::uint8_t kASMGtrl = 229;
constexpr std::uint8_t kASMSpeed = 230;
constexpr CoastingTest kCoastdown{.Routine = "PerformCoastdown",
                                  .StageTrace = "** Coastdown-Stage:",
                                  .AbortReqLabel = "  AbortReq:",
                                  .AbortedLabel = "  Aborted:",
                                  .DyneErrorLabel = "  DynError:",
                                  .FirstShutdownStage = kFirstShutdownStage};
// The classic runtime's "Path/File access error".
constexpr long kPathFileAccessError = 75;

std::string WindowSpeeds(const TestControlState::CoastdownWindow& w) {
  return "HiSpeed: " + FormatNumber(w.TopSpeed, "00.0") + "  LoSpeed: " + FormatNumber(w.BottomSpeed, "00.0") +
         "  LoadHP: " + FormatNumber(w.TargetLoadHP, "00.0");
}

// Clears what an earlier run or a load from the settings left behind, so a window that is skipped
// or not reached has Run false. TickTime in particular must be 0, because LoadedCoast writes it
// only when both crossings were found.
void StartRun(ProcessContext& ctx) {
  TestControlState& t = ctx.testControl;
  CoastdownWork& c = t.Coastdown;
  c.Aborted = false;
  if (ctx.log.DynTst) {
    ctx.log.WriteLog("~B");
    ctx.log.WriteLog("**** Coastdown Parameters ****\r\n           Hi_Window: " + WindowSpeeds(t.CoastdownWindows[0]) +
                     "\r\n           Lo_Window: " + WindowSpeeds(t.CoastdownWindows[1]));
  }
  // Taken once, so both records start with the same date.
  const LocalDateTime now = ctx.platform.Now();
  for (CoastdownResult& r : c.Results) {
    r.Run = false;
    r.Date = now;
    r.CalcTime = r.ActualTime = r.StopwatchTime = 0.0f;
    r.TickTime = 0;
    r.ActualTopSpeed = r.ActualBottomSpeed = r.ActualHP = 0.0f;
  }
  c.Pass = 1;
}

// If the search yields 0, the tick still counts as not seen and LoadedCoast tries again on its
// next call.
void Crossing(ProcessContext& ctx, std::int32_t& tick, float target) {
  tick = CrossingTickFromStore(ctx, target);
  TraceTest(ctx, CrossingLine(ctx, ctx.testControl.Coastdown.Pass, target, tick));
}

// Stage 13: the timed coast under load, until 1 mph below the window.
void LoadedCoast(ProcessContext& ctx, const TestControlState::CoastdownWindow& w, CoastdownResult& r) {
  TestControlState& t = ctx.testControl;
  CoastdownWork& c = t.Coastdown;
  const float speed = ctx.store.PrimarySpeedMPH;
  // Each crossing is looked up until it has a tick; after that the non-zero value keeps it from
  // being overwritten as the rolls slow down further.
  if (speed < w.TopSpeed + kCrossingMargin && c.HighTick == 0) Crossing(ctx, c.HighTick, w.TopSpeed);
  if (speed < w.BottomSpeed + kCrossingMargin && c.LowTick == 0) Crossing(ctx, c.LowTick, w.BottomSpeed);
  // For a window from 50 to 30 mph the stage lasts until the speed is below 29, which leaves room
  // to find the lower crossing. Meanwhile power is averaged around 40 mph only.
  if (speed >= w.BottomSpeed - 1.0f) {
    if (speed >= w.MidSpeed - kPowerBandMPH && speed <= w.MidSpeed + kPowerBandMPH) c.Power->Value(ctx.store.PowerHP);
    return;
  }
  // 0 marks a crossing not yet seen; a tick past the sign change is negative.
  if (c.HighTick != 0 && c.LowTick != 0) r.TickTime = TicksSince(c.LowTick, c.HighTick);
  // A read that does not come through must not leave the last window's time behind.
  ctx.store.Stopwatch1 = 0.0f;
  // The outcome is judged in stage 14, from ProcCmdStatus.
  IssueUncheckedCommand(ctx, DyneCmd::GetVariable, kStopwatch1);
  t.TestStage = 14;
}

// Stage 20: the window's results, then the low window's pass or the end.
void StoreWindow(ProcessContext& ctx, const TestControlState::CoastdownWindow& w, CoastdownResult& r) {
  // Depends on stage 13 for TickTime and the stopwatch value, and on stage 14 for StopwatchRead.
  TestControlState& t = ctx.testControl;
  CoastdownWork& c = t.Coastdown;
  r.StopwatchTime = ctx.store.Stopwatch1;
  // Milliseconds to seconds: 12345 becomes 12.345. Without both crossings it is 0.
  const float tPC = static_cast<float>(r.TickTime / 1000.0);
  // When the read failed, the stopwatch value is ignored and the crossings alone give the time.
  r.ActualTime = c.StopwatchRead ? ChooseCoastTime(tPC, r.StopwatchTime, kTickTimeMargin) : tPC;
  if (!PlausibleCoastTime(r.ActualTime, tPC)) {
    ctx.log.WriteLog(std::string("Coastdown ") + (c.Pass == 1 ? "high" : "low") + " window " +
                     FormatNumber(w.TopSpeed, "00.0") + "-" + FormatNumber(w.BottomSpeed, "00.0") +
                     " mph has no plausible coast time (stopwatch " + FormatNumber(r.StopwatchTime, "0.00") + " s" +
                     (c.StopwatchRead ? "" : ", not read") + ", crossings " + FormatNumber(tPC, "0.00") +
                     " s): the run is aborted and nothing is stored");
    // Sends End down its aborted branch, which skips the write. A low window that fails therefore
    // also keeps the good high window of the same run out of the settings file.
    c.Aborted = true;
    c.Power.reset();
    t.TestStage = kFinalStage;
    return;
  }
  r.ActualTopSpeed = w.TopSpeed;
  r.ActualBottomSpeed = w.BottomSpeed;
  // Has to come before the reset of Power below.
  r.ActualHP = c.Power ? CSng(c.Power->Value()) : 0.0f;
  r.Run = true;
  r.Date = ctx.platform.Now();
  // Despite its name, CoastdownHP supplies the calculated coast time here, from the window, the
  // target load and the base inertia.
  r.CalcTime = CoastdownHP(w.TopSpeed, w.BottomSpeed, w.TargetLoadHP, ctx.store.BaseInertia);
  r.Time_Delta = r.ActualTime - r.CalcTime;
  r.Percent_Delta = PercentDelta(r.Time_Delta, r.CalcTime);
  c.Power.reset();
  // Pass goes from 1 to 2 after the high window and to 3 after the low one.
  c.Pass = static_cast<std::int16_t>(c.Pass + 1);
  // The second window restarts at stage 2, not 0, because StartRun would wipe the high window's
  // result. The skip value -55 is negative and so leads straight to the final stage, as does Pass
  // 3.
  t.TestStage = c.Pass == 2 && t.CoastdownWindows[1].TargetLoadHP >= 0.0f ? 2 : kFinalStage;
}

// The outcome is placed in LTCS before CurTest is cleared, so the test no longer counts as running
// only once its result is there.
void End(ProcessContext& ctx) {
  TestControlState& t = ctx.testControl;
  CoastdownWork& c = t.Coastdown;
  if (c.Aborted) {
    TraceTest(ctx, "**** Coastdown Aborted ****");
    t.LTCS = gQEDRALTCSIAborted;
  } else {
    // The entry shows the measured powers; the saved results do not keep them.
    TraceTest(ctx, CoastdownResultsEntry(ctx));
    for (CoastdownResult& r : c.Results) r.ActualHP = 0.0f;
    // Both records are written together, including a skipped low window with Run false.
    if (CoastdownResultsIO(ctx, true)) {
      t.LTCS = gQEDRALTCSICompleted;
    } else {
      // Results that are not stored would be gone at the next start: the host must not
      // take the run for a completed one.
      ctx.log.LogError(kPathFileAccessError, "The coastdown results could not be written to the settings file",
                       "modCoastdown: PerformCoastdown (999)", 0);
      t.LTCS = gQEDRALTCSIAborted;
    }
  }
  TraceTest(ctx, "~B");
  t.CurTest = gQEDRATINoTest;
}

// Stages 0 to 20 issue at most one procedure command per call. That keeps ProcCmdStatus tied to a
// single command, which stage 14 relies on.
void PerformStage(ProcessContext& ctx) {
  TestControlState& t = ctx.testControl;
  CoastdownWork& c = t.Coastdown;
  // Anything but Pass 2 selects the high window, including the value found in stage 0 before
  // StartRun has set it.
  const std::size_t index = c.Pass == 2 ? 1 : 0;
  const TestControlState::CoastdownWindow& w = t.CoastdownWindows[index];
  CoastdownResult& r = c.Results[index];
  const float speed = ctx.store.PrimarySpeedMPH;
  switch (t.TestStage) {
    case 0:
      StartRun(ctx);
      IssueProcedureCommand(ctx, DyneCmd::WriteVariable, kASMGtrl, 0.0f);
      t.TestStage = 1;
      break;
    case 1:
      IssueProcedureCommand(ctx, DyneCmd::BeltCompensationOff);
      t.TestStage = 2;
      break;
    case 2:
      TraceTest(ctx, c.Pass == 1 ? "**** Coastdown Hi Window Pass Starting ****"
                                 : "**** Coastdown Lo Window Pass Starting ****");
      IssueProcedureCommand(ctx, DyneCmd::RegulatorOff);
      t.TestStage = 3;
      break;
    case 3:
      IssueProcedureCommand(ctx, DyneCmd::MotorOn);
      t.TestStage = 4;
      break;
    case 4:
      IssueProcedureCommand(ctx, DyneCmd::WriteVariable, kASMPwrTarget, w.TargetLoadHP);
      t.TestStage = 5;
      break;
    case 5:
      IssueProcedureCommand(ctx, DyneCmd::WriteVariable, kASMSpeed, w.MidSpeed);
      t.TestStage = 6;
      break;
    case 6:
      // The stopwatch is switched off while its speeds are written and comes back on in stage 11,
      // after the hold.
      IssueProcedureCommand(ctx, DyneCmd::StopWatch1Off);
      t.TestStage = 7;
      break;
    case 7:
      IssueProcedureCommand(ctx, DyneCmd::WriteVariable, kStopwatch1StartSpeed, w.TopSpeed);
      t.TestStage = 8;
      break;
    case 8:
      IssueProcedureCommand(ctx, DyneCmd::WriteVariable, kStopwatch1StopSpeed, w.BottomSpeed);
      t.TestStage = 9;
      break;
    case 9:
      if (speed >= w.TopSpeed + kAboveWindowMPH) {
        // Marks the start of the hold; LowTick in stage 10 is the current time measured against
        // it.
        c.HighTick = ctx.platform.TickCount();
        t.TestStage = 10;
      }
      break;
    case 10:
      if (speed >= w.TopSpeed + kAboveWindowMPH) {
        c.LowTick = ctx.platform.TickCount();
        if (TicksSince(c.LowTick, c.HighTick) >= kHoldMs) t.TestStage = 11;
      } else {
        // One reading below the limit discards the time held so far, and stage 9 starts a new full
        // hold.
        t.TestStage = 9;
      }
      break;
    case 11:
      // Both ticks still contain the hold times. Left in place, they would pass for crossings
      // already seen, and the hold of about 4000 ms would be stored as the coast time.
      c.HighTick = 0;
      c.LowTick = 0;
      IssueProcedureCommand(ctx, DyneCmd::StopWatch1On);
      t.TestStage = 12;
      break;
    case 12:
      // A new average for each window, so no sample of the high window enters the low one's power.
      c.Power.emplace();
      c.Power->Reset(kPowerAverageDepth);
      IssueProcedureCommand(ctx, DyneCmd::ASMRegulatorOn);
      t.TestStage = 13;
      break;
    case 13:
      LoadedCoast(ctx, w, r);
      break;
    case 14:
      // Must be read before the next command is issued, while the status still belongs to the
      // stopwatch read of stage 13.
      c.StopwatchRead = t.ProcCmdStatus == 0;
      IssueProcedureCommand(ctx, DyneCmd::RegulatorOff);
      // The ticks can be reused as a brake timer from here on, since stage 13 has already turned
      // the crossings into TickTime.
      c.HighTick = ctx.platform.TickCount();
      t.TestStage = 15;
      break;
    case 15:
      IssueProcedureCommand(ctx, DyneCmd::WriteVariable, kTorqueTarget, kBrakeTorqueFtLb);
      t.TestStage = 16;
      break;
    case 16:
      c.LowTick = ctx.platform.TickCount();
      if (TicksSince(c.LowTick, c.HighTick) >= kBrakeDelayMs) t.TestStage = 17;
      break;
    case 17:
      IssueProcedureCommand(ctx, DyneCmd::TorqueRegulatorOn);
      t.TestStage = 18;
      // Restarted so that the minimum braking time counts from the regulator being switched on,
      // not from the delay before it.
      c.HighTick = ctx.platform.TickCount();
      break;
    case 18:
      c.LowTick = ctx.platform.TickCount();
      // Both conditions are needed: a speed below 0.5 mph does not end braking before 4 seconds,
      // and 4 seconds do not end it while the rolls still turn faster.
      if (TicksSince(c.LowTick, c.HighTick) >= kBrakeMinimumMs && speed < kRestMPH) {
        IssueProcedureCommand(ctx, DyneCmd::RegulatorOff);
        t.TestStage = 19;
      }
      break;
    case 19:
      // Braking overwrote this target with 90, so the constant target test's own value is put
      // back.
      IssueProcedureCommand(ctx, DyneCmd::WriteVariable, kTorqueTarget, t.ConstantTargetTestTorqueTarget);
      t.TestStage = 20;
      break;
    case 20:
      StoreWindow(ctx, w, r);
      break;
    case 21:
      BeginPutDyneToSleep(ctx);
      t.TestStage = 22;
      break;
    case 22:
      // Stage 22 repeats, calling PutDyneToSleep each time, until the sleep procedure reports
      // completion.
      if (t.PDTS_CS == gQEDRALTCSICompleted) {
        t.TestStage = kFinalStage;
      } else {
        PutDyneToSleep(ctx);
      }
      break;
    default:
      End(ctx);
      break;
  }
}

// The time used for the result comes first, with its two sources, stopwatch seconds and crossing
// milliseconds, in brackets.
std::string WindowEntry(const CoastdownResult& r, const TestControlState::CoastdownWindow& w,
                        const std::string& deltaIndent) {
  return "Actual_Time: " + FormatNumber(r.ActualTime, "#0.00") + " (" + FormatNumber(r.StopwatchTime, "#0.00") + "," +
         FormatNumber(r.TickTime, "00000") + ")" + "  Cal_Time: " + FormatNumber(r.CalcTime, "#0.00") +
         "  HP: " + FormatNumber(w.TargetLoadHP, "#0.00") + "  Actual_HP: " + FormatNumber(r.ActualHP, "#0.00") +
         "\r\n" + deltaIndent + "Time_Delta: " + FormatNumber(r.Time_Delta, "#0.00") +
         "  Percent_Delta: " + FormatNumber(r.Percent_Delta, "#0.00");
}

}  // namespace

std::int32_t SetCoastdownTestParameters(ProcessContext& ctx, float NewHiWinHiSpeed, float NewHiWinLoSpeed,
                                        float NewHiWinLoadHP, float NewLoWinHiSpeed, float NewLoWinLoSpeed,
                                        float NewLoWinLoadHP) {
  // Written as a condition to accept, so NaN is refused: each comparison with it is false. The low
  // window's speeds must be valid even when its load says to skip it.
  const bool accepted = NewHiWinHiSpeed <= 60.0f && NewLoWinHiSpeed <= 60.0f && NewHiWinLoSpeed >= 5.0f &&
                        NewLoWinLoSpeed >= 5.0f && NewHiWinLoadHP > 0.0f && NewHiWinLoadHP <= 100.0f &&
                        NewHiWinHiSpeed - NewHiWinLoSpeed >= 4.0f && NewLoWinHiSpeed - NewLoWinLoSpeed >= 4.0f &&
                        ((NewLoWinLoadHP > 0.0f && NewLoWinLoadHP <= 100.0f) || NewLoWinLoadHP == kSkipLowWindowHP);
  // Nothing has been stored at this point, so a refused call keeps both earlier windows.
  if (!accepted) return gQEDRAErrInvalidParameter;
  auto& windows = ctx.testControl.CoastdownWindows;
  // The second value is the mid speed, 40 for a window from 50 to 30. It is both the speed sent in
  // stage 5 and the centre of the power band.
  windows[0] = {NewHiWinHiSpeed, (NewHiWinHiSpeed + NewHiWinLoSpeed) / 2.0f, NewHiWinLoSpeed, NewHiWinLoadHP};
  windows[1] = {NewLoWinHiSpeed, (NewLoWinHiSpeed + NewLoWinLoSpeed) / 2.0f, NewLoWinLoSpeed, NewLoWinLoadHP};
  return gQEDRAErrNoError;
}

float PercentDelta(float timeDelta, float calcTime) {
  if (calcTime == 0.0f) return 0.0f;
  // A coast 0.5 s too short against 20 s calculated gives 2.5; the sign is dropped here and
  // remains in Time_Delta.
  return static_cast<float>(std::fabs(static_cast<double>(timeDelta) * 100.0 / calcTime));
}

// Aborted and Pass are passed along with the stage function, so the shared tick works with this
// test's own state.
void PerformCoastdown(ProcessContext& ctx) {
  CoastdownWork& c = ctx.testControl.Coastdown;
  CoastingTestTick(ctx, kCoastdown, c.Aborted, c.Pass, PerformStage);
}

// End has to call this before it zeroes ActualHP, or the entry would show no measured power.
std::string CoastdownResultsEntry(const ProcessContext& ctx) {
  const TestControlState& t = ctx.testControl;
  const auto& r = t.Coastdown.Results;
  return "**** Coastdown Results ****\r\n       Hi_Window: " +
         WindowEntry(r[0], t.CoastdownWindows[0], "                  ") + "\r\n       Lo_Window: " +
         WindowEntry(r[1], t.CoastdownWindows[1], "                   ");
}

}  // namespace quorlex
