#include "platform/virtual/virtual_timer.h"

#include "platform/virtual/virtual_platform.h"

namespace quorlex {

VirtualTimer::VirtualTimer(VirtualPlatform& platform, TimerHandler onTimer)
    : platform_(platform), onTimer_(std::make_shared<TimerHandler>(std::move(onTimer))) {}

VirtualTimer::~VirtualTimer() {
  *alive_ = false;
  if (tick_ != 0) platform_.Cancel(tick_);
}

void VirtualTimer::SetInterval(int milliseconds) {
  schedule_.SetInterval(milliseconds, platform_.NowMicros());
  Schedule();
}

void VirtualTimer::SetEnabled(bool enabled) {
  if (enabled == schedule_.Enabled()) return;
  schedule_.SetEnabled(enabled, platform_.NowMicros());
  Schedule();
}

void VirtualTimer::Schedule() {
  if (tick_ != 0) platform_.Cancel(tick_);
  tick_ = 0;
  if (const auto deadline = schedule_.Deadline()) tick_ = platform_.ScheduleAt(*deadline, [this] { Fire(); });
}

void VirtualTimer::Fire() {
  tick_ = 0;
  // A tick that falls due while the handler waits is skipped, as the event loop does.
  const bool run = schedule_.Fire(platform_.NowMicros());
  Schedule();
  if (!run) return;
  if (*onTimer_) {
    std::shared_ptr<bool> alive = alive_;
    std::shared_ptr<TimerHandler> handler = onTimer_;
    (*handler)();
    if (!*alive) return;
  }
  schedule_.HandlerReturned();
}

}  // namespace quorlex
