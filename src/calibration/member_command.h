#pragma once

#include <cstdint>

#include "core/enumerations.h"

namespace quorlex {

class ProcessContext;

// A member's own device command: the update cycle paused, the command sent and awaited,
// its status turned into an error constant, the cycle resumed.
QEDRAErrorConstants RunMemberCommand(ProcessContext& ctx, std::int32_t Command, std::uint8_t VarNum, float Value);

}  // namespace quorlex
