/*
 * Sends a vehicle's road-load figures to the dynamometer, reads them back and answers queries
 * about them. The setter and its matching getter check the link, suspend the dyne readings around
 * an ordered run of variable transactions, and change ctx_.testControl only when the whole run has
 * succeeded. The plain accessors answer from that stored copy without contacting the device, so
 * they show what the last successful set or read-back left there. AvgISEPercent makes one read of
 * its own, and the placeholders answer with a fixed value and a trace line, connected or not.
 */
#include <string>

#include "core/process_context.h"
#include "dynotests/vehicle_simulation_mode.h"
#include "link/command_frames.h"
#include "link/transactions.h"
#include "link/variable_catalogue.h"
#include "readings/readings_lock.h"
#include "server/cls_maha_interface.h"
#include "readings/dyne_readings_control.h"
#include "core/error_text.h"
#include "core/member_trace.h"
#include "server/variable_sequence.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

std::string Place(const char* member) { return std::string(kClassName) + ": " + member; }

// The horsepower integration windows, inertia simulation and augmented braking's
// settings are not supported by this dynamometer: fixed results, and a trace.
template <typename T>
T NotImplemented(ProcessContext& ctx, const char* member, T result) {
  // T follows from the result argument: false gives bool, 0.0f gives float. Callers that pass an
  // error constant name std::int32_t themselves, because T would otherwise be the enum type.
  LogNotImplemented(ctx, member);
  return result;
}

}  // namespace

// The unnamed arguments, the first bool and the two floats before the weight, are accepted but
// neither sent nor stored. The checks run in the order link, finite values, coefficient range, and
// a failure in any of them returns before the first write.
std::int16_t clsMahaInterface::SetVehSimTestParameters(
    bool, bool VehSimTestAugBrakingEnabled, float, float, float VehSimTestVehicleWeight, float VehSimTestTRLHPAt50,
    float VehSimTestTRLHPAPF, float VehSimTestTRLHPBPF, float VehSimTestTRLHPCPF, float VehSimTestGTRLHPAt50,
    float VehSimTestGTRLHPAPF, float VehSimTestGTRLHPBPF, float VehSimTestGTRLHPCPF) {
  const char* member = "SetVehSimTestParameters";
  if (!ctx_.Connected) return gQEDRAErrNoLinkToDevice;
  // Filled by position: one bool, then floats only. Two floats in the wrong order would still
  // compile, and one coefficient would go out under another's variable number.
  const VehSimParameters params{VehSimTestAugBrakingEnabled, VehSimTestVehicleWeight, VehSimTestTRLHPAt50,
                                VehSimTestTRLHPAPF,          VehSimTestTRLHPBPF,      VehSimTestTRLHPCPF,
                                VehSimTestGTRLHPAt50,        VehSimTestGTRLHPAPF,     VehSimTestGTRLHPBPF,
                                VehSimTestGTRLHPCPF};
  // NaN and infinity are refused here without a log line; finite values whose product overflows
  // pass this check and are caught, and logged, below.
  if (!VehSimParametersFinite(params)) return gQEDRAErrInvalidParameter;
  VehSimCoefficients coefficients;
  try {
    // A coefficient is the horsepower at 50 times its share, so 10 hp and 0.35 give 3.50. This
    // runs before the readings are suspended, so the early return in the handler has nothing to
    // resume.
    coefficients = VehSimCoefficientsOf(params);
  } catch (const RuntimeError& e) {
    // Coefficients beyond a Single cannot be sent; nothing goes to the device.
    ctx_.log.LogError(e.Number(), e.Description(), Place(member), 0);
    return gQEDRAErrInvalidParameter;
  }
  TraceMember(ctx_, std::string(member) + "...");
  SuspendDyneReadings(ctx_);
  // The run stops at the first write that fails, and the writes before it have already gone out.
  // The result is examined only after the resume, so that success and failure both restart the
  // readings.
  const QEDRAErrorConstants result = WriteVariablesInOrder(ctx_, VehSimWrites(params, coefficients));
  ResumeDyneReadings(ctx_);
  if (result == gQEDRAErrNoError) {
    // Stores the shares as the caller gave them, not the products that were sent; after a failure
    // the previous set stays in place.
    StoreVehSimParameters(ctx_.testControl, params);
    TraceMember(ctx_, member + VehSimSuccessText(params, coefficients));
  } else {
    TraceMember(ctx_, std::string(member) + " - " + ErrorText(result));
  }
  return static_cast<std::int16_t>(result);
}

