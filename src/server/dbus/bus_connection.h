#pragma once

#include <QSocketNotifier>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <systemd/sd-bus.h>

namespace quorlex::dbus {

// The server's connection to the bus, driven by the Qt event loop on the one thread:
// a socket notifier reads and writes the bus's descriptor, a timer serves its
// time-outs, and every message is handled in that thread's own events. No handler may
// pump the event loop: a handler runs inside the bus's processing, which does not
// nest.
class BusConnection {
 public:
  enum class Kind { Session, System };
  // Connects to the bus; on failure returns null and sets error.
  static std::unique_ptr<BusConnection> Open(Kind kind, std::string& error);
  // Takes over a bus connection opened elsewhere (a test's own).
  explicit BusConnection(sd_bus* bus);
  ~BusConnection();
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;

  sd_bus* Bus() const { return bus_; }
  const char* UniqueName() const;
  // Hands a message to the bus; it is written as the descriptor takes it.
  void Send(sd_bus_message* message);
  // Writes what is queued, waiting for the bus as long as it takes.
  void Flush();
  // Whether the connection to the bus has been lost.
  bool Lost() const { return lost_; }
  // Called once when the connection is lost.
  void SetLostHandler(std::function<void()> handler) { onLost_ = std::move(handler); }

 private:
  void Process();
  void Arm();

  sd_bus* bus_;
  std::unique_ptr<QSocketNotifier> readable_;
  std::unique_ptr<QSocketNotifier> writable_;
  QTimer timeout_;
  // The moment (CLOCK_MONOTONIC, microseconds) the time-out timer was set for.
  std::uint64_t armedDue_ = 0;
  // Asks for more processing from the event loop when a batch left messages read.
  QTimer more_;
  bool processing_ = false;
  bool lost_ = false;
  std::function<void()> onLost_;
  QMetaObject::Connection blocking_;
};

}  // namespace quorlex::dbus
