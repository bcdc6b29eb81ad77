#pragma once

#include <string>
#include <string_view>

namespace quorlex {

// Text shown in the log on one line: CR, LF and tab as \r, \n and \t, every other
// control byte as \xHH, the rest as it is. For text from outside the server (a host's
// parameters), so that it cannot start lines of its own.
std::string EscapedForLog(std::string_view text);

}  // namespace quorlex
