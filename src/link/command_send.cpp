#include "link/command_send.h"

#include "core/process_context.h"
#include "link/command_frames.h"
#include "link/frm_comm.h"
#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

void TraceVersionChange(ProcessContext& ctx) {
  float version = ctx.store.SlaveVersion;
  float logged = ctx.link.LastLoggedVersion;
  if (version == logged) return;
  if (ctx.log.GetVar) {
    try {
      ctx.log.WriteLog("BuildCommSendBuffer-FV:" + FormatNumber(logged, "#0.00") + " ->" +
                       FormatNumber(version, "#0.00"));
    } catch (const RuntimeError&) {
      // The trace is optional; the frame is not.
    }
  }
  ctx.link.LastLoggedVersion = version;
}

std::string CurrentCommandText(const ProcessContext& ctx) {
  return DyneCmdText(ctx.link.CurrentCommand, ctx.variables.VariableSlots[0].VarNum);
}

}  // namespace

void BuildCommSendBuffer(ProcessContext& ctx) {
  TraceVersionChange(ctx);
  LinkState& link = ctx.link;
  const FrameOptions options{.ZeroFillVarNum = ctx.ZeroFillVarNum, .TorqueHPConstant = ctx.store.TorqueHPConstant};
  for (const RuntimeFailure& failure :
       BuildCommandFrame(link.CurrentCommand, ctx.variables, options, link.TxBuffer, link.TxCount)) {
    ctx.log.LogError(failure.Number, failure.Description, failure.Place, 0);
  }
}

void SendCommand(ProcessContext& ctx) {
  LinkState& link = ctx.link;
  BuildCommSendBuffer(ctx);
  ctx.comm->ResetCommBuffers(true, true);
  link.CommandStatus = ctx.comm->SCOMMPUT(link.TxBuffer, link.TxCount, true, "   " + CurrentCommandText(ctx));
}

std::int32_t SendHandshake(ProcessContext& ctx, std::uint8_t Code, const std::string& Label) {
  if (Code == NAK) {
    ctx.comm->ResetCommBuffers(true, false);
    const std::uint8_t nak[] = {NAK};
    return ctx.comm->SCOMMPUT(nak, 1, true, Label);
  }
  const std::uint8_t ack[] = {ACK};
  return ctx.comm->SCOMMPUT(ack, 1, false, Label);
}

}  // namespace quorlex
