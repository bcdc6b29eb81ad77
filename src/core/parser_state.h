#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/runtime_error.h"

namespace quorlex {

// What the reply parsers leave behind for the transaction layer and the store.
struct ParserState {
  // Empty after a good parse; the failure text after a rejected one.
  std::string LastParseError;
  // Status bits of the last accepted "Get Status" reply.
  std::array<bool, 16> ParsedStatusBits{};
  // What stopped the conversion of an accepted variable reply to server units, for the
  // transaction layer to log; the reply stands all the same.
  std::optional<RuntimeFailure> ConversionFailure;
};

}  // namespace quorlex
