#pragma once

#include <memory>

#include "platform/timer.h"
#include "platform/timer_schedule.h"

class QSocketNotifier;

namespace quorlex {

// A timer on the Qt event loop with the classic Interval/Enabled semantics. Its events
// come from a timerfd set to absolute deadlines on the monotonic clock, to the
// microsecond: the event loop's own timers wait in whole milliseconds, and a chain of
// 5 and 10 ms steps would gather that rounding at every step.
class QtTimer : public Timer {
 public:
  explicit QtTimer(TimerHandler onTimer);
  ~QtTimer() override;
  QtTimer(const QtTimer&) = delete;
  QtTimer& operator=(const QtTimer&) = delete;

  void SetInterval(int milliseconds) override;
  int Interval() const override { return schedule_.Interval(); }
  void SetEnabled(bool enabled) override;
  bool Enabled() const override { return schedule_.Enabled(); }

 private:
  // Sets the timerfd to the schedule's deadline, or disarms it.
  void Program();
  void OnExpired();

  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  TimerSchedule schedule_;
  // Shared so that a handler that deletes its own timer keeps running safely.
  std::shared_ptr<TimerHandler> onTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool firing_ = false;
};

}  // namespace quorlex
