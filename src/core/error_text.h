#pragma once

#include <cstdint>
#include <string>

#include "core/enumerations.h"

namespace quorlex {

// Text of an error constant; "Unknown Error. [n]" for any other number.
std::string ErrorText(std::int32_t TheError);

// Error constant for the status of a synchronous transaction.
QEDRAErrorConstants StatusToError(std::int32_t Status);

}  // namespace quorlex
