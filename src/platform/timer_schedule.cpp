#include "platform/timer_schedule.h"

#include <algorithm>

namespace quorlex {

void TimerSchedule::SetInterval(int milliseconds, std::int64_t now) {
  interval_ = milliseconds;
  Restart(now);
}

void TimerSchedule::SetEnabled(bool enabled, std::int64_t now) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Restart(now);
}

bool TimerSchedule::Fire(std::int64_t now) {
  if (!deadline_) return false;
  const std::int64_t due = *deadline_;
  deadline_ = Next(due, now);
  if (handlerDue_) return false;
  handlerDue_ = due;
  return true;
}

void TimerSchedule::Restart(std::int64_t now) {
  if (!enabled_ || interval_ <= 0) {
    deadline_.reset();
    return;
  }
  // Re-armed by its own handler, the count starts when that event was due: neither the
  // wake-up's lateness nor the handler's own time stretches a chain of steps.
  deadline_ = Next(handlerDue_.value_or(now), now);
}

std::int64_t TimerSchedule::Next(std::int64_t from, std::int64_t now) const {
  // Late by more than an interval: one event at once, never a burst to catch up.
  return std::max(from + std::int64_t{interval_} * 1000, now);
}

}  // namespace quorlex
