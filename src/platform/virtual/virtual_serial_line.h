#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace quorlex {

class VirtualPlatform;
class VirtualSerialPort;

// The device end of the virtual serial line. Bytes the host writes reach the peer
// after their line time; bytes the peer sends reach the host's port one by one at the
// line's baud rate (10 bits a byte), after an optional device latency.
class SerialPeer {
 public:
  virtual ~SerialPeer() = default;
  // Bytes from one host write, delivered when the last of them has crossed the line.
  virtual void OnHostBytes(const std::vector<std::uint8_t>& bytes) = 0;
};

class VirtualSerialLine {
 public:
  explicit VirtualSerialLine(VirtualPlatform& platform) : platform_(platform) {}

  void Attach(SerialPeer* peer) { peer_ = peer; }

  // Queues bytes towards the host behind those still in flight.
  void SendToHost(const std::vector<std::uint8_t>& bytes);
  // Raises a line-error event (comEventFrame, comEventOverrun, ...) at the host port.
  void InjectLineError(int commEventCode);

  // The host port's baud rate from its settings text; 9600 until it is set.
  int BaudRate() const { return baud_; }
  bool HostPortOpen() const;
  // Microseconds one byte takes on the line at the current baud rate.
  std::int64_t ByteTimeMicros() const;

 private:
  friend class VirtualSerialPort;
  void HostWrote(const std::vector<std::uint8_t>& bytes);
  void HostPortChanged(VirtualSerialPort* port, int baud);
  // Bytes of host writes that have not fully crossed the line yet.
  int BytesTowardsPeer() const;
  // Blocks, without dispatching, until every host write has crossed or limitMicros
  // have passed.
  void DrainTowardsPeer(std::int64_t limitMicros);
  // Drops the bytes of host writes that have not fully crossed the line yet.
  void FlushTowardsPeer();
  // Hands the bytes that have reached the host end by now to the host port (or drops
  // them when no port is open); the port raises its events from DeliverArrivals.
  void SettleArrivals();
  void DeliverArrivals();
  void ScheduleArrival();

  struct ByteInFlight {
    std::int64_t at;  // when the byte has fully arrived
    std::uint8_t byte;
  };
  struct HostWrite {
    std::int64_t start;
    std::int64_t end;
    std::int64_t byteTime;
    std::vector<std::uint8_t> bytes;
    std::uint64_t event;
    // Bytes of this write that have fully crossed the line by `now`.
    std::size_t CrossedBy(std::int64_t now) const;
  };
  // Hands the write to the peer when its last byte has crossed.
  void ScheduleDelivery(HostWrite& write);

  VirtualPlatform& platform_;
  SerialPeer* peer_ = nullptr;
  VirtualSerialPort* hostPort_ = nullptr;
  int baud_ = 9600;
  std::int64_t towardsHostFreeAt_ = 0;  // when the line to the host is next idle
  std::int64_t towardsPeerFreeAt_ = 0;
  std::deque<ByteInFlight> towardsHost_;
  std::uint64_t arrivalEvent_ = 0;
  std::deque<HostWrite> towardsPeer_;  // in line order; those still to cross are last
};

}  // namespace quorlex
