#include "dynotests/procedure_tick.h"

#include "core/process_context.h"
#include "dynotests/test_control.h"
#include "link/transactions.h"
#include "core/enumerations.h"

namespace quorlex {

bool IssueProcedureCommand(ProcessContext& ctx, std::int32_t Command, std::uint8_t VarNum, float Value) {
  ctx.testControl.ProcCmdIssued = true;
  if (IssueInternalCommand(ctx, Command, VarNum, Value) == 0) return true;
  // A send the port refused has no reply to wait for; waiting would stall the cycle.
  ctx.testControl.ProcCmdIssued = false;
  return false;
}

bool NoticeStop(ProcessContext& ctx, bool& aborted, std::int16_t firstShutdownStage) {
  TestControlState& t = ctx.testControl;
  if (t.AbortReq) {
    if (!aborted) {
      aborted = true;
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

}  // namespace quorlex
