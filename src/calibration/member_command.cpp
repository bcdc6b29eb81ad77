/*
 * Holds the command's status in a local across the resumption, so the readings start again after a
 * failed command as well as a successful one.
 */
#include "calibration/member_command.h"

#include "link/transactions.h"
#include "readings/dyne_readings_control.h"
#include "core/error_text.h"

namespace quorlex {

QEDRAErrorConstants RunMemberCommand(ProcessContext& ctx, std::int32_t Command, std::uint8_t VarNum, float Value) {
  SuspendDyneReadings(ctx);
  const QEDRAErrorConstants result = StatusToError(InterfaceMahaCommand(ctx, Command, VarNum, Value));
  ResumeDyneReadings(ctx);
  return result;
}

}  // namespace quorlex
