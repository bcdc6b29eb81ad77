#pragma once

#include <cstdint>

namespace quorlex {

class ProcessContext;

// One command to the controller and its response: sent, awaited, checked, resent when
// the line or the device misbehaves, acknowledged, parsed, stored and counted. Both
// entry points share the one transaction state in ctx.link.

// Sends the command and waits (pumping messages) until the transaction is finished;
// returns its status (7 when not connected, 6 for a character outside the command
// alphabet, 2 for a write of a value that is not a finite number, all three without
// sending anything).
std::int32_t InterfaceMahaCommand(ProcessContext& ctx, std::int32_t Command, std::uint8_t VarNum, float Value);

// Sends the command and returns at once: 0 sent, 2 port not open or a write of a value
// that is not a finite number, 6 unknown command.
// The caller then calls CheckMahaCmdSts until it reports the transaction finished.
std::int32_t IssueInternalCommand(ProcessContext& ctx, std::int32_t Command, std::uint8_t VarNum, float Value);

// Advances the transaction in flight by the state of its response; true once it is
// finished (successfully or given up).
bool CheckMahaCmdSts(ProcessContext& ctx);

}  // namespace quorlex
