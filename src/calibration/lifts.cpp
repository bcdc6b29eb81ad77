/*
 * Turns lift requests into device commands and reads the restraint flag from the stored status.
 * Both lift functions check the connection first and then share MoveLifts; raising puts a roll
 * speed check in between. Speed and flag are read under the readings lock.
 */
#include "calibration/lifts.h"

#include <string>

#include "calibration/member_command.h"
#include "core/process_context.h"
#include "link/command_frames.h"
#include "readings/readings_lock.h"
#include "core/error_text.h"
#include "core/member_trace.h"

namespace quorlex {

namespace {

constexpr float kMaxRaiseSpeedMPH = 0.5f;
constexpr int kRestraintBit = 11;

QEDRAErrorConstants MoveLifts(ProcessContext& ctx, const char* member, std::int32_t command, bool TWDLift) {
  // Stays the answer when TWDLift is false; nothing is sent then.
  QEDRAErrorConstants result = gQEDRAErrInvalidParameter;
  if (TWDLift) {
    TraceMember(ctx, std::string(member) + "...");
    result = RunMemberCommand(ctx, command, 0, 0.0f);
  }
  return result;
}

void TraceResult(ProcessContext& ctx, const char* member, QEDRAErrorConstants result) {
  TraceMember(ctx, std::string(member) + " - " + ErrorText(result));
}

}  // namespace

QEDRAErrorConstants RaiseLifts(ProcessContext& ctx, bool TWDLift, bool) {
  if (!ctx.Connected) return gQEDRAErrNoLinkToDevice;
  const float mph = ReadUnderReadingsLock(ctx, [](const DyneStore& s) { return s.PrimarySpeedMPH; });
  // The comparison is strict: 0.5 mph still raises, 0.6 does not.
  const QEDRAErrorConstants result =
      mph > kMaxRaiseSpeedMPH ? gQEDRAErrCantRaiseLiftNow : MoveLifts(ctx, "RaiseLifts", DyneCmd::RaiseLifts, TWDLift);
  // A speed refusal is traced too, whereas the return for a missing connection leaves no line.
  TraceResult(ctx, "RaiseLifts", result);
  return result;
}

QEDRAErrorConstants LowerLifts(ProcessContext& ctx, bool TWDLift, bool) {
  if (!ctx.Connected) return gQEDRAErrNoLinkToDevice;
  const QEDRAErrorConstants result = MoveLifts(ctx, "LowerLifts", DyneCmd::LowerLifts, TWDLift);
  TraceResult(ctx, "LowerLifts", result);
  return result;
}

bool RestraintIn(ProcessContext& ctx) {
  return ReadUnderReadingsLock(ctx, [](const DyneStore& s) { return s.DyneStatusBits[kRestraintBit]; });
}

}  // namespace quorlex
