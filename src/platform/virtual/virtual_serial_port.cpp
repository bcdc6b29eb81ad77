#include "platform/virtual/virtual_serial_port.h"

#include <algorithm>

#include "platform/serial_errors.h"
#include "platform/virtual/virtual_serial_line.h"

namespace quorlex {

VirtualSerialPort::VirtualSerialPort(VirtualSerialLine& line) : line_(line) {}

VirtualSerialPort::~VirtualSerialPort() {
  *alive_ = false;
  if (open_) line_.HostPortChanged(nullptr, settings_.baud);
}

void VirtualSerialPort::SetCommPort(int port) {
  if (open_) throw PortAlreadyOpen();
  commPort_ = port;
}

void VirtualSerialPort::SetSettings(const std::string& settings) {
  settings_ = ParseSerialSettings(settings);
  settingsText_ = settings;
  if (open_) line_.HostPortChanged(this, settings_.baud);
}

void VirtualSerialPort::SetPortOpen(bool open) {
  if (open) {
    if (open_) throw PortAlreadyOpen();
    if (!IsValidCommPort(commPort_)) throw InvalidPortNumber();
    // The line has one host end; a second port on it is a port already in use.
    if (line_.hostPort_ != nullptr) throw PortAlreadyOpen();
    line_.HostPortChanged(this, settings_.baud);
    open_ = true;
  } else if (open_) {
    line_.HostPortChanged(nullptr, settings_.baud);
    open_ = false;
    in_.clear();
    receivedSinceEvent_ = false;
    overflowSinceEvent_ = false;
  }
}

void VirtualSerialPort::SetInBufferSize(int bytes) {
  if (bytes <= 0) throw InvalidPropertyValue();
  inBufferSize_ = bytes;
}

void VirtualSerialPort::SetOutBufferSize(int bytes) {
  if (bytes <= 0) throw InvalidPropertyValue();
  outBufferSize_ = bytes;
}

int VirtualSerialPort::InBufferCount() const {
  if (!open_) throw DeviceNotOpen();
  // Bytes that reached the port while nothing was dispatched are in the buffer already.
  line_.SettleArrivals();
  return static_cast<int>(in_.size());
}

void VirtualSerialPort::ClearInBuffer() {
  if (!open_) throw DeviceNotOpen();
  line_.SettleArrivals();
  in_.clear();
}

int VirtualSerialPort::OutBufferCount() const {
  if (!open_) throw DeviceNotOpen();
  return line_.BytesTowardsPeer();
}

void VirtualSerialPort::ClearOutBuffer() {
  if (!open_) throw DeviceNotOpen();
  // As on a real port: what was handed over gets its line time to leave first.
  line_.DrainTowardsPeer(TransmitDrainLimitMicros(settings_, static_cast<std::size_t>(line_.BytesTowardsPeer())));
  line_.FlushTowardsPeer();
}

std::vector<std::uint8_t> VirtualSerialPort::Input() {
  if (!open_) throw DeviceNotOpen();
  line_.SettleArrivals();
  std::size_t count = in_.size();
  if (inputLen_ > 0) count = std::min(count, static_cast<std::size_t>(inputLen_));
  std::vector<std::uint8_t> bytes(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(count));
  in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(count));
  return bytes;
}

void VirtualSerialPort::Output(const std::vector<std::uint8_t>& bytes) {
  if (!open_) throw DeviceNotOpen();
  line_.HostWrote(bytes);
}

void VirtualSerialPort::Receive(std::uint8_t byte) {
  if (static_cast<int>(in_.size()) >= inBufferSize_) {
    overflowSinceEvent_ = true;
    return;
  }
  in_.push_back(byte);
  receivedSinceEvent_ = true;
}

void VirtualSerialPort::RaiseReceiveEvents() {
  if (overflowSinceEvent_) {
    overflowSinceEvent_ = false;
    if (!Raise(comEventRxOver)) return;
  }
  if (!receivedSinceEvent_) return;
  receivedSinceEvent_ = false;
  if (rThreshold_ > 0 && static_cast<int>(in_.size()) >= rThreshold_) Raise(comEvReceive);
}

void VirtualSerialPort::RaiseLineError(int code) { Raise(code); }

bool VirtualSerialPort::Raise(int code) {
  commEvent_ = code;
  if (!OnComm) return true;
  std::shared_ptr<bool> alive = alive_;
  std::function<void()> handler = OnComm;
  handler();
  return *alive;
}

}  // namespace quorlex
