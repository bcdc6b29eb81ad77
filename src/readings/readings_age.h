#pragma once

#include <cstdint>

namespace quorlex {

class ProcessContext;

// How long the readings may stand still, with the cycle polling, before the procedures
// stop waiting on them: a controller that has seen no transaction through for this
// long is taken for gone (a healthy one answers several polls a second).
inline constexpr std::int32_t kReadingsStopMs = 5000;

// Whether the readings have stopped: polling is on and the controller has answered
// nothing for longer than kReadingsStopMs.
bool ReadingsStopped(const ProcessContext& ctx);

}  // namespace quorlex
