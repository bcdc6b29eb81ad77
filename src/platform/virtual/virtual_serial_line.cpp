#include "platform/virtual/virtual_serial_line.h"

#include <algorithm>

#include "platform/virtual/virtual_platform.h"
#include "platform/virtual/virtual_serial_port.h"

namespace quorlex {

void VirtualSerialLine::SendToHost(const std::vector<std::uint8_t>& bytes) {
  const std::int64_t byteTime = ByteTimeMicros();
  std::int64_t at = std::max(platform_.NowMicros(), towardsHostFreeAt_);
  for (std::uint8_t byte : bytes) {
    at += byteTime;
    towardsHost_.push_back(ByteInFlight{at, byte});
  }
  towardsHostFreeAt_ = at;
  ScheduleArrival();
}

void VirtualSerialLine::InjectLineError(int commEventCode) {
  platform_.ScheduleAt(platform_.NowMicros(), [this, commEventCode] {
    if (hostPort_ != nullptr) hostPort_->RaiseLineError(commEventCode);
  });
}

bool VirtualSerialLine::HostPortOpen() const { return hostPort_ != nullptr; }

std::int64_t VirtualSerialLine::ByteTimeMicros() const {
  // A start bit, eight data bits and a stop bit per byte, rounded to the microsecond.
  return (10'000'000LL + baud_ / 2) / baud_;
}

void VirtualSerialLine::HostWrote(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return;
  HostWrite write;
  write.byteTime = ByteTimeMicros();
  write.start = std::max(platform_.NowMicros(), towardsPeerFreeAt_);
  write.end = write.start + write.byteTime * static_cast<std::int64_t>(bytes.size());
  write.bytes = bytes;
  towardsPeerFreeAt_ = write.end;
  ScheduleDelivery(write);
  towardsPeer_.push_back(std::move(write));
}

void VirtualSerialLine::ScheduleDelivery(HostWrite& write) {
  write.event = platform_.ScheduleAt(write.end, [this] {
    // Writes cross in order, so the one whose time has come is the first.
    HostWrite done = std::move(towardsPeer_.front());
    towardsPeer_.pop_front();
    if (peer_ != nullptr) peer_->OnHostBytes(done.bytes);
  });
}

std::size_t VirtualSerialLine::HostWrite::CrossedBy(std::int64_t now) const {
  if (now < start) return 0;
  return std::min(static_cast<std::size_t>((now - start) / byteTime), bytes.size());
}

void VirtualSerialLine::HostPortChanged(VirtualSerialPort* port, int baud) {
  // What arrived before the change belongs to the old state of the host end.
  SettleArrivals();
  hostPort_ = port;
  baud_ = baud;
}

int VirtualSerialLine::BytesTowardsPeer() const {
  const std::int64_t now = platform_.NowMicros();
  std::size_t waiting = 0;
  for (const HostWrite& write : towardsPeer_) waiting += write.bytes.size() - write.CrossedBy(now);
  return static_cast<int>(waiting);
}

void VirtualSerialLine::DrainTowardsPeer(std::int64_t limitMicros) {
  if (towardsPeer_.empty()) return;
  const std::int64_t now = platform_.NowMicros();
  platform_.SleepMicros(std::min(towardsPeer_.back().end, now + limitMicros) - now);
}

void VirtualSerialLine::FlushTowardsPeer() {
  const std::int64_t now = platform_.NowMicros();
  // Writes that have fully crossed are at the peer already (their delivery event may
  // still be pending). Of the rest, the bytes that have crossed arrive and everything
  // behind them is dropped.
  while (!towardsPeer_.empty() && towardsPeer_.back().end > now) {
    HostWrite& write = towardsPeer_.back();
    const std::size_t crossed = write.CrossedBy(now);
    platform_.Cancel(write.event);
    if (crossed == 0) {
      towardsPeer_.pop_back();
      continue;
    }
    write.bytes.resize(crossed);
    write.end = write.start + write.byteTime * static_cast<std::int64_t>(crossed);
    ScheduleDelivery(write);
    break;
  }
  towardsPeerFreeAt_ = std::min(towardsPeerFreeAt_, now);
}

void VirtualSerialLine::SettleArrivals() {
  const std::int64_t now = platform_.NowMicros();
  while (!towardsHost_.empty() && towardsHost_.front().at <= now) {
    std::uint8_t byte = towardsHost_.front().byte;
    towardsHost_.pop_front();
    // With no port open at the host end the byte is lost.
    if (hostPort_ != nullptr) hostPort_->Receive(byte);
  }
}

void VirtualSerialLine::DeliverArrivals() {
  arrivalEvent_ = 0;
  SettleArrivals();
  ScheduleArrival();
  if (hostPort_ != nullptr) hostPort_->RaiseReceiveEvents();
}

void VirtualSerialLine::ScheduleArrival() {
  if (arrivalEvent_ != 0 || towardsHost_.empty()) return;
  arrivalEvent_ = platform_.ScheduleAt(towardsHost_.front().at, [this] { DeliverArrivals(); });
}

}  // namespace quorlex
