#include "readings/readings_age.h"

#include "core/process_context.h"
#include "core/tick_count.h"

namespace quorlex {

bool ReadingsStopped(const ProcessContext& ctx) {
  return ctx.Connected && ctx.AutoUpdateEnabled &&
         TicksSince(ctx.platform.TickCount(), ctx.link.LastAnswerTicks) > kReadingsStopMs;
}

}  // namespace quorlex
