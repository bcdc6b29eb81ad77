// Any command, variable, value and roll constant through the frame builder: the frame
// stays inside the 60-byte buffer, opens with the lead bytes and the command, and a
// write that was built without a failure carries a checksum the controller accepts.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "link/command_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 11) return 0;
  const std::string_view alphabet = quorlex::CommandAlphabet;
  const std::int32_t command = alphabet[data[0] % alphabet.size()];
  quorlex::VariableState variables;
  quorlex::VariableSlot& slot0 = variables.VariableSlots[0];
  slot0.VarNum = data[1];
  float value = 0.0f;
  std::memcpy(&value, data + 2, sizeof value);
  quorlex::FrameOptions options;
  std::memcpy(&options.TorqueHPConstant, data + 6, sizeof options.TorqueHPConstant);
  options.ZeroFillVarNum = (data[10] & 1) != 0;
  if (command == quorlex::DyneCmd::WriteVariable) {
    slot0.Value = value;
    slot0.Valid = true;
  }

  std::array<std::uint8_t, 60> buffer{};
  std::int16_t count = 0;
  const auto failures = quorlex::BuildCommandFrame(command, variables, options, buffer, count);
  if (count < 3 || count > 60) __builtin_trap();
  if (buffer[0] != quorlex::FrameLead1 || buffer[1] != quorlex::FrameLead2 || buffer[2] != command) __builtin_trap();
  if (command != quorlex::DyneCmd::WriteVariable) {
    if (!failures.empty()) __builtin_trap();
    return 0;
  }
  if (!failures.empty()) return 0;
  // B4 11 F nnn = value CR ETB hh $
  if (count < 12 || buffer[count - 1] != '$') __builtin_trap();
  std::string checksum;
  quorlex::XorChecksum(buffer, 1, count - 4, checksum);
  if (checksum[0] != buffer[count - 3] || checksum[1] != buffer[count - 2]) __builtin_trap();
  return 0;
}
