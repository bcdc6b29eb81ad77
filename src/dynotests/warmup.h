#pragma once

#include <cstdint>

namespace quorlex {

class ProcessContext;

// The warm-up: the drive motor turns the rolls for WarmupTestTimeSeconds, counted from
// the first tick at which they turn.

// Takes the time to the nearest whole second (halves to even): 2 below 10 s, else
// stores it, clipped to 99999 s, and returns 0.
std::int32_t SetWarmupTestParameters(ProcessContext& ctx, float NewWarmupTimeSeconds);

// The procedure tick, while CurTest is 1.
void PerformWarmup(ProcessContext& ctx);

}  // namespace quorlex
