/*
 * Puts a recorder between the server and its serial port. RecordingPlatform wraps the port its
 * base platform creates in a RecordingSerialPort, which forwards the calls and appends an event
 * for the bytes that pass. The ports write into the platform's own record, so they must be
 * destroyed before the platform. PollsFrom reads the finished list.
 */
#pragma once

// What crossed the serial line and when, seen from the server's side of its port: each
// write and each batch of bytes the link took in, with the time of the call.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/serial_port.h"

namespace quorlex::bench {

struct LineEvent {
  std::int64_t micros;
  bool fromHost;
  std::vector<std::uint8_t> bytes;
};

using MicrosClock = std::function<std::int64_t()>;

// Passes every call to the port underneath and notes the bytes of Output and Input.
class RecordingSerialPort : public SerialPort {
 public:
  RecordingSerialPort(std::unique_ptr<SerialPort> port, MicrosClock clock, std::vector<LineEvent>& record)
      : port_(std::move(port)), clock_(std::move(clock)), record_(record) {
    // OnComm is looked up when the event comes, so a handler set after construction is still
    // called. The lambda holds this, so the object must stay at its address.
    port_->OnComm = [this] {
      if (OnComm) OnComm();
    };
  }

  void SetCommPort(int port) override { port_->SetCommPort(port); }
  int CommPort() const override { return port_->CommPort(); }
  void SetSettings(const std::string& settings) override { port_->SetSettings(settings); }
  std::string Settings() const override { return port_->Settings(); }
  void SetPortOpen(bool open) override { port_->SetPortOpen(open); }
  bool PortOpen() const override { return port_->PortOpen(); }
  void SetInputLen(int count) override { port_->SetInputLen(count); }
  void SetHandshaking(Handshaking mode) override { port_->SetHandshaking(mode); }
  void SetInBufferSize(int bytes) override { port_->SetInBufferSize(bytes); }
  void SetOutBufferSize(int bytes) override { port_->SetOutBufferSize(bytes); }
  void SetDTREnable(bool on) override { port_->SetDTREnable(on); }
  void SetRTSEnable(bool on) override { port_->SetRTSEnable(on); }
  void SetEOFEnable(bool on) override { port_->SetEOFEnable(on); }
  void SetRThreshold(int bytes) override { port_->SetRThreshold(bytes); }
  int RThreshold() const override { return port_->RThreshold(); }
  void SetSThreshold(int bytes) override { port_->SetSThreshold(bytes); }
  int InBufferCount() const override { return port_->InBufferCount(); }
  void ClearInBuffer() override { port_->ClearInBuffer(); }
  int OutBufferCount() const override { return port_->OutBufferCount(); }
  void ClearOutBuffer() override { port_->ClearOutBuffer(); }
  int CommEvent() const override { return port_->CommEvent(); }

  std::vector<std::uint8_t> Input() override {
    std::vector<std::uint8_t> bytes = port_->Input();
    // A read that yields nothing leaves no event. The time is that of the read, which can be later
    // than the bytes' arrival.
    if (recording && !bytes.empty()) record_.push_back({clock_(), false, bytes});
    return bytes;
  }
  void Output(const std::vector<std::uint8_t>& bytes) override {
    // Noted before the write, so that a reply taken in during Output still comes after its frame.
    if (recording) record_.push_back({clock_(), true, bytes});
    port_->Output(bytes);
  }

  bool recording = true;

 private:
  std::unique_ptr<SerialPort> port_;
  MicrosClock clock_;
  std::vector<LineEvent>& record_;
};

// A platform whose serial ports record their traffic into `record`.
template <class Base>
class RecordingPlatform : public Base {
 public:
  template <class... Args>
  explicit RecordingPlatform(MicrosClock clock, Args&&... args) : Base(std::forward<Args>(args)...), clock_(std::move(clock)) {}

  // Each port gets a copy of the clock and the same record, so the events of several ports stand
  // in one list in call order.
  std::unique_ptr<SerialPort> CreateSerialPort() override {
    return std::make_unique<RecordingSerialPort>(Base::CreateSerialPort(), clock_, record);
  }

  // May be cleared while ports are open, since they refer to the vector itself and go on appending
  // to it.
  std::vector<LineEvent> record;

 private:
  MicrosClock clock_;
};

}  // namespace quorlex::bench
