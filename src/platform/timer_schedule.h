#pragma once

#include <cstdint>
#include <optional>

namespace quorlex {

// When a Timer's next event is due, in microseconds of a monotonic clock that the
// caller reads: the rules of timer.h without the waiting, so that both platforms keep
// their timers' deadlines alike and the rules can be checked against a clock of one's own.
class TimerSchedule {
 public:
  void SetInterval(int milliseconds, std::int64_t now);
  int Interval() const { return interval_; }
  void SetEnabled(bool enabled, std::int64_t now);
  bool Enabled() const { return enabled_; }

  // The pending event; none while stopped.
  std::optional<std::int64_t> Deadline() const { return deadline_; }

  // The pending event has come. The next one is then due a full interval after this one
  // was due, or at once when that moment has passed. Returns whether the handler is to
  // run: not while it is still running from an earlier event, whose tick is skipped.
  bool Fire(std::int64_t now);
  // The handler started by Fire has returned.
  void HandlerReturned() { handlerDue_.reset(); }

 private:
  void Restart(std::int64_t now);
  std::int64_t Next(std::int64_t from, std::int64_t now) const;

  int interval_ = 0;
  bool enabled_ = false;
  std::optional<std::int64_t> deadline_;
  std::optional<std::int64_t> handlerDue_;  // when the event whose handler runs was due
};

}  // namespace quorlex
