#include "server/dbus/bus_connection.h"

#include <QAbstractEventDispatcher>

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace quorlex::dbus {
namespace {

// Messages handled per turn of the event loop, so that a peer flooding the bus cannot
// keep the serial line and the timers waiting.
constexpr int kMessagesPerTurn = 64;

std::uint64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

std::unique_ptr<BusConnection> BusConnection::Open(Kind kind, std::string& error) {
  sd_bus* bus = nullptr;
  const int r = kind == Kind::System ? sd_bus_open_system(&bus) : sd_bus_open_user(&bus);
  if (r < 0) {
    error = std::strerror(-r);
    return nullptr;
  }
  return std::make_unique<BusConnection>(bus);
}

BusConnection::BusConnection(sd_bus* bus) : bus_(bus) {
  const int fd = sd_bus_get_fd(bus_);
  readable_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  writable_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
  writable_->setEnabled(false);
  QObject::connect(readable_.get(), &QSocketNotifier::activated, [this] { Process(); });
  QObject::connect(writable_.get(), &QSocketNotifier::activated, [this] { Process(); });
  timeout_.setSingleShot(true);
  QObject::connect(&timeout_, &QTimer::timeout, [this] { Process(); });
  more_.setSingleShot(true);
  more_.setInterval(0);
  QObject::connect(&more_, &QTimer::timeout, [this] { Process(); });
  // A blocking call (the name's claim, a sender's credentials) reads what arrives
  // meanwhile into the bus's queue, where the descriptor no longer shows it: before
  // the event loop sleeps, the watch is brought up to date.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    blocking_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
      if (!processing_ && !lost_) Arm();
    });
  }
  Arm();
}

BusConnection::~BusConnection() {
  QObject::disconnect(blocking_);
  readable_.reset();
  writable_.reset();
  sd_bus_flush_close_unref(bus_);
}

const char* BusConnection::UniqueName() const {
  const char* name = nullptr;
  return sd_bus_get_unique_name(bus_, &name) >= 0 ? name : "";
}

void BusConnection::Send(sd_bus_message* message) {
  if (lost_) return;
  if (sd_bus_send(bus_, message, nullptr) < 0) return;
  // Outside the processing the descriptor may now have to be watched for writing.
  if (!processing_) Arm();
}

void BusConnection::Flush() {
  if (!lost_) sd_bus_flush(bus_);
}

void BusConnection::Process() {
  // A handler that pumped the event loop would come back here; the outer turn goes on
  // with what is left.
  if (processing_ || lost_) return;
  processing_ = true;
  int handled = 0;
  int r = 0;
  while (handled < kMessagesPerTurn && (r = sd_bus_process(bus_, nullptr)) > 0) ++handled;
  processing_ = false;
  if (r < 0) {
    lost_ = true;
    readable_->setEnabled(false);
    writable_->setEnabled(false);
    timeout_.stop();
    if (onLost_) onLost_();
    return;
  }
  if (r > 0) more_.start();
  Arm();
}

void BusConnection::Arm() {
  const int events = sd_bus_get_events(bus_);
  if (events < 0) return;
  const bool write = (events & POLLOUT) != 0;
  if (writable_->isEnabled() != write) writable_->setEnabled(write);
  std::uint64_t due = 0;
  if (sd_bus_get_timeout(bus_, &due) < 0 || due == UINT64_MAX) {
    timeout_.stop();
    return;
  }
  // Checked before each sleep of the event loop: a timer already set for the same
  // moment stays as it is.
  if (timeout_.isActive() && due == armedDue_) return;
  armedDue_ = due;
  const std::uint64_t now = MonotonicMicroseconds();
  const std::uint64_t waitUs = due > now ? due - now : 0;
  timeout_.start(static_cast<int>(std::min<std::uint64_t>((waitUs + 999) / 1000, 1u << 30)));
}

}  // namespace quorlex::dbus
