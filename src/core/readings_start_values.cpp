#include "core/update_cycle_state.h"
#include "core/process_context.h"
#include "core/tick_count.h"

namespace quorlex {

namespace {
constexpr std::int32_t kInitialUpdateAgeMs = 10000;
}

void SetReadingsStartValues(ProcessContext& ctx, std::int32_t startTick) {
  // Only the first ten seconds after boot are too early to date the update back; a
  // counter past its sign change (negative) has been running for 24.8 days.
  const bool justBooted = static_cast<std::uint32_t>(startTick) <= static_cast<std::uint32_t>(kInitialUpdateAgeMs);
  ctx.cycle.LastUpdateTicks = justBooted ? startTick : TickAfter(startTick, -kInitialUpdateAgeMs);
  // Nothing has been answered yet: the controller counts as silent until it answers.
  ctx.link.LastAnswerTicks = ctx.cycle.LastUpdateTicks;
  ctx.TestTimeStartTicks = startTick;
}

}  // namespace quorlex
