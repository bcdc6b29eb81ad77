#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/variable_state.h"
#include "platform/runtime_error.h"

namespace quorlex {

// Device variables by the controller's numbers.
enum MahaVar : std::uint8_t {
  VERSION = 0,
  ROLLDIAMETER = 1,
  BASEINERTIA = 6,
  TORQUE_REG_RELEASE = 30,
  TORQUE_CAL_FACTOR = 36,
  EEPROM_RESET = 50,
  PARASITIC_LOSSES_A = 51,
  PARASITIC_LOSSES_B = 52,
  PARASITIC_LOSSES_C = 53,
  AMPLIFICATION_SCALE1 = 59,
  AMPLIFICATION_SCALE2 = 61,
  PARASITIC_TEMP_COMP = 84,
  PARASITIC_TEMP_DEGC = 85,
  CAL_WEIGHT = 88,
  LOSSES_15MPH = 98,   // the controller's 15MPH_LOSSES
  LOSSES_25MPH = 99,   // the controller's 25MPH_LOSSES
  SPEEDTARGET = 200,
  TORQUETARGET = 201,
  DSR_VEHWEIGHT = 202,
  DSR_C = 203,
  DSR_B = 204,
  DSR_A = 205,
  BRAKECONTROL = 206,
  STOPWATCH1_START_SPEED = 207,
  STOPWATCH1_STOP_SPEED = 208,
  SPEED = 209,
  ACCELERATION = 210,
  POWER = 211,
  GTRL_A = 212,
  GTRL_B = 213,
  GTRL_C = 214,
  SUPPORT_SPEED = 215,
  RIGHTWEIGHT = 216,
  LEFTWEIGHT = 217,
  ISE = 218,
  TORQUEMINUS = 220,
  TORQUEPLUS = 221,
  FORCETEMP = 222,
  LINECURRENT = 223,
  BEARINGTEMP = 224,
  DISTANCE = 225,
  NOTASSIGNED = 226,
  STOPWATCH1 = 227,
  ASMPWRTARGET = 228,
  ASMGTRL = 229,
  ASMSPEED = 230,
  TORQUE = 231,
  INTERSPEED = 232,
  STOPWATCH1_INTER = 233,
  STOPWATCH2_START_SPEED = 234,
  STOPWATCH2_STOP_SPEED = 235,
  STOPWATCH2 = 236,
  TOTALWEIGHT = 238,
  PARASITICS_A_COEFF = 239,
  PARASITICS_B_COEFF = 240,
  PARASITICS_C_COEFF = 241,
  PARASITIC_5015_LOSSES = 242,
  PARASITIC_2525_LOSSES = 243,
  MEASURING_DIRECTION = 244,
};

// Every buffer reset empties the table this way.
void InvalidateVariableSlots(VariableState& variables);

// "001-ROLLDIAMETER"; numbers outside the catalogue give "007-??".
std::string GetMahaVarName(std::uint8_t VarNum);

// Write format pattern and unit suffix of a "Write Variable" value ("###0" and "" for
// numbers outside the catalogue).
void GetMahaVarFormat(std::uint8_t VarNum, std::string& FormatPattern, std::string& UnitsSuffix);

// Converts every valid slot: FromDevice true RawValue -> Value, false Value -> RawValue
// (with the negative offsets the controller expects); the torque variables use
// TorqueHPConstant. An arithmetic failure ends the conversion and is returned for the
// caller to log; the slots keep what was done up to then.
std::optional<RuntimeFailure> ScaleConvertData(VariableState& variables, float TorqueHPConstant, bool FromDevice);

// The value field of a "Write Variable" frame for a slot already converted to device
// units: the slot's RawValue formatted with the variable's write pattern followed by
// its unit suffix. Sets RawUnits to the suffix and RawValue to the value as sent.
std::string WriteValueText(VariableSlot& slot);

// TorqueHPConstant for a roll diameter in inches; a diameter outside 6.5 .. 10.5 is
// replaced by 8.555 in the caller's variable first.
float CalcTorqueHPConstant(float& RollDiameterInches);

}  // namespace quorlex
