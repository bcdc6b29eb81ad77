#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dynotests/variable_write.h"

namespace quorlex {

struct DyneStore;
struct TestControlState;

// The constant-target test's three regulated targets, each with its upper limit, the
// controller variables it is written to, where the server keeps it and how the setter
// logs it.
enum class ConstantTarget { Load, Speed, Power };

// Whether the host's target can go to the controller: a finite number no greater than
// the mode's limit (1000 ft·lb, 100 mph, 100 HP; there is no lower limit).
bool ConstantTargetAllowed(ConstantTarget kind, float target);

// The writes that carry the target, in order; the power target also fixes the ASM
// regulator's GTRL share (none) and speed (15 mph).
std::vector<VariableWrite> ConstantTargetWrites(ConstantTarget kind, float target);

// The server's copy of the target.
float& ConstantTargetField(TestControlState& state, ConstantTarget kind);

// The variable whose read-back the getter takes, and the stored read-back value.
std::uint8_t ConstantTargetReadBackVariable(ConstantTarget kind);
float ConstantTargetReadBack(const DyneStore& store, ConstantTarget kind);

// What the setter's success entry adds after "clsMahaInterface: <member>".
std::string ConstantTargetSuccessText(ConstantTarget kind, float target);

// The constant-target test's mode (QEDRACTTModeIndeces): 0 to 3 are known.
bool ConstantTargetTestingModeKnown(std::int32_t mode);
// "Manual", "Load(Torque FtLb)", "Speed" or "Power(HP)".
std::string ConstantTargetTestingModeText(std::int32_t mode);

}  // namespace quorlex
