#pragma once

#include <cstdint>
#include <memory>

#include "platform/timer.h"
#include "platform/timer_schedule.h"

namespace quorlex {

class VirtualPlatform;

// A timer on the virtual clock: each tick is one event of the platform's loop.
class VirtualTimer : public Timer {
 public:
  VirtualTimer(VirtualPlatform& platform, TimerHandler onTimer);
  ~VirtualTimer() override;
  VirtualTimer(const VirtualTimer&) = delete;
  VirtualTimer& operator=(const VirtualTimer&) = delete;

  void SetInterval(int milliseconds) override;
  int Interval() const override { return schedule_.Interval(); }
  void SetEnabled(bool enabled) override;
  bool Enabled() const override { return schedule_.Enabled(); }

 private:
  // Puts the schedule's deadline, if any, in place of the pending tick.
  void Schedule();
  void Fire();

  VirtualPlatform& platform_;
  // Shared so that a handler that deletes its own timer keeps running safely.
  std::shared_ptr<TimerHandler> onTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  TimerSchedule schedule_;
  std::uint64_t tick_ = 0;  // pending event, 0 for none
};

}  // namespace quorlex
