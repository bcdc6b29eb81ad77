#include "server/variable_sequence.h"

#include "link/command_frames.h"
#include "link/transactions.h"
#include "core/error_text.h"
#include "link/write_refusal.h"

namespace quorlex {

QEDRAErrorConstants WriteVariablesInOrder(ProcessContext& ctx, std::span<const VariableWrite> writes) {
  // A value the controller cannot take is refused before the first write goes out, so
  // that the controller never holds half of a setting.
  for (const VariableWrite& w : writes) {
    if (!DeviceTakesWrite(ctx, w.VarNum, w.Value)) return gQEDRAErrInvalidParameter;
  }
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
