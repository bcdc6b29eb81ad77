#include "readings/update_cycle_state.h"
#include "core/process_context.h"

namespace quorlex {

namespace {
constexpr std::int32_t kInitialUpdateAgeMs = 10000;
}

void SetReadingsStartValues(ProcessContext& ctx, std::int32_t startTick) {
  ctx.cycle.LastUpdateTicks = startTick > kInitialUpdateAgeMs ? startTick - kInitialUpdateAgeMs : startTick;
  ctx.TestTimeStartTicks = startTick;
}

}  // namespace quorlex
