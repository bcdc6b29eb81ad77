#pragma once

#include <cstdint>

namespace quorlex {

class ProcessContext;

// The parasitic-loss test: the rolls coast freely from above 32 mph through the five
// fixed windows; from each window's coast time the loss torque at its centre is found,
// a second-order curve fitted, and the curve kept in the stored device data in the
// controller's form (PARASITIC_LOSSES_A/B/C, 15MPH_LOSSES, 25MPH_LOSSES).

// Accepts (0) a top speed of 15 to 60 mph with a bottom speed of exactly 10; 2 and no
// change otherwise.
std::int32_t SetParasiticsTestParameters(ProcessContext& ctx, float NewTopSpeedMPH, float NewBottomSpeedMPH);

// Which coast time a window uses: the crossing ticks' when they exceed the stopwatch
// by more than `margin` seconds and are over 1 s, otherwise the stopwatch's.
float ChooseCoastTime(float tickSeconds, float stopwatchSeconds, float margin);

// A window's coast time (s) is usable when it is above 0 and, where the crossing ticks
// timed the window too (over 1 s), agrees with them within a quarter of theirs (at
// least half a second); a run with a window that is not ends with nothing stored.
bool PlausibleCoastTime(float coastSeconds, float tickSeconds);

// The procedure tick, while CurTest is 2.
void PerformParasitics(ProcessContext& ctx);

}  // namespace quorlex
