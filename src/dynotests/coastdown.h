#pragma once

#include <cstdint>
#include <string>

namespace quorlex {

class ProcessContext;

// The coastdown check: for the high window and then the low one, the rolls coast
// through the window while the ASM regulator absorbs the window's target load, and the
// measured coast time is compared with the time the rolls' inertia needs at exactly
// that load.

// A low-window load of this value skips the low window.
inline constexpr float kSkipLowWindowHP = -55.0f;

// Accepts (0) high speeds of at most 60 mph, low speeds of at least 5, windows at least
// 4 mph wide, a high-window load above 0 up to 100 hp and a low-window load the same or
// exactly -55; 2 and no change otherwise. Sets each window's mid speed.
std::int32_t SetCoastdownTestParameters(ProcessContext& ctx, float NewHiWinHiSpeed, float NewHiWinLoSpeed,
                                        float NewHiWinLoadHP, float NewLoWinHiSpeed, float NewLoWinLoSpeed,
                                        float NewLoWinLoadHP);

// |Time_Delta| in percent of the calculated time; 0 for a window without a calculated
// time (no load), so no result is ever infinite or not a number.
float PercentDelta(float timeDelta, float calcTime);

// The procedure tick, while CurTest is 3.
void PerformCoastdown(ProcessContext& ctx);

// The results entry of the log.
std::string CoastdownResultsEntry(const ProcessContext& ctx);

}  // namespace quorlex
