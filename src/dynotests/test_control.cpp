/*
 * Starts and stops tests by changing the shared TestControlState; no procedure is run from here. A
 * start clears what the previous run left behind, then names the new test at stage 0, where its
 * procedure begins. A stop has two halves: StopTestCommands raises the request and returns the
 * commands to send, and StopTestCommandsDone must follow with those that failed, so that they stay
 * owed.
 */
#include "dynotests/test_control.h"

#include <algorithm>
#include <iterator>

#include "core/process_context.h"
#include "dynotests/procedure_tick.h"
#include "link/command_frames.h"
#include "core/enumerations.h"
#include "support/runtime.h"

namespace quorlex {

namespace {

constexpr int kMotorOnBit = 15;
constexpr int kDeviceFaultBits[] = {13, 12, 8, 6, 7};

// The test, shutdown and calibration statuses use the same completion codes, so one check serves
// them all.
constexpr bool InProgress(std::int16_t completionStatus) { return completionStatus == gQEDRALTCSIInProgess; }

// A range check: it relies on the regulated tests having adjacent indices, and an index added
// between them would count as regulated too.
bool RegulatedTest(std::int16_t test) { return test >= gQEDRATIConstantTarget && test <= gQEDRATIVehSim; }

bool MotorOn(const ProcessContext& ctx) { return ctx.store.DyneStatusBits[kMotorOnBit]; }

// LTCS and CurTest are both checked because they can disagree: a warm-up whose rolls stay still
// sets LTCS to Aborted while CurTest still names it for the shutdown.
bool StartRefused(const ProcessContext& ctx) {
  const TestControlState& t = ctx.testControl;
  return InProgress(t.LTCS) || t.CurTest != gQEDRATINoTest || InProgress(t.PDTS_CS) ||
         InProgress(ctx.calibration.LCWS_CS) || MotorOn(ctx) || ctx.store.LiftEnable || DyneError(ctx);
}

}  // namespace

std::string TestName(std::int32_t TestIndex) {
  switch (TestIndex) {
    case gQEDRATINoTest: return "No Test";
    case gQEDRATIWarmup: return "Warm-Up";
    case gQEDRATIParasitics: return "Parasitics";
    case gQEDRATICoastDown: return "Coastdown";
    case gQEDRATIConstantTarget: return "Constant Target";
    case gQEDRATIASM: return "ASM";
    case gQEDRATIVehSim: return "Vehicle Simulation";
    default: return "Unknown Test[" + std::to_string(TestIndex) + "]'";
  }
}

bool DyneError(const ProcessContext& ctx) {
  for (int bit : kDeviceFaultBits) {
    if (ctx.store.DyneStatusBits[bit]) return true;
  }
  return false;
}

// The first failing check decides the code: without a link even a bad index gives 200, and a bad
// index gives 2 even while another test runs.
std::int32_t StartTest(ProcessContext& ctx, std::int32_t TestIndex) {
  if (!ctx.Connected) return gQEDRAErrNoLinkToDevice;
  // An index without a procedure would stay in progress for good and lock out every
  // later start.
  if (TestIndex < gQEDRATIWarmup || TestIndex > gQEDRATIVehSim) return gQEDRAErrInvalidParameter;
  if (StartRefused(ctx)) return gQEDRAErrCantStartTestNow;

  TestControlState& t = ctx.testControl;
  ctx.AutoUpdateEnabled = true;
  t.AbortReq = false;
  // A stop seen by the previous regulated test must not hide this one's stop.
  t.StopNoticed = false;
  t.FaultStop = false;
  t.RegulatedOffOwed = 0;
  t.StopCommandFailed = false;
  t.StopCommandsRunning = false;
  t.CheckedCommand = {};
  t.ProcCmdIssued = false;
  t.CurTest = TestIndex;
  t.StartedTestIndex = static_cast<std::int16_t>(TestIndex);
  t.LTCS = gQEDRALTCSIInProgess;
  t.TestStage = 0;
  // Equal to TestStage, so the first tick traces no stage change.
  t.LastLoggedStage = 0;
  return gQEDRAErrNoError;
}

std::string StartRefusalConditions(const ProcessContext& ctx) {
  const TestControlState& t = ctx.testControl;
  std::string bits;
  // Printed from index 0 up, so bit 0 is the leftmost character and the motor bit the sixteenth.
  for (bool bit : ctx.store.DyneStatusBits) bits += bit ? '1' : '0';
  const std::string crlf = "\r\n";
  return crlf + "     Status     : " + bits +                                       //
         crlf + "     CurrentTest: " + TestName(t.CurTest) +                        //
         crlf + "     LTCS       : " + std::to_string(t.LTCS) +                     //
         crlf + "     PDTS_CS    : " + std::to_string(t.PDTS_CS) +                  //
         crlf + "     LCWS_CS    : " + std::to_string(ctx.calibration.LCWS_CS) +    //
         crlf + "     Motor      : " + (MotorOn(ctx) ? "On" : "Off") +              //
         crlf + "     LiftTarget : " + (ctx.store.LiftEnable ? "Raise" : "Lower") +  //
         crlf + "     DyneError  : " + BoolText(DyneError(ctx));
}

std::vector<std::int32_t> StopTestCommands(ProcessContext& ctx) {
  TestControlState& t = ctx.testControl;
  std::vector<std::int32_t> commands(std::begin(kStopTestCommands), std::end(kStopTestCommands));
  if (t.CurTest == gQEDRATINoTest) {
    commands.push_back(DyneCmd::MotorOff);
    return commands;
  }
  t.AbortReq = true;
  if (RegulatedTest(t.StartedTestIndex)) {
    // Stays set until StopTestCommandsDone clears it, which it does even when no command failed.
    t.StopCommandsRunning = true;
    return commands;
  }
  return {};
}

void StopTestCommandsDone(ProcessContext& ctx, bool testRunning, const std::vector<std::int32_t>& failed) {
  TestControlState& t = ctx.testControl;
  t.StopCommandsRunning = false;
  if (failed.empty()) return;
  if (!testRunning) {
    OweShutdown(ctx);
    return;
  }
  // The test was running when the stop began, so no current test here means it ended while the
  // commands were being sent, and no procedure is left to repeat them.
  if (!RegulatedTest(t.StartedTestIndex) || t.CurTest == gQEDRATINoTest) return;
  t.StopCommandFailed = true;
  for (std::size_t i = 0; i < std::size(kStopTestCommands); ++i) {
    if (std::find(failed.begin(), failed.end(), kStopTestCommands[i]) != failed.end()) {
      // If only the second command failed, i is 1 and 0b010 is added; the first and third give
      // 0b101. Bits already owed are kept.
      t.RegulatedOffOwed = static_cast<std::uint8_t>(t.RegulatedOffOwed | (1u << i));
    }
  }
}

std::int16_t LastTestCompletionStatus(const ProcessContext& ctx) {
  // LTCS is not overwritten by a calibration, so the last test's result shows again afterwards.
  return ctx.calibration.ActiveCalibration != 0 ? ctx.calibration.LCWS_CS : ctx.testControl.LTCS;
}

}  // namespace quorlex
