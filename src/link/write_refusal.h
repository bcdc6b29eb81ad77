#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorlex {

class ProcessContext;

// What the controller cannot take as a "Write Variable", told before anything is sent.

// Why the controller cannot take Value (server units) as a write of VarNum would send
// it, or nothing when it can: a value that is no finite number, one whose conversion
// to the controller's units fails (an overflow, a torque without TorqueHPConstant), and
// for the variables kept in 16 bits a number, as written, outside -32768 .. 32767.
// Defined beside the conversion it uses.
std::optional<std::string> WriteValueRefusal(std::uint8_t VarNum, float Value, float TorqueHPConstant);

// Whether the controller can take Value as a write of VarNum, with the store's
// TorqueHPConstant; when it cannot, the log says why and that nothing was sent. Both
// transaction entry points refuse such a write with status 2; a member asks first, so
// that it can refuse the host's value before it sends or stores anything.
bool DeviceTakesWrite(ProcessContext& ctx, std::uint8_t VarNum, float Value);

}  // namespace quorlex
