#pragma once

#include "core/enumerations.h"

namespace quorlex {

class ProcessContext;

// The roll lifts. There is no front-wheel-drive lift, so FWDLift is not looked at;
// TWDLift false is an invalid request.

// Refused with 3 while the rolls turn faster than 0.5 mph, before the request itself
// is looked at, so a vehicle is never lifted off turning rolls.
QEDRAErrorConstants RaiseLifts(ProcessContext& ctx, bool TWDLift, bool FWDLift);

// Lowering is always safe, so there is no speed check.
QEDRAErrorConstants LowerLifts(ProcessContext& ctx, bool TWDLift, bool FWDLift);

// The restraints' position as the controller reports it (status flag 11); the machine
// has one flag for both sides.
bool RestraintIn(ProcessContext& ctx);

}  // namespace quorlex
