#include "platform/qt/qt_timer.h"

#include <QSocketNotifier>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

namespace quorlex {

namespace {

std::int64_t MonotonicMicros() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000;
}

}  // namespace

QtTimer::QtTimer(TimerHandler onTimer) : onTimer_(std::make_shared<TimerHandler>(std::move(onTimer))) {
  fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { OnExpired(); });
}

QtTimer::~QtTimer() {
  *alive_ = false;
  notifier_->setEnabled(false);
  notifier_->disconnect();
  ::close(fd_);
  // Deleted from inside its own event: let the event loop free the notifier once it has returned.
  if (firing_) notifier_.release()->deleteLater();
}

void QtTimer::SetInterval(int milliseconds) {
  schedule_.SetInterval(milliseconds, MonotonicMicros());
  Program();
}

void QtTimer::SetEnabled(bool enabled) {
  if (enabled == schedule_.Enabled()) return;
  schedule_.SetEnabled(enabled, MonotonicMicros());
  Program();
}

void QtTimer::Program() {
  // All zero disarms the timer: no deadline, no event.
  itimerspec expiry{};
  if (const auto deadline = schedule_.Deadline()) {
    // An absolute time of 0 would disarm; any real deadline lies well after boot.
    const std::int64_t at = std::max<std::int64_t>(*deadline, 1);
    expiry.it_value.tv_sec = static_cast<time_t>(at / 1'000'000);
    expiry.it_value.tv_nsec = static_cast<long>(at % 1'000'000) * 1000;
  }
  if (::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &expiry, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "timerfd_settime");
  }
}

void QtTimer::OnExpired() {
  std::uint64_t expirations = 0;
  // Nothing to read: the timer was set anew after the loop saw it expire.
  if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations) return;
  const bool run = schedule_.Fire(MonotonicMicros());
  Program();
  if (!run) return;
  if (*onTimer_) {
    firing_ = true;
    std::shared_ptr<bool> alive = alive_;
    std::shared_ptr<TimerHandler> handler = onTimer_;
    (*handler)();
    if (!*alive) return;
    firing_ = false;
  }
  schedule_.HandlerReturned();
}

}  // namespace quorlex
