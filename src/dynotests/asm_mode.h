#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dynotests/variable_write.h"

namespace quorlex {

struct DyneStore;
struct TestControlState;

// The ASM loading test's parameters as the host gives them: the mode
// (QEDRAASMTestModeIndeces) and both modes' horsepowers.
struct ASMParameters {
  std::int32_t Mode = 0;
  float TRLHP5015 = 0.0f;
  float GTRLHP5015 = 0.0f;
  float TRLHP2525 = 0.0f;
  float GTRLHP2525 = 0.0f;
};

// What the controller is given for the selected mode.
struct ASMTarget {
  float TRLHP = 0.0f;
  float GTRLHP = 0.0f;
  float SpeedMPH = 0.0f;
};

// The selected mode's target: 5015 loads at 15 mph, 2525 at 25 mph. Nothing for an
// unknown mode or a horsepower that is not a finite number.
std::optional<ASMTarget> SelectASMTarget(const ASMParameters& params);

// ASMPWRTARGET, ASMGTRL, ASMSPEED, in that order.
std::vector<VariableWrite> ASMWrites(const ASMTarget& target);

// Keeps the mode and all four horsepowers, and the GTRL share as torque at the mode's
// speed (ft·lb) for the PAU torque reading.
void StoreASMParameters(TestControlState& state, const ASMParameters& params, const ASMTarget& target,
                        float TorqueHPConstant);

// The success entry after "clsMahaInterface: SetASMTestParameters": the mode and both
// pairs of horsepowers, one per line.
std::string ASMSuccessText(const ASMParameters& params);

// The mode whose speed window holds the controller's ASMSPEED: 14.8 to 15.2 mph gives
// 5015, 24.8 to 25.2 mph 2525 (the ends included); nothing otherwise.
std::optional<std::int32_t> ASMModeOfSpeed(float speedMPH);

// Takes the controller's read-back target and GTRL into the mode's pair.
void TakeASMReadBack(TestControlState& state, const DyneStore& store, std::int32_t mode);

}  // namespace quorlex
