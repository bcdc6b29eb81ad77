#include "dynotests/crossing_tick.h"

#include "core/process_context.h"
#include "core/tick_count.h"
#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

double InterpolateCrossingTick(double y1, double y2, double x1, double x2, float target) {
  const float d = CSng(x1 - x2);
  if (d == 0.0f) return x2;
  const float slope = CSng((y1 - y2) / d);
  const float intercept = CSng(y1 - static_cast<double>(slope) * x1);
  if (slope == 0.0f) throw RuntimeError::DivisionByZero();
  return (static_cast<double>(target) - intercept) / slope;
}

std::int32_t CrossingTickFromStore(ProcessContext& ctx, float target) {
  const DyneStore& s = ctx.store;
  // Interpolated on ticks counted from the earlier sample: the counter may wrap between
  // the two samples, and a float line through ticks near 2^31 is off by far more than
  // the few milliseconds a crossing needs.
  try {
    const double since = InterpolateCrossingTick(s.PreviousSpeedMPH, s.PrimarySpeedMPH, 0.0,
                                                 TicksSince(s.LastSpeedTicks, s.PreviousSpeedTicks), target);
    return TickAfter(s.PreviousSpeedTicks, CLng(since));
  } catch (const RuntimeError&) {
    return s.LastSpeedTicks;
  }
}

std::string CrossingLine(const ProcessContext& ctx, std::int16_t pass, float target, std::int32_t tick) {
  const DyneStore& s = ctx.store;
  return "PP-Pas:" + FormatNumber(pass, "00") + "  Y1,2:" + FormatNumber(s.PreviousSpeedMPH, "00.0") + "," +
         FormatNumber(s.PrimarySpeedMPH, "00.0") + "  X1,2:" + FormatNumber(s.PreviousSpeedTicks, "00000000") + "," +
         FormatNumber(s.LastSpeedTicks, "00000000") + "  Tgt:" + FormatNumber(target, "00.0") +
         " TT:" + FormatNumber(tick, "00000000");
}

}  // namespace quorlex