std::int32_t clsMahaInterface::GetVehSimTestParameters() {
  const char* member = "GetVehSimTestParameters";
  if (!ctx_.Connected) return gQEDRAErrNoLinkToDevice;
  TraceMember(ctx_, std::string(member) + "...");
  SuspendDyneReadings(ctx_);
  const QEDRAErrorConstants result = ReadVariablesInOrder(ctx_, kVehSimReadBack);
  ResumeDyneReadings(ctx_);
  if (result != gQEDRAErrNoError) return result;
  // Copies the whole store in one locked step, so the conversion and any error logging run on a
  // consistent set of values without holding the lock.
  const DyneStore store = ReadUnderReadingsLock(ctx_, [](const DyneStore& s) { return s; });
  try {
    // Derives each at-50 value from the A coefficient and a fixed share: 3.50 over 0.35 gives 10
    // hp. If this throws, testControl keeps all its earlier values, the weight included.
    TakeVehSimReadBack(ctx_.testControl, store);
  } catch (const RuntimeError& e) {
    // A coefficient whose at-50 value is no Single: the device's figures are kept out.
    ctx_.log.LogError(e.Number(), e.Description(), Place(member), 0);
    return gQEDRAErrInvalidValue;
  }
  return gQEDRAErrNoError;
}

float clsMahaInterface::AvgISEPercent() {
  if (!ctx_.Connected) return 0.0f;
  TraceMember(ctx_, "AvgISEPercent...");
  SuspendDyneReadings(ctx_);
  // A failed read leaves the last figure the controller reported.
  InterfaceMahaCommand(ctx_, DyneCmd::GetVariable, ISE, 0.0f);
  ResumeDyneReadings(ctx_);
  // The value comes from the store and not from the command's result, which is why a failed read
  // still yields a figure. Without a link the answer is 0 instead, whatever was read before.
  return ReadUnderReadingsLock(ctx_, [](const DyneStore& s) { return s.ISEPercent; });
}

bool clsMahaInterface::VehSimTestAugBreakingEnabled() { return ctx_.testControl.VehSimTestAugBreakingEnabled; }
float clsMahaInterface::VehSimTestVehicleWeight() { return ctx_.testControl.VehSimTestVehicleWeight; }
float clsMahaInterface::VehSimTestTRLHPAt50() { return ctx_.testControl.VehSimTestTRLHPAt50; }
float clsMahaInterface::VehSimTestGTRLHPAt50() { return ctx_.testControl.VehSimTestGTRLHPAt50; }
// The meaning of this and the other PF values depends on the last successful call: after a set
// they are shares such as 0.35, after a read-back they are the coefficients in horsepower, such as
// 3.5.
float clsMahaInterface::VehSimTestTRLHPAPF() { return ctx_.testControl.VehSimTestTRLHPAPF; }
float clsMahaInterface::VehSimTestTRLHPBPF() { return ctx_.testControl.VehSimTestTRLHPBPF; }
float clsMahaInterface::VehSimTestTRLHPCPF() { return ctx_.testControl.VehSimTestTRLHPCPF; }
float clsMahaInterface::VehSimTestGTRLHPAPF() { return ctx_.testControl.VehSimTestGTRLHPAPF; }
float clsMahaInterface::VehSimTestGTRLHPBPF() { return ctx_.testControl.VehSimTestGTRLHPBPF; }
float clsMahaInterface::VehSimTestGTRLHPCPF() { return ctx_.testControl.VehSimTestGTRLHPCPF; }

