#pragma once

#include <cstdint>

#include "core/enumerations.h"

namespace quorlex {

class ProcessContext;

// Only the roll diameter (1) and the two-wheel-drive equivalent weight (2) live in the
// controller; the other system parameters (3 to 18) exist on no machine of this kind
// and are accepted without traffic.

// Reads parameter 1 or 2 from the device into the stored device data, where
// RollDiameter and TWDEquivalentWeight report it.
QEDRAErrorConstants GetSystemParameter(ProcessContext& ctx, std::uint8_t WhichParam);

// Writes the equivalent weight (parameter 2, lb) to the device; the stored value is
// left as it was until the next read. The roll diameter cannot be set from the host.
QEDRAErrorConstants SetSystemParameter(ProcessContext& ctx, QEDRASysParamIndeces WhichParam, float NewValue);

}  // namespace quorlex
