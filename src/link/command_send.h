#pragma once

#include <cstdint>
#include <string>

namespace quorlex {

class ProcessContext;

// Traces a changed firmware version, then appends the frame of the command in flight
// to TxBuffer and logs what failed on the way.
void BuildCommSendBuffer(ProcessContext& ctx);
// Builds and writes the current command; CommandStatus becomes the write's result.
void SendCommand(ProcessContext& ctx);
// 21 asks for the response again (NAK); any other code acknowledges it (ACK). Returns
// the write's result, which only the NAK request needs: a refused NAK ends the wait.
std::int32_t SendHandshake(ProcessContext& ctx, std::uint8_t Code, const std::string& Label);

}  // namespace quorlex
