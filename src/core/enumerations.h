/*
 * Fixes the numbers and names that callers of the type library use, so changing either, spelling
 * included, breaks code built against them. The enumerations are unscoped with a 32-bit base: they
 * convert to integers implicitly, and their constants share the namespace, which the long prefixes
 * keep apart.
 */
#pragma once

#include <cstdint>

namespace quorlex {

// The exported enumerations of the type library, with their constant names.

enum QEDRAErrorConstants : std::int32_t {
  gQEDRAErrNoError = 0,
  gQEDRAErrUnknownCommand = 1,
  gQEDRAErrInvalidParameter = 2,
  gQEDRAErrCantRaiseLiftNow = 3,
  gQEDRAErrCantStartMotorNow = 4,
  gQEDRAErrCantStartTestNow = 5,
  gQEDRAErrCantZeroNow = 6,
  gQEDRAErrCantSpanNow = 7,
  gQEDRAErrErrorSavingCalibration = 8,
  gQEDRAErrCantMoveFWDBaseNow = 9,
  gQEDRAErrCantMoveRestraintsNow = 10,
  gQEDRAErrCantChangeFWDBaseStateNow = 11,
  // The numbering jumps here: ErrorText marks 1 to 11 with "Dev:" and the values from 200 on with
  // "DI:".
  gQEDRAErrNoLinkToDevice = 200,
  gQEDRAErrInvalidValue = 201,
  gQEDRAErrCommError = 202,
};

enum QEDRATestIndeces : std::int32_t {
  gQEDRATINoTest = 0,
  gQEDRATIWarmup = 1,
  gQEDRATIParasitics = 2,
  gQEDRATICoastDown = 3,
  gQEDRATIConstantTarget = 4,
  gQEDRATIASM = 5,
  gQEDRATIVehSim = 6,
};

// Counts from 0, so a zeroed variable already selects the first mode; there is no value for none.
enum QEDRAASMTestModeIndeces : std::int32_t {
  gQEDRAASMTMI5015 = 0,
  gQEDRAASMTMI2525 = 1,
};

enum QEDRACTTModeIndeces : std::int32_t {
  gQEDRACTTMIManual = 0,
  gQEDRACTTMITorque = 1,
  gQEDRACTTMISpeed = 2,
  gQEDRACTTMIPower = 3,
};

// The calibrations' completion status starts at 3, which is the completed value here.
enum QEDRALTCSIndeces : std::int32_t {
  gQEDRALTCSINotRun = 0,
  gQEDRALTCSIInProgess = 1,
  gQEDRALTCSIAborted = 2,
  gQEDRALTCSICompleted = 3,
};

// Counts from 1, as do the two enumerations below, so a zeroed index matches no constant.
enum QEDRAPIDIndeces : std::int32_t {
  gQEDRAPITorquePID = 1,
  gQEDRAPISpeedPID = 2,
};

enum QEDRASysParamIndeces : std::int32_t {
  gQEDRASPIRollDiameter = 1,
  gQEDRASPITWDEquivalentWeight = 2,
  gQEDRASPIFWDEquivalentWeight = 3,
  gQEDRASPICalArmLength = 4,
  gQEDRASPICalWeight = 5,
  gQEDRASPIScaleCalWeight = 6,
  gQEDRASPIScalCalArmRatio = 7,
  gQEDRASPIPrimaryPulsesPerRev = 8,
  gQEDRASPISeconaryPulsesPerRev = 9,
  gQEDRASPIFWDPulsesPerRev = 10,
  gQEDRASPIFWDBaseMinWheelbase = 11,
  gQEDRASPIFWDBaseMaxWheelbase = 12,
  gQEDRASPITempInputLowCalDegreesF = 13,
  gQEDRASPITempInputHighCalDegreesF = 14,
  gQEDRASPIRestraintBackoffTime = 15,
  gQEDRASPIIsFWDDyno = 16,
  gQEDRASPIHasActiveRestaints = 17,
  gQEDRASPIPAUGearRatio = 18,
};

enum QEDRAAnalogInputIndeces : std::int32_t {
  gQEDRAAIIPAU1Torque = 1,
  gQEDRAAIIFWDBaseDistance = 2,
  gQEDRAAIILeftScale = 3,
  gQEDRAAIIRightScale = 4,
  gQEDRAAIIFrameTemp = 5,
  gQEDRAAIIBearingTemp = 6,
};

}  // namespace quorlex
