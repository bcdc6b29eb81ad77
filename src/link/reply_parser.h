#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/parser_state.h"
#include "link/variable_catalogue.h"

namespace quorlex {

// The parsers read the first RxCount bytes of a data reply that has passed its frame
// checks (STX at index 0); nothing at or beyond RxCount, or past index 255, is read, so
// any bytes and any count are safe. Both return 0 when the reply was taken and 8 when
// it was rejected, with the reason in parser.LastParseError. Each parse starts by
// clearing LastParseError and ConversionFailure.

// Reply to "Get Status": bytes 1 to 16 are '0' or '1', one per status bit.
std::int32_t ParseDyneStatusData(ParserState& parser, const std::uint8_t* RxBuffer, int RxCount);

// Reply to "Get Test Values" and "Get Variable": entries "nnn=value units" CR, ending
// with ETB; fills variables.VariableSlots and converts them to server units, the torque
// variables with TorqueHPConstant.
std::int32_t ParseDyneVariableData(ParserState& parser, VariableState& variables, float TorqueHPConstant,
                                   const std::uint8_t* RxBuffer, int RxCount);

}  // namespace quorlex
