/*
 * Sends device commands from a test's tick without blocking, and keeps enough state to send a
 * failed one again. An issue leaves its outcome in ProcCmdStatus and the command itself in
 * CheckedCommand, and the next tick must check both before it issues anything else, because a new
 * issue overwrites them. Stops, faults and a silent controller all end up as AbortReq, and acting
 * on one empties CheckedCommand so that the run's last command cannot come back during the
 * shutdown.
 */
#include "dynotests/procedure_tick.h"

#include "core/process_context.h"
#include "dynotests/test_control.h"
#include "link/command_frames.h"
#include "link/transactions.h"
#include "readings/readings_age.h"
#include "core/enumerations.h"

namespace quorlex {

namespace {
// ProcCmdStatus while the command's transaction is not through.
constexpr std::int32_t kStatusPending = -1;
}  // namespace

namespace {

bool Issue(ProcessContext& ctx, std::int32_t Command, std::uint8_t VarNum, float Value) {
  TestControlState& t = ctx.testControl;
  t.ProcCmdIssued = true;
  t.ProcCmdStatus = IssueInternalCommand(ctx, Command, VarNum, Value);
  // Zero here means only that the port took the frame. It is replaced by the pending value so that
  // it cannot be read as a finished, successful transaction.
  if (t.ProcCmdStatus == 0) {
    t.ProcCmdStatus = kStatusPending;
    return true;
  }
  // A send the port refused has no reply to wait for; waiting would stall the cycle.
  t.ProcCmdIssued = false;
  return false;
}

}  // namespace

bool IssueProcedureCommand(ProcessContext& ctx, std::int32_t Command, std::uint8_t VarNum, float Value) {
  const bool sent = Issue(ctx, Command, VarNum, Value);
  ctx.testControl.CheckedCommand = sent ? TestControlState::IssuedCommand{Command, VarNum, Value}
                                        : TestControlState::IssuedCommand{};
  return sent;
}

bool IssueUncheckedCommand(ProcessContext& ctx, std::int32_t Command, std::uint8_t VarNum, float Value) {
  // Emptied so that the next ReissueFailedCommand does not judge an older command by this one's
  // status.
  ctx.testControl.CheckedCommand = {};
  return Issue(ctx, Command, VarNum, Value);
}

// A pending status counts as a failure here too, so this may run only after the cycle has awaited
// the command.
bool ReissueFailedCommand(ProcessContext& ctx) {
  TestControlState& t = ctx.testControl;
  const TestControlState::IssuedCommand issued = t.CheckedCommand;
  if (issued.Command == 0) return false;
  if (t.ProcCmdStatus == 0) {
    t.CheckedCommand = {};
    return false;
  }
  // Kept for the log line, since issuing again overwrites ProcCmdStatus.
  const std::int32_t failure = t.ProcCmdStatus;
  if (IssueProcedureCommand(ctx, issued.Command, issued.VarNum, issued.Value)) {
    ctx.log.WriteLog("\"" + CmdName(issued.Command) + "\" failed (status " + std::to_string(failure) + "): sent again");
  } else {
    // The port did not take it: tried again on the next tick.
    t.CheckedCommand = issued;
  }
  return true;
}

bool EndOnStoppedReadings(ProcessContext& ctx) {
  if (!ReadingsStopped(ctx)) return false;
  EndTestOwingShutdown(ctx, "the controller has not answered for " + std::to_string(kReadingsStopMs / 1000) + " s");
  return true;
}

void EndTestOwingShutdown(ProcessContext& ctx, const std::string& why) {
  TestControlState& t = ctx.testControl;
  ctx.log.WriteLog(TestName(t.CurTest) + " ended Aborted: " + why +
                   "; its shutdown is sent as soon as the controller answers");
  t.AbortReq = true;
  t.LTCS = gQEDRALTCSIAborted;
  t.CurTest = gQEDRATINoTest;
  OweShutdown(ctx);
}

bool NoticeStop(ProcessContext& ctx, bool& aborted, std::int16_t firstShutdownStage) {
  TestControlState& t = ctx.testControl;
  if (t.AbortReq) {
    if (!aborted) {
      aborted = true;
      // What was on its way to the run (a motor or a regulator switched on) is not sent
      // again; the shutdown's own commands are.
      t.CheckedCommand = {};
      // A test already in its shutdown keeps its stage instead of starting the shutdown over.
      if (t.TestStage < firstShutdownStage) t.TestStage = firstShutdownStage;
    }
    return false;
  }
  const bool fault = DyneError(ctx);
  if (fault) t.AbortReq = true;
  return fault;
}

void TraceTest(ProcessContext& ctx, const std::string& line) {
  if (ctx.log.DynTst) ctx.log.WriteLog(line);
}

void BeginPutDyneToSleep(ProcessContext& ctx) {
  ctx.testControl.PDTS_Step = 0;
  ctx.testControl.PDTS_CS = gQEDRALTCSIInProgess;
}

void OweShutdown(ProcessContext& ctx) {
  TestControlState& t = ctx.testControl;
  BeginPutDyneToSleep(ctx);
  // Otherwise PutDyneToSleep would first send the run's failed command again, ahead of step 0.
  t.CheckedCommand = {};
  t.ShutdownOwed = true;
  t.OwedNoticeTicks = ctx.platform.TickCount();
}

}  // namespace quorlex
