#include "link/write_refusal.h"

#include <cmath>

#include "core/process_context.h"
#include "link/variable_catalogue.h"
#include "support/runtime.h"
#include "support/runtime_decimal.h"

namespace quorlex {

bool DeviceTakesWrite(ProcessContext& ctx, std::uint8_t VarNum, float Value) {
  const std::optional<std::string> refusal = WriteValueRefusal(VarNum, Value, ctx.store.TorqueHPConstant);
  if (!refusal) return true;
  ctx.log.WriteLog("Write Variable refused: " + GetMahaVarName(VarNum) + " value " +
                   (std::isfinite(Value) ? SingleText(Value) : NonFiniteText(Value)) + " " + *refusal +
                   ", nothing sent");
  return false;
}

}  // namespace quorlex
