#include "server/variable_sequence.h"

#include "link/command_frames.h"
#include "link/transactions.h"
#include "core/error_text.h"

namespace quorlex {

QEDRAErrorConstants WriteVariablesInOrder(ProcessContext& ctx, std::span<const VariableWrite> writes) {
  for (const VariableWrite& w : writes) {
    const QEDRAErrorConstants result = StatusToError(InterfaceMahaCommand(ctx, DyneCmd::WriteVariable, w.VarNum, w.Value));
    if (result != gQEDRAErrNoError) return result;
  }
  return gQEDRAErrNoError;
}

QEDRAErrorConstants ReadVariablesInOrder(ProcessContext& ctx, std::span<const std::uint8_t> variables) {
  for (std::uint8_t var : variables) {
    const QEDRAErrorConstants result = StatusToError(InterfaceMahaCommand(ctx, DyneCmd::GetVariable, var, 0.0f));
    if (result != gQEDRAErrNoError) return result;
  }
  return gQEDRAErrNoError;
}

}  // namespace quorlex
