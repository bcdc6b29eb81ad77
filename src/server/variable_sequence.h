#pragma once

#include <cstdint>
#include <span>

#include "dynotests/variable_write.h"
#include "core/enumerations.h"

namespace quorlex {

class ProcessContext;

// A member's variable transactions, run in order through InterfaceMahaCommand while the
// caller holds the line (SuspendDyneReadings). Each status becomes an error constant;
// the first one that is not gQEDRAErrNoError stops the sequence and is returned, so the
// transactions before it have reached the device and the ones after it are not sent.
QEDRAErrorConstants WriteVariablesInOrder(ProcessContext& ctx, std::span<const VariableWrite> writes);
QEDRAErrorConstants ReadVariablesInOrder(ProcessContext& ctx, std::span<const std::uint8_t> variables);

}  // namespace quorlex
