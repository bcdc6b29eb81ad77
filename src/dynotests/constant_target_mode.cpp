/*
 * Maps each kind of constant target to its limit, its controller writes, the server's stored copy,
 * its read-back and its log text. The functions keep no state of their own: a caller checks a
 * target, stores it through the returned reference and sends the listed writes. A new kind needs a
 * case in each switch, since several of them fall through to power.
 */
#include "dynotests/constant_target_mode.h"

#include <limits>

#include "core/test_control_state.h"
#include "link/variable_catalogue.h"
#include "core/dyne_store.h"
#include "support/runtime.h"

namespace quorlex {

namespace {

constexpr float kLoadLimitFtLb = 1000.0f;
constexpr float kSpeedLimitMPH = 100.0f;
constexpr float kPowerLimitHP = 100.0f;
// A constant power is held by the ASM regulator with no GTRL share at 15 mph.
constexpr float kPowerModeASMSpeed = 15.0f;

float Limit(ConstantTarget kind) {
  switch (kind) {
    case ConstantTarget::Load: return kLoadLimitFtLb;
    case ConstantTarget::Speed: return kSpeedLimitMPH;
    case ConstantTarget::Power: return kPowerLimitHP;
  }
  return 0.0f;
}

}  // namespace

// The lower bound is the most negative finite float, so negative targets pass but both infinities
// fail. For Load, 1000.0 passes and 1000.5 does not.
bool ConstantTargetAllowed(ConstantTarget kind, float target) {
  // Written so that NaN fails: every comparison with it is false.
  return target >= -std::numeric_limits<float>::max() && target <= Limit(kind);
}

std::vector<VariableWrite> ConstantTargetWrites(ConstantTarget kind, float target) {
  switch (kind) {
    case ConstantTarget::Load: return {{TORQUETARGET, target}};
    case ConstantTarget::Speed: return {{SPEEDTARGET, target}};
    case ConstantTarget::Power: return {{ASMPWRTARGET, target}, {ASMGTRL, 0.0f}, {ASMSPEED, kPowerModeASMSpeed}};
  }
  return {};
}

// Returns a reference into state, so assigning to it changes the stored target; it must not
// outlive state.
float& ConstantTargetField(TestControlState& state, ConstantTarget kind) {
  switch (kind) {
    case ConstantTarget::Load: return state.ConstantTargetTestTorqueTarget;
    case ConstantTarget::Speed: return state.ConstantTargetTestSpeedTarget;
    case ConstantTarget::Power: break;
  }
  return state.ConstantTargetTestPowerTarget;
}

// Must name the variable whose value ConstantTargetReadBack returns for the same kind, or the
// getter would request one value and report another.
std::uint8_t ConstantTargetReadBackVariable(ConstantTarget kind) {
  switch (kind) {
    case ConstantTarget::Load: return TORQUETARGET;
    case ConstantTarget::Speed: return SPEEDTARGET;
    case ConstantTarget::Power: break;
  }
  return ASMPWRTARGET;
}

float ConstantTargetReadBack(const DyneStore& store, ConstantTarget kind) {
  switch (kind) {
    case ConstantTarget::Load: return store.TorqueTarget;
    case ConstantTarget::Speed: return store.SpeedTarget;
    case ConstantTarget::Power: break;
  }
  return store.ASMPwrTarget;
}

std::string ConstantTargetSuccessText(ConstantTarget kind, float target) {
  switch (kind) {
    case ConstantTarget::Load: return "\r\n                  Load Ft-Lb: " + FormatNumber(target, "#0.00");
    case ConstantTarget::Speed: return " - " + FormatNumber(target, "#0.0") + " MPH";
    case ConstantTarget::Power: break;
  }
  return "\r\n                  Power HP: " + FormatNumber(target, "#0.00");
}

// Modes are numbered one above the ConstantTarget values, because 0 is Manual: Load is 0 in the
// enum but mode 1. Casting between them would pick the wrong target.
bool ConstantTargetTestingModeKnown(std::int32_t mode) { return mode >= 0 && mode <= 3; }

std::string ConstantTargetTestingModeText(std::int32_t mode) {
  switch (mode) {
    case 0: return "Manual";
    case 1: return "Load(Torque FtLb)";
    case 2: return "Speed";
    case 3: return "Power(HP)";
  }
  return {};
}

}  // namespace quorlex