// Stays false even while VehSimTestAugBreakingEnabled reports true, since the stored flag is not
// consulted.
bool clsMahaInterface::VehSimTestAugBreakingActive() {
  return NotImplemented(ctx_, "VehSimTestAugBreakingActive", false);
}
bool clsMahaInterface::VehSimTestInertiaSimEnabled() {
  return NotImplemented(ctx_, "VehSimTestInertiaSimEnabled", false);
}
float clsMahaInterface::VehSimTestAugBreakingForceLimit() {
  return NotImplemented(ctx_, "VehSimTestAugBreakingForceLimit", 0.0f);
}
float clsMahaInterface::VehSimTestAugBreakingForceMultiplier() {
  return NotImplemented(ctx_, "VehSimTestAugBreakingForceMultiplier", 0.0f);
}
float clsMahaInterface::VehSimTestHPIntWinActualHPSum(std::int16_t) {
  return NotImplemented(ctx_, "VehSimTestHPIntWinActualHPSum", 0.0f);
}
float clsMahaInterface::VehSimTestHPIntWinAvgHPEHP(std::int16_t) {
  return NotImplemented(ctx_, "VehSimTestHPIntWinAvgHPEHP", 0.0f);
}
float clsMahaInterface::VehSimTestHPIntWinAvgHPEPercent(std::int16_t) {
  return NotImplemented(ctx_, "VehSimTestHPIntWinAvgHPEPercent", 0.0f);
}
float clsMahaInterface::VehSimTestHPIntWinInstHPEHP(std::int16_t) {
  return NotImplemented(ctx_, "VehSimTestHPIntWinInstHPEHP", 0.0f);
}
float clsMahaInterface::VehSimTestHPIntWinInstHPEPercent(std::int16_t) {
  return NotImplemented(ctx_, "VehSimTestHPIntWinInstHPEPercent", 0.0f);
}
float clsMahaInterface::VehSimTestHPIntWinNumSamples(std::int16_t) {
  return NotImplemented(ctx_, "VehSimTestHPIntWinNumSamples", 0.0f);
}
float clsMahaInterface::VehSimTestHPIntWinTargetHPSum(std::int16_t) {
  return NotImplemented(ctx_, "VehSimTestHPIntWinTargetHPSum", 0.0f);
}
float clsMahaInterface::VehSimTestWindowEndTime(std::int16_t) {
  return NotImplemented(ctx_, "VehSimTestWindowEndTime", 0.0f);
}
float clsMahaInterface::VehSimTestWindowStartTime(std::int16_t) {
  return NotImplemented(ctx_, "VehSimTestWindowStartTime", 0.0f);
}
bool clsMahaInterface::VehSimTestOnlyIntegrateInWindow(std::int16_t) {
  return NotImplemented(ctx_, "VehSimTestOnlyIntegrateInWindow", false);
}
std::int32_t clsMahaInterface::GetVehSimTestHPIntWinErrors(std::uint8_t) {
  return NotImplemented<std::int32_t>(ctx_, "GetVehSimTestHPIntWinErrors", gQEDRAErrUnknownCommand);
}
std::int32_t clsMahaInterface::GetVehSimTestHPIntWinParameters(std::uint8_t) {
  return NotImplemented<std::int32_t>(ctx_, "GetVehSimTestHPIntWinParameters", gQEDRAErrUnknownCommand);
}
std::int32_t clsMahaInterface::SetVehSimTestHPIntWinParameters(std::uint8_t, float, float, bool) {
  return NotImplemented<std::int32_t>(ctx_, "SetVehSimTestHPIntWinParameters", gQEDRAErrUnknownCommand);
}
// The resets answer no error, whereas the window getters and the window setter above answer
// unknown command.
std::int32_t clsMahaInterface::ResetVehSimTestHPIntWinErrors(std::uint8_t) {
  return NotImplemented<std::int32_t>(ctx_, "ResetVehSimTestHPIntWinErrors", gQEDRAErrNoError);
}
std::int32_t clsMahaInterface::ResetVehSimTestISE() {
  return NotImplemented<std::int32_t>(ctx_, "ResetVehSimTestISE", gQEDRAErrNoError);
}

}  // namespace quorlex
