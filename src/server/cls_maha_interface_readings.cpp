/*
 * These members give the host the latest readings, mostly by copying one value from the store
 * under the readings lock, and the device is not asked. Status flags are picked out of
 * DyneStatusBits, and a few values are worked out from several fields at once. Distance is reset
 * by a command to the controller, while test time is kept here as a start tick. Members without a
 * source return constants.
 */
#include "link/command_frames.h"
#include "link/transactions.h"
#include "readings/readings_lock.h"
#include "server/cls_maha_interface.h"
#include "readings/dyne_readings_control.h"
#include "core/error_text.h"
#include "core/member_trace.h"
#include "core/process_context.h"
#include "core/tick_count.h"

namespace quorlex {

namespace {

// These four are indices into DyneStatusBits, not masks.
constexpr int kLiftsUpBit = 0;
constexpr int kLiftsDownBit = 1;
constexpr int kMotorFaultBit = 8;
constexpr int kOverTempBit = 13;
constexpr float kPAUEnableMPH = 2.0f;

bool IsPAUTest(std::int32_t test) { return test == gQEDRATIASM || test == gQEDRATIVehSim; }

}  // namespace

float clsMahaInterface::AccelTorque() {
  LogNotImplemented(ctx_, "AccelTorque");
  return 0.0f;
}

float clsMahaInterface::AccumulatedMiles() {
  return ReadUnderReadingsLock(ctx_, [](const DyneStore& s) { return s.DistanceMiles; });
}

// Elapsed ticks are milliseconds: a start at 10000 and a count of 12500 give 2.5 seconds.
float clsMahaInterface::AccumulatedTime() {
  // On the wrapping counter, as TimeSinceLastUpdate.
  return static_cast<float>(TicksSince(ctx_.platform.TickCount(), ctx_.TestTimeStartTicks)) / 1000.0f;
}

float clsMahaInterface::BearingTemp() {
  return ReadUnderReadingsLock(ctx_, [](const DyneStore& s) { return s.BearingTemp; });
}

bool clsMahaInterface::EStopPressed() { return false; }

float clsMahaInterface::FrameTemp() {
  return ReadUnderReadingsLock(ctx_, [](const DyneStore& s) { return s.FrameTemp; });
}

float clsMahaInterface::FWDSpeedMPH() { return 0.0f; }

float clsMahaInterface::LeftWeight() {
  return ReadUnderReadingsLock(ctx_, [](const DyneStore& s) { return s.LeftWeight; });
}

bool clsMahaInterface::LiftEnable() { return ctx_.store.LiftEnable; }

bool clsMahaInterface::LiftOverride() { return false; }

bool clsMahaInterface::LiftStatus() {
  return ReadUnderReadingsLock(ctx_, [](const DyneStore& s) {
    // Both bits are looked at under one lock, so they belong to the same state. If both or neither
    // are set, the lifts do not count as up.
    return s.DyneStatusBits[kLiftsUpBit] && !s.DyneStatusBits[kLiftsDownBit];
  });
}

std::int16_t clsMahaInterface::MeasuringDirection() {
  return ReadUnderReadingsLock(ctx_, [](const DyneStore& s) { return s.MeasuringDirection; });
}

bool clsMahaInterface::MotorFault() {
  return ReadUnderReadingsLock(ctx_, [](const DyneStore& s) { return s.DyneStatusBits[kMotorFaultBit]; });
}

bool clsMahaInterface::MotorOverTemp() {
  return ReadUnderReadingsLock(ctx_, [](const DyneStore& s) { return s.DyneStatusBits[kOverTempBit]; });
}

float clsMahaInterface::ParasiticsTorque() {
  return ReadUnderReadingsLock(ctx_, [](const DyneStore& s) { return s.ParasiticsTorque; });
}

bool clsMahaInterface::PAU1Enable() {
  return ReadUnderReadingsLock(ctx_, [](const DyneStore& s) {
    // Exactly 2.0 mph is enough, but speed alone is not: with the regulator off the answer is
    // false at any speed.
    return s.PrimarySpeedMPH >= kPAUEnableMPH && s.RegulatorOn;
  });
}

bool clsMahaInterface::PAUIsOverTemp() {
  // Uses the same bit as MotorOverTemp, but reports it only during an ASM or vehicle simulation
  // test; in other tests the answer is false even with the bit set.
  const bool pauTest = IsPAUTest(ctx_.testControl.CurTest);
  return ReadUnderReadingsLock(ctx_,
                               [pauTest](const DyneStore& s) { return pauTest && s.DyneStatusBits[kOverTempBit]; });
}

float clsMahaInterface::PAUTorque() {
  // The test and its torque are copied first because the function run under the lock is handed
  // only the store.
  const bool asm_test = ctx_.testControl.CurTest == gQEDRATIASM;
  const float gtrl = ctx_.testControl.ASMGTRLTorque;
  return ReadUnderReadingsLock(ctx_, [asm_test, gtrl](const DyneStore& s) {
    // With 100 ft·lb measured, 5 of parasitics and an ASM torque of 16.04, an ASM test gives 78.96
    // and any other test 95. Reading both store values under one lock keeps them from different
    // updates out of the sum.
    float torque = s.TorqueFtLb - s.ParasiticsTorque;
    if (asm_test) torque -= gtrl;
    return torque;
  });
}

float clsMahaInterface::PrimaryAccelMPHPerSec() {
  return ReadUnderReadingsLock(ctx_, [](const DyneStore& s) { return s.PrimaryAccelMPHPerSec; });
}

float clsMahaInterface::PrimarySpeedMPH() {
  return ReadUnderReadingsLock(ctx_, [](const DyneStore& s) { return s.PrimarySpeedMPH; });
}

std::int32_t clsMahaInterface::ResetTestDistance() {
  // Returns before the first trace, so a call without a link leaves no log entry, unlike
  // SaveCalibrationToFLASH.
  if (!ctx_.Connected) return gQEDRAErrNoLinkToDevice;
  TraceMember(ctx_, "ResetTestDistance...");
  SuspendDyneReadings(ctx_);
  const QEDRAErrorConstants result = StatusToError(InterfaceMahaCommand(ctx_, DyneCmd::ResetDistance, 0, 0.0f));
  // Runs whatever the command returned, since its status is only turned into a result and not
  // acted on before this point.
  ResumeDyneReadings(ctx_);
  TraceMember(ctx_, "ResetTestDistance - " + ErrorText(result));
  return result;
}

std::int32_t clsMahaInterface::ResetTestTime() {
  // Moves only the start that AccumulatedTime counts from. The device is not involved, so this
  // works without a link as well.
  ctx_.TestTimeStartTicks = ctx_.platform.TickCount();
  return gQEDRAErrNoError;
}

float clsMahaInterface::RightWeight() {
  return ReadUnderReadingsLock(ctx_, [](const DyneStore& s) { return s.RightWeight; });
}

float clsMahaInterface::SecondarySpeedMPH() {
  LogNotImplemented(ctx_, "SecondarySpeedMPH");
  return 0.0f;
}

// Readings always come from the device: the recorded-data members keep their place
// with fixed results and open nothing.

bool clsMahaInterface::StartFakeDataPlayBack(const std::string&) {
  LogNotImplemented(ctx_, "StartFakeDataPlayBack");
  return false;
}

bool clsMahaInterface::StartUsingLiveData() {
  LogNotImplemented(ctx_, "StartUsingLiveData");
  return true;
}

bool clsMahaInterface::UsingLiveData() {
  LogNotImplemented(ctx_, "UsingLiveData");
  return true;
}

float clsMahaInterface::LastFakeDataReadTime() {
  LogNotImplemented(ctx_, "LastFakeDataReadTime");
  return 0.0f;
}

}  // namespace quorlex
