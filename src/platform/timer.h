#pragma once

#include <functional>

namespace quorlex {

// A repeating timer with the classic Interval/Enabled semantics: it fires every
// Interval ms while Enabled and Interval > 0; enabling it or changing the interval
// restarts the count. A new timer is disabled with interval 0. Events are delivered on
// the server's one thread, from the event loop (or from Platform::Pump inside a wait); a
// timer whose handler is still running (inside a wait) skips its ticks until it returns.
//
// Where the count starts: a restart from anywhere but the timer's own handler counts
// from that moment. A restart from inside its own handler, and the next tick of a timer
// left running, count from the moment the event being handled was due, not from when
// the handler got to run: a chain of steps re-armed from its handler keeps its pace
// whatever the wake-up's lateness and the handler's own time. When that next moment
// has already passed (the handler ran longer than the interval), the next event comes
// at once, and only one: the count goes on from then, with no burst of missed ticks.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void SetInterval(int milliseconds) = 0;
  virtual int Interval() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
};

using TimerHandler = std::function<void()>;

}  // namespace quorlex
