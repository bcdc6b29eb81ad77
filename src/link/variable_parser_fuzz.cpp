// Any bytes as the reply to "Get Variable" or "Get Test Values": the parser must read
// nothing beyond them and leave the slot table consistent.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "link/reply_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t count = std::min<std::size_t>(size, 255);
  auto rx = std::make_unique<std::uint8_t[]>(count);
  if (count > 0) std::memcpy(rx.get(), data, count);

  quorlex::ParserState parser;
  quorlex::VariableState variables;
  // A roll diameter's constant, so that the torque conversions run too.
  constexpr float kTorqueHPConstant = 133.67f;
  std::int32_t result =
      quorlex::ParseDyneVariableData(parser, variables, kTorqueHPConstant, rx.get(), static_cast<int>(count));
  if (result != 0 && result != 8) __builtin_trap();
  if ((result == 8) == parser.LastParseError.empty()) __builtin_trap();
  // Only an accepted reply is converted.
  if (result == 8 && parser.ConversionFailure) __builtin_trap();
  // Valid slots are filled from the front.
  bool gap = false;
  for (const quorlex::VariableSlot& slot : variables.VariableSlots) {
    if (slot.Valid && gap) __builtin_trap();
    gap = gap || !slot.Valid;
  }
  return 0;
}
