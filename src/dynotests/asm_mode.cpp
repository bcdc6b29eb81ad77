/*
 * Turns the host's ASM loading settings into one target for the controller and takes the
 * controller's values back into the shared test state. SelectASMTarget comes first, as ASMWrites
 * and StoreASMParameters work from the target it has checked. On the way back, ASMModeOfSpeed
 * finds the mode from a speed and TakeASMReadBack files the store's values under it.
 */
#include "dynotests/asm_mode.h"

#include <cmath>

#include "core/test_control_state.h"
#include "link/variable_catalogue.h"
#include "core/dyne_store.h"
#include "support/runtime.h"

namespace quorlex {

namespace {

constexpr std::int32_t k5015 = 0;
constexpr std::int32_t k2525 = 1;
constexpr float k5015SpeedMPH = 15.0f;
constexpr float k2525SpeedMPH = 25.0f;
// The windows are compared in single precision, so that a reported 24.8 or 25.2 mph
// (not exact in binary) counts as inside.
bool Within(float speed, float low, float high) { return speed >= low && speed <= high; }

}  // namespace

std::optional<ASMTarget> SelectASMTarget(const ASMParameters& p) {
  // The unselected mode's pair is checked too, because StoreASMParameters keeps all four values.
  for (float hp : {p.TRLHP5015, p.GTRLHP5015, p.TRLHP2525, p.GTRLHP2525}) {
    if (!std::isfinite(hp)) return std::nullopt;
  }
  if (p.Mode == k5015) return ASMTarget{p.TRLHP5015, p.GTRLHP5015, k5015SpeedMPH};
  if (p.Mode == k2525) return ASMTarget{p.TRLHP2525, p.GTRLHP2525, k2525SpeedMPH};
  return std::nullopt;
}

std::vector<VariableWrite> ASMWrites(const ASMTarget& t) {
  return {{ASMPWRTARGET, t.TRLHP}, {ASMGTRL, t.GTRLHP}, {ASMSPEED, t.SpeedMPH}};
}

void StoreASMParameters(TestControlState& s, const ASMParameters& p, const ASMTarget& t, float TorqueHPConstant) {
  s.ASMTestMode = static_cast<std::uint8_t>(p.Mode);
  s.ASM5015TRLHP = p.TRLHP5015;
  s.ASM5015GTRLHP = p.GTRLHP5015;
  s.ASM2525TRLHP = p.TRLHP2525;
  s.ASM2525GTRLHP = p.GTRLHP2525;
  // Torque is power over speed times the constant: 3 HP at 15 mph gives a fifth of
  // TorqueHPConstant. The speed is 15 or 25 in a target from SelectASMTarget, while a default
  // ASMTarget would divide by 0.
  s.ASMGTRLTorque = TorqueHPConstant * t.GTRLHP / t.SpeedMPH;
}

std::string ASMSuccessText(const ASMParameters& p) {
  const char* indent = "\r\n                  ";
  return std::string(indent) + "ASM Mode: " + (p.Mode == k5015 ? "5015" : "2525") + indent +
         "5015 - TRLHP: " + SingleText(p.TRLHP5015) + " GTRLHP: " + SingleText(p.GTRLHP5015) + indent +
         "2525 - TRLHP: " + SingleText(p.TRLHP2525) + " GTRLHP: " + SingleText(p.GTRLHP2525);
}

std::optional<std::int32_t> ASMModeOfSpeed(float speedMPH) {
  if (Within(speedMPH, 14.8f, 15.2f)) return k5015;
  if (Within(speedMPH, 24.8f, 25.2f)) return k2525;
  return std::nullopt;
}

// A mode other than 0 lands in the 2525 pair; the other pair keeps its values.
void TakeASMReadBack(TestControlState& s, const DyneStore& store, std::int32_t mode) {
  s.ASMTestMode = static_cast<std::uint8_t>(mode);
  if (mode == k5015) {
    s.ASM5015TRLHP = store.ASMPwrTarget;
    s.ASM5015GTRLHP = store.ASMGtrl;
  } else {
    s.ASM2525TRLHP = store.ASMPwrTarget;
    s.ASM2525GTRLHP = store.ASMGtrl;
  }
}

}  // namespace quorlex
