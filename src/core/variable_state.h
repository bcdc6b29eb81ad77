#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quorlex {

// One entry of a variable transaction: the number, the value in the controller's
// units (Raw...) and in ours.
struct VariableSlot {
  std::uint8_t VarNum = 0;
  float RawValue = 0.0f;
  std::string RawUnits;
  float Value = 0.0f;
  std::string Units;
  bool Valid = false;
};

// The slot table every variable transaction passes through: the frame builder reads
// slot 0 for a write, the reply parser fills the slots, the store reads them.
struct VariableState {
  std::array<VariableSlot, 5> VariableSlots{};
};

}  // namespace quorlex
