/*
 * Sets and reads back the controller's constant load, speed and power targets and its ASM
 * settings. An exchange checks the connection, suspends the update cycle, runs its variable reads
 * or writes in order and resumes the cycle whatever the outcome. The values in testControl change
 * only after success, and the plain getters return them without any exchange. Manual load and ramp
 * rates are answered as not implemented.
 */
#include <array>
#include <string>

#include "core/process_context.h"
#include "dynotests/asm_mode.h"
#include "dynotests/constant_target_mode.h"
#include "link/variable_catalogue.h"
#include "readings/readings_lock.h"
#include "server/cls_maha_interface.h"
#include "readings/dyne_readings_control.h"
#include "core/error_text.h"
#include "core/member_trace.h"
#include "server/variable_sequence.h"

namespace quorlex {

namespace {

DyneStore StoreCopy(ProcessContext& ctx) {
  // The lambda returns by value, so a whole copy leaves the call and the decoding that follows
  // needs no lock.
  return ReadUnderReadingsLock(ctx, [](const DyneStore& s) { return s; });
}

void TraceOutcome(ProcessContext& ctx, const std::string& member, QEDRAErrorConstants result,
                  const std::string& successText) {
  // The success text is appended as it is and so must bring its own separator, while an error gets
  // " - " put in front of its text.
  TraceMember(ctx, member + (result == gQEDRAErrNoError ? successText : " - " + ErrorText(result)));
}

// The shared path of the three target setters. The connection is checked first, so a target out of
// range on an unconnected object reports gQEDRAErrNoLinkToDevice. Both refusals return before the
// cycle is suspended, which keeps each suspend paired with a resume.
std::int32_t SetConstantTarget(ProcessContext& ctx, const std::string& member, ConstantTarget kind, float target) {
  if (!ctx.Connected) return gQEDRAErrNoLinkToDevice;
  if (!ConstantTargetAllowed(kind, target)) return gQEDRAErrInvalidParameter;
  TraceMember(ctx, member + "...");
  // The update cycle uses the same link, so it has to stand still while the writes go out one
  // after another.
  SuspendDyneReadings(ctx);
  const QEDRAErrorConstants result = WriteVariablesInOrder(ctx, ConstantTargetWrites(kind, target));
  ResumeDyneReadings(ctx);
  // Stored after the controller has taken the writes, so the getter keeps reporting the earlier
  // target when they fail.
  if (result == gQEDRAErrNoError) ConstantTargetField(ctx.testControl, kind) = target;
  TraceOutcome(ctx, member, result, ConstantTargetSuccessText(kind, target));
  return result;
}

// The reading counterpart of SetConstantTarget: it reads one variable into the store, then turns
// the stored reading into the target the getters return. On failure the old target stays.
std::int32_t GetConstantTarget(ProcessContext& ctx, const std::string& member, ConstantTarget kind) {
  if (!ctx.Connected) return gQEDRAErrNoLinkToDevice;
  TraceMember(ctx, member + "...");
  // A sequence of one, because ReadVariablesInOrder takes a list of variable numbers.
  const std::array<std::uint8_t, 1> read = {ConstantTargetReadBackVariable(kind)};
  SuspendDyneReadings(ctx);
  const QEDRAErrorConstants result = ReadVariablesInOrder(ctx, read);
  ResumeDyneReadings(ctx);
  if (result == gQEDRAErrNoError) ConstantTargetField(ctx.testControl, kind) = ConstantTargetReadBack(StoreCopy(ctx), kind);
  return result;
}

// Ramp rates and the manual mode are not supported by this dynamometer.
float NotImplemented(ProcessContext& ctx, const char* member) {
  LogNotImplemented(ctx, member);
  return 0.0f;
}

}  // namespace

// The four ASM loads and the mode are written together by SetASMTestParameters or
// GetASMTestParameters; reading them needs no connection.
float clsMahaInterface::ASM2525GTRLHP() { return ctx_.testControl.ASM2525GTRLHP; }
float clsMahaInterface::ASM2525TRLHP() { return ctx_.testControl.ASM2525TRLHP; }
float clsMahaInterface::ASM5015GTRLHP() { return ctx_.testControl.ASM5015GTRLHP; }
float clsMahaInterface::ASM5015TRLHP() { return ctx_.testControl.ASM5015TRLHP; }
std::uint8_t clsMahaInterface::ASMTestMode() { return ctx_.testControl.ASMTestMode; }

float clsMahaInterface::ConstantTargetTestManualRampRate() {
  return NotImplemented(ctx_, "ConstantTargetTestManualRampRate");
}
float clsMahaInterface::ConstantTargetTestManualTarget() { return NotImplemented(ctx_, "ConstantTargetTestManualTarget"); }
float clsMahaInterface::ConstantTargetTestPowerRampRate() {
  return NotImplemented(ctx_, "ConstantTargetTestPowerRampRate");
}
float clsMahaInterface::ConstantTargetTestSpeedRampRate() {
  return NotImplemented(ctx_, "ConstantTargetTestSpeedRampRate");
}
float clsMahaInterface::ConstantTargetTestTorqueRampRate() {
  return NotImplemented(ctx_, "ConstantTargetTestTorqueRampRate");
}

// The mode is kept as a byte, so it is cast back to the enumeration here;
// SetConstantTargetTestingMode admits known modes only before storing one.
QEDRACTTModeIndeces clsMahaInterface::ConstantTargetTestMode() {
  return static_cast<QEDRACTTModeIndeces>(ctx_.testControl.ConstantTargetTestMode);
}
float clsMahaInterface::ConstantTargetTestPowerTarget() { return ctx_.testControl.ConstantTargetTestPowerTarget; }
float clsMahaInterface::ConstantTargetTestSpeedTarget() { return ctx_.testControl.ConstantTargetTestSpeedTarget; }
float clsMahaInterface::ConstantTargetTestTorqueTarget() { return ctx_.testControl.ConstantTargetTestTorqueTarget; }

// Choosing a mode writes nothing to the controller and does not touch the targets, so the update
// cycle is left running.
std::int32_t clsMahaInterface::SetConstantTargetTestingMode(QEDRACTTModeIndeces NewTestingMode) {
  if (!ctx_.Connected) return gQEDRAErrNoLinkToDevice;
  if (!ConstantTargetTestingModeKnown(NewTestingMode)) return gQEDRAErrInvalidParameter;
  TraceMember(ctx_, "SetConstantTargetTestingMode...");
  ctx_.testControl.ConstantTargetTestMode = static_cast<std::uint8_t>(NewTestingMode);
  TraceMember(ctx_, "SetConstantTargetTestingMode - " + ConstantTargetTestingModeText(NewTestingMode));
  return gQEDRAErrNoError;
}

// The ramp rates are taken and ignored: the controller ramps by its own settings.
std::int32_t clsMahaInterface::SetConstantLoadTestParameters(float NewTargetFtLbs, float) {
  return SetConstantTarget(ctx_, "SetConstantLoadTestParameters", ConstantTarget::Load, NewTargetFtLbs);
}

std::int32_t clsMahaInterface::SetConstantSpeedTestParameters(float NewTargetMPH, float) {
  return SetConstantTarget(ctx_, "SetConstantSpeedTestParameters", ConstantTarget::Speed, NewTargetMPH);
}

std::int32_t clsMahaInterface::SetConstantPowerTestParameters(float NewTargetHP, float) {
  return SetConstantTarget(ctx_, "SetConstantPowerTestParameters", ConstantTarget::Power, NewTargetHP);
}

// Both arguments are ignored, and the answer is the same with or without a connection.
std::int32_t clsMahaInterface::SetManualLoadTestParameters(float, float) {
  LogNotImplemented(ctx_, "SetManualLoadTestParameters");
  return gQEDRAErrUnknownCommand;
}

std::int32_t clsMahaInterface::GetConstantLoadTestParameters() {
  return GetConstantTarget(ctx_, "GetConstantLoadTestParameters", ConstantTarget::Load);
}

std::int32_t clsMahaInterface::GetConstantSpeedTestParameters() {
  return GetConstantTarget(ctx_, "GetConstantSpeedTestParameters", ConstantTarget::Speed);
}

std::int32_t clsMahaInterface::GetConstantPowerTestParameters() {
  return GetConstantTarget(ctx_, "GetConstantPowerTestParameters", ConstantTarget::Power);
}

std::int32_t clsMahaInterface::GetManualLoadTestParameters() {
  LogNotImplemented(ctx_, "GetManualLoadTestParameters");
  return gQEDRAErrUnknownCommand;
}

// Follows the order of SetConstantTarget, with SelectASMTarget as the check: an empty result means
// the parameters give no valid target, and the call ends before anything is traced or sent.
std::int32_t clsMahaInterface::SetASMTestParameters(QEDRAASMTestModeIndeces ASMTestMode, float ASM5015TRLHP,
                                                    float ASM5015GTRLHP, float ASM2525TRLHP, float ASM2525GTRLHP) {
  const std::string member = "SetASMTestParameters";
  if (!ctx_.Connected) return gQEDRAErrNoLinkToDevice;
  const ASMParameters params{ASMTestMode, ASM5015TRLHP, ASM5015GTRLHP, ASM2525TRLHP, ASM2525GTRLHP};
  const std::optional<ASMTarget> target = SelectASMTarget(params);
  if (!target) return gQEDRAErrInvalidParameter;
  TraceMember(ctx_, member + "...");
  SuspendDyneReadings(ctx_);
  const QEDRAErrorConstants result = WriteVariablesInOrder(ctx_, ASMWrites(*target));
  ResumeDyneReadings(ctx_);
  // All parameters are stored in one step after a successful write, so the mode and the loads kept
  // in memory belong to the same setting.
  if (result == gQEDRAErrNoError) StoreASMParameters(ctx_.testControl, params, *target, ctx_.store.TorqueHPConstant);
  TraceOutcome(ctx_, member, result, ASMSuccessText(params));
  return result;
}

// Reads in two stages, since the speed tells which mode the power target and load belong to. If
// the first read fails, the second is skipped and its error is returned.
std::int32_t clsMahaInterface::GetASMTestParameters() {
  if (!ctx_.Connected) return gQEDRAErrNoLinkToDevice;
  TraceMember(ctx_, "GetASMTestParameters...");
  SuspendDyneReadings(ctx_);
  const std::array<std::uint8_t, 1> speed = {ASMSPEED};
  QEDRAErrorConstants result = ReadVariablesInOrder(ctx_, speed);
  if (result == gQEDRAErrNoError) {
    // A speed in neither mode's window means the controller holds no ASM setting.
    if (const std::optional<std::int32_t> mode = ASMModeOfSpeed(StoreCopy(ctx_).ASMSpeed)) {
      // Reached when the speed matches a mode. Otherwise result is still gQEDRAErrNoError from the
      // first read, so the host sees success while testControl keeps its earlier ASM values.
      const std::array<std::uint8_t, 2> targets = {ASMPWRTARGET, ASMGTRL};
      result = ReadVariablesInOrder(ctx_, targets);
      // The store is copied again because the first copy was taken before these two variables were
      // read.
      if (result == gQEDRAErrNoError) TakeASMReadBack(ctx_.testControl, StoreCopy(ctx_), *mode);
    }
  }
  // The one exit after the suspend: a failed speed read, an unknown speed and a finished second
  // read all pass here, so the update cycle starts again in each case.
  ResumeDyneReadings(ctx_);
  return result;
}

}  // namespace quorlex
