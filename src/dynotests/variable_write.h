#pragma once

#include <cstdint>

namespace quorlex {

// One "Write Variable" of a mode's setting: the controller's variable and the value in
// server units.
struct VariableWrite {
  std::uint8_t VarNum = 0;
  float Value = 0.0f;
  bool operator==(const VariableWrite&) const = default;
};

}  // namespace quorlex
