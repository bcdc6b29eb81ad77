/*
 * Maps a system parameter number to a controller variable, or to a bare result code where no
 * variable stands behind it. Both calls test the link first, so an unconnected caller gets the
 * no-link error even for a number out of range. Values read never pass through the return value,
 * which carries the error constant alone.
 */
#include "calibration/system_parameters.h"

#include "calibration/member_command.h"
#include "core/process_context.h"
#include "link/command_frames.h"
#include "link/variable_catalogue.h"
#include "core/member_trace.h"
#include "link/write_refusal.h"

namespace quorlex {

namespace {

// Both ends count as inside the range: 3 and 18 pass, 2 and 19 do not.
bool IsUnbacked(std::int32_t param) {
  return param >= gQEDRASPIFWDEquivalentWeight && param <= gQEDRASPIPAUGearRatio;
}

}  // namespace

QEDRAErrorConstants GetSystemParameter(ProcessContext& ctx, std::uint8_t WhichParam) {
  if (!ctx.Connected) return gQEDRAErrNoLinkToDevice;
  switch (WhichParam) {
    case gQEDRASPIRollDiameter:
      TraceMember(ctx, "GetSystemParameter-RollDiameter...");
      return RunMemberCommand(ctx, DyneCmd::GetVariable, ROLLDIAMETER, 0.0f);
    case gQEDRASPITWDEquivalentWeight:
      TraceMember(ctx, "GetSystemParameter-EquivalentWeight...");
      return RunMemberCommand(ctx, DyneCmd::GetVariable, BASEINERTIA, 0.0f);
    default:
      return IsUnbacked(WhichParam) ? gQEDRAErrNoError : gQEDRAErrInvalidParameter;
  }
}

QEDRAErrorConstants SetSystemParameter(ProcessContext& ctx, QEDRASysParamIndeces WhichParam, float NewValue) {
  if (!ctx.Connected) return gQEDRAErrNoLinkToDevice;
  if (WhichParam == gQEDRASPITWDEquivalentWeight) {
    TraceMember(ctx, "SetSystemParameter-EquivalentWeight...");
    // Tested ahead of RunMemberCommand, so a refused weight neither pauses the readings nor
    // reaches the wire.
    if (!DeviceTakesWrite(ctx, BASEINERTIA, NewValue)) return gQEDRAErrInvalidParameter;
    return RunMemberCommand(ctx, DyneCmd::WriteVariable, BASEINERTIA, NewValue);
  }
  return WhichParam == gQEDRASPIRollDiameter || IsUnbacked(WhichParam) ? gQEDRAErrNoError
                                                                        : gQEDRAErrInvalidParameter;
}

}  // namespace quorlex
