/*
 * Parasitic losses are handled here in three ways: test limits and torque at a speed come from the
 * dynotests functions, curve coefficients from the store, and the raw loss values are written to
 * the controller. The front-wheel-drive values are zero throughout. The save is the one member
 * that talks to the device, and it suspends the readings while it does so.
 */
#include <algorithm>
#include <array>

#include "core/process_context.h"
#include "dynotests/parasitics.h"
#include "link/command_frames.h"
#include "link/store_dyne_data.h"
#include "link/transactions.h"
#include "server/cls_maha_interface.h"
#include "readings/dyne_readings_control.h"
#include "core/error_text.h"
#include "core/member_trace.h"
#include "platform/runtime_error.h"
#include "link/write_refusal.h"

namespace quorlex {

std::int32_t clsMahaInterface::SetParasiticsTestParameters(float NewTopSpeedMPH, float NewBottomSpeedMPH) {
  return quorlex::SetParasiticsTestParameters(ctx_, NewTopSpeedMPH, NewBottomSpeedMPH);
}

std::int32_t clsMahaInterface::GetParasiticsTestParameters() { return gQEDRAErrNoError; }
std::int32_t clsMahaInterface::GetParasiticsCurves() { return gQEDRAErrNoError; }
float clsMahaInterface::ParasiticsTestTopSpeedMPH() { return ctx_.testControl.ParasiticsTestTopSpeedMPH; }
float clsMahaInterface::ParasiticsTestBottomSpeedMPH() { return ctx_.testControl.ParasiticsTestBottomSpeedMPH; }

std::int32_t clsMahaInterface::ResetParasitics(bool) {
  LogNotImplemented(ctx_, "ResetParasitics");
  return gQEDRAErrNoError;
}

// The result is success in any case. A RuntimeError from the torque calculation is logged and
// turned into a torque of 0, so a host can learn of it only from the log.
std::int32_t clsMahaInterface::GetParasiticsAtSpeed(float TheSpeed, float& TWDRawPara, float& FWDRawPara,
                                                    float& TWDUnseenPara, float& FWDUnseenPara) {
  TWDRawPara = 0.0f;
  FWDRawPara = 0.0f;
  FWDUnseenPara = 0.0f;
  try {
    TWDUnseenPara = GetParasiticTorque(ctx_, TheSpeed);
  } catch (const RuntimeError& e) {
    TWDUnseenPara = 0.0f;
    ctx_.log.LogError(e.Number(), e.Description(), std::string(kClassName) + ": GetParasiticsAtSpeed", 0);
  }
  return gQEDRAErrNoError;
}

float clsMahaInterface::TWDTorqueVsMPHCurveA() { return ctx_.store.TWDTorqueVsMPHCurveA; }
float clsMahaInterface::TWDTorqueVsMPHCurveB() { return ctx_.store.TWDTorqueVsMPHCurveB; }
float clsMahaInterface::TWDTorqueVsMPHCurveC() { return ctx_.store.TWDTorqueVsMPHCurveC; }

// #Member turns the name into the string for the log, so the function and its log entry cannot
// drift apart.
#define QUORLEX_NOT_IMPLEMENTED_CURVE(Member) \
  float clsMahaInterface::Member() {          \
    LogNotImplemented(ctx_, #Member);         \
    return 0.0f;                              \
  }
QUORLEX_NOT_IMPLEMENTED_CURVE(TWDRawTorqueVsMPHCurveA)
QUORLEX_NOT_IMPLEMENTED_CURVE(TWDRawTorqueVsMPHCurveB)
QUORLEX_NOT_IMPLEMENTED_CURVE(TWDRawTorqueVsMPHCurveC)
#undef QUORLEX_NOT_IMPLEMENTED_CURVE

// The machine has no front-wheel-drive roll set.
float clsMahaInterface::FWDTorqueVsMPHCurveA() { return 0.0f; }
float clsMahaInterface::FWDTorqueVsMPHCurveB() { return 0.0f; }
float clsMahaInterface::FWDTorqueVsMPHCurveC() { return 0.0f; }
float clsMahaInterface::FWDRawTorqueVsMPHCurveA() { return 0.0f; }
float clsMahaInterface::FWDRawTorqueVsMPHCurveB() { return 0.0f; }
float clsMahaInterface::FWDRawTorqueVsMPHCurveC() { return 0.0f; }

std::int32_t clsMahaInterface::SaveCalibrationToFLASH() {
  // Stands as the result when there is no link; the block below is then skipped and only the
  // closing trace runs.
  std::int32_t result = gQEDRAErrNoLinkToDevice;
  if (ctx_.Connected) {
    TraceMember(ctx_, "SaveCalibrationToFLASH...");
    SuspendDyneReadings(ctx_);
    const DyneStore& s = ctx_.store;
    // The loss variables in the device's own units, in the order the controller takes
    // them; the first write that fails ends the save.
    const std::array<std::pair<std::uint8_t, float>, 5> writes{{
        {51, s.RawValVar51},
        {52, s.RawValVar52},
        {53, s.RawValVar53},
        {98, s.RawValVar98},
        {99, s.RawValVar99},
    }};
    // Values the controller cannot take are refused before the first write, so that its
    // flash never holds half a curve.
    const bool taken = std::all_of(writes.begin(), writes.end(), [this](const auto& write) {
      // all_of stops at the first value refused, so later ones are not checked. With 40000 in
      // variable 99 the first four pass, the fifth fails and none is written.
      return DeviceTakesWrite(ctx_, write.first, write.second);
    });
    result = taken ? gQEDRAErrNoError : gQEDRAErrCommError;
    for (const auto& [variable, value] : writes) {
      // Also ends the loop before its first write when a value was refused above. It has to be a
      // break: a return would skip ResumeDyneReadings and leave the readings suspended.
      if (result != gQEDRAErrNoError) break;
      result = StatusToError(InterfaceMahaCommand(ctx_, DyneCmd::WriteVariable, variable, value));
    }
    ResumeDyneReadings(ctx_);
  }
  TraceMember(ctx_, "SaveCalibrationToFLASH - " + ErrorText(result));
  return result;
}

}  // namespace quorlex
