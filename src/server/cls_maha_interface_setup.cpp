#include "calibration/system_parameters.h"
#include "core/process_context.h"
#include "server/cls_maha_interface.h"
#include "core/member_trace.h"

namespace quorlex {

// Analog input calibration: the inputs are calibrated by the load cell and weight
// scale procedures, so these members only keep their place. Hosts tell the two voltage
// spans (success) from the others (unknown command) by their results.

std::int32_t clsMahaInterface::GetAnalogInputCalibration(QEDRAAnalogInputIndeces) {
  LogNotImplemented(ctx_, "GetAnalogInputCalibration");
  return gQEDRAErrUnknownCommand;
}

std::int32_t clsMahaInterface::SetAnalogInputCalibration(QEDRAAnalogInputIndeces, float, float, float) {
  LogNotImplemented(ctx_, "SetAnalogInputCalibration");
  return gQEDRAErrUnknownCommand;
}

std::int32_t clsMahaInterface::ZeroAnalogInput(QEDRAAnalogInputIndeces) {
  LogNotImplemented(ctx_, "ZeroAnalogInput");
  return gQEDRAErrUnknownCommand;
}

std::int32_t clsMahaInterface::PositiveVoltageSpanAnalogInput(QEDRAAnalogInputIndeces) {
  LogNotImplemented(ctx_, "PositiveVoltageSpanAnalogInput");
  return gQEDRAErrNoError;
}

std::int32_t clsMahaInterface::NegativeVoltageSpanAnalogInput(QEDRAAnalogInputIndeces) {
  LogNotImplemented(ctx_, "NegativeVoltageSpanAnalogInput");
  return gQEDRAErrNoError;
}

// Calibration values of the analog inputs; the controller keeps none the host can read.
#define QUORLEX_NOT_IMPLEMENTED_SINGLE(Member) \
  float clsMahaInterface::Member() {           \
    LogNotImplemented(ctx_, #Member);          \
    return 0.0f;                               \
  }

QUORLEX_NOT_IMPLEMENTED_SINGLE(PAU1TorqueZeroVoltage)
QUORLEX_NOT_IMPLEMENTED_SINGLE(PAU1TorquePosSpan)
QUORLEX_NOT_IMPLEMENTED_SINGLE(PAU1TorqueNegSpan)
QUORLEX_NOT_IMPLEMENTED_SINGLE(LeftScaleZeroVoltage)
QUORLEX_NOT_IMPLEMENTED_SINGLE(LeftScalePosSpan)
QUORLEX_NOT_IMPLEMENTED_SINGLE(LeftScaleNegSpan)
QUORLEX_NOT_IMPLEMENTED_SINGLE(RightScaleZeroVoltage)
QUORLEX_NOT_IMPLEMENTED_SINGLE(RightScalePosSpan)
QUORLEX_NOT_IMPLEMENTED_SINGLE(RightScaleNegSpan)
QUORLEX_NOT_IMPLEMENTED_SINGLE(FrameTempZeroVoltage)
QUORLEX_NOT_IMPLEMENTED_SINGLE(FrameTempPosSpan)
QUORLEX_NOT_IMPLEMENTED_SINGLE(FrameTempNegSpan)
QUORLEX_NOT_IMPLEMENTED_SINGLE(BearingTempZeroVoltage)
QUORLEX_NOT_IMPLEMENTED_SINGLE(BearingTempPosSpan)
QUORLEX_NOT_IMPLEMENTED_SINGLE(BearingTempNegSpan)

// There is no front-wheel-drive base, so its distance input has nothing to report.
float clsMahaInterface::FWDBaseDistanceZeroVoltage() { return 0.0f; }
float clsMahaInterface::FWDBaseDistancePosSpan() { return 0.0f; }
float clsMahaInterface::FWDBaseDistanceNegSpan() { return 0.0f; }

// System parameters.

std::int32_t clsMahaInterface::GetSystemParameter(std::uint8_t WhichParam) {
  return quorlex::GetSystemParameter(ctx_, WhichParam);
}

std::int32_t clsMahaInterface::SetSystemParameter(QEDRASysParamIndeces WhichParam, float NewValue) {
  return quorlex::SetSystemParameter(ctx_, WhichParam, NewValue);
}

// Stored parameters, read without the readings lock: they change only when a member or
// the connection reads them from the device.
float clsMahaInterface::RollDiameter() { return ctx_.store.RollDiameter; }
float clsMahaInterface::TWDEquivalentWeight() { return ctx_.store.BaseInertia; }

float clsMahaInterface::FWDBaseEquivalentWeight() { return 0.0f; }
float clsMahaInterface::FWDPulsesPerRev() { return 0.0f; }
float clsMahaInterface::FWDBaseMinWheelbase() { return 0.0f; }
float clsMahaInterface::FWDBaseMaxWheelbase() { return 0.0f; }
bool clsMahaInterface::IsFWDDyno() { return false; }
bool clsMahaInterface::HasActiveRestaints() { return false; }

QUORLEX_NOT_IMPLEMENTED_SINGLE(CalArmLength)
QUORLEX_NOT_IMPLEMENTED_SINGLE(CalWeight)
QUORLEX_NOT_IMPLEMENTED_SINGLE(ScaleCalWeight)
QUORLEX_NOT_IMPLEMENTED_SINGLE(ScaleCalArmRatio)
QUORLEX_NOT_IMPLEMENTED_SINGLE(PrimaryPulsesPerRev)
QUORLEX_NOT_IMPLEMENTED_SINGLE(SecondaryPulsesPerRev)
QUORLEX_NOT_IMPLEMENTED_SINGLE(TempInputLowCalDegreesF)
QUORLEX_NOT_IMPLEMENTED_SINGLE(TempInputHighCalDegreesF)
QUORLEX_NOT_IMPLEMENTED_SINGLE(RestraintBackoffTime)
QUORLEX_NOT_IMPLEMENTED_SINGLE(PAUGearRatio)

// Controller constants: the regulators are tuned in the controller itself.

std::int32_t clsMahaInterface::GetPIDConstants(QEDRAPIDIndeces) {
  LogNotImplemented(ctx_, "GetPIDConstants");
  return gQEDRAErrUnknownCommand;
}

std::int32_t clsMahaInterface::SetPIDConstants(QEDRAPIDIndeces, float, float, float) {
  LogNotImplemented(ctx_, "SetPIDConstants");
  return gQEDRAErrNoError;
}

std::int32_t clsMahaInterface::ResetPIDValues(QEDRAPIDIndeces) {
  LogNotImplemented(ctx_, "ResetPIDValues");
  return gQEDRAErrNoError;
}

QUORLEX_NOT_IMPLEMENTED_SINGLE(TorquePIDP)
QUORLEX_NOT_IMPLEMENTED_SINGLE(TorquePIDI)
QUORLEX_NOT_IMPLEMENTED_SINGLE(TorquePIDD)
QUORLEX_NOT_IMPLEMENTED_SINGLE(SpeedPIDP)
QUORLEX_NOT_IMPLEMENTED_SINGLE(SpeedPIDI)
QUORLEX_NOT_IMPLEMENTED_SINGLE(SpeedPIDD)

#undef QUORLEX_NOT_IMPLEMENTED_SINGLE

}  // namespace quorlex
