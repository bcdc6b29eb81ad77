#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "platform/serial_settings.h"

namespace quorlex {

class VirtualSerialLine;

// The host end of the virtual serial line. Opening it attaches it to the line (one host
// port at a time); received bytes collect in its buffer up to InBufferSize.
class VirtualSerialPort : public SerialPort {
 public:
  explicit VirtualSerialPort(VirtualSerialLine& line);
  ~VirtualSerialPort() override;
  VirtualSerialPort(const VirtualSerialPort&) = delete;
  VirtualSerialPort& operator=(const VirtualSerialPort&) = delete;

  void SetCommPort(int port) override;
  int CommPort() const override { return commPort_; }
  void SetSettings(const std::string& settings) override;
  std::string Settings() const override { return settingsText_; }
  void SetPortOpen(bool open) override;
  bool PortOpen() const override { return open_; }

  void SetInputLen(int count) override { inputLen_ = count; }
  void SetHandshaking(Handshaking mode) override { handshaking_ = mode; }
  void SetInBufferSize(int bytes) override;
  void SetOutBufferSize(int bytes) override;
  void SetDTREnable(bool on) override { dtr_ = on; }
  void SetRTSEnable(bool on) override { rts_ = on; }
  void SetEOFEnable(bool on) override { eof_ = on; }
  void SetRThreshold(int bytes) override { rThreshold_ = bytes; }
  int RThreshold() const override { return rThreshold_; }
  void SetSThreshold(int bytes) override { sThreshold_ = bytes; }

  int InBufferCount() const override;
  void ClearInBuffer() override;
  int OutBufferCount() const override;
  // Waits on the virtual clock for the bytes already handed over to cross, at most their
  // line time plus a margin, then drops what has not crossed.
  void ClearOutBuffer() override;

  std::vector<std::uint8_t> Input() override;
  void Output(const std::vector<std::uint8_t>& bytes) override;

  int CommEvent() const override { return commEvent_; }

  // Modem-control and handshaking state, for tests of the configuration.
  bool DTREnable() const { return dtr_; }
  bool RTSEnable() const { return rts_; }
  Handshaking HandshakingMode() const { return handshaking_; }

 private:
  friend class VirtualSerialLine;
  // A byte that has reached the port; dropped (and reported) when the buffer is full.
  void Receive(std::uint8_t byte);
  // Raises the events for what Receive collected: receive overflow, then data received.
  void RaiseReceiveEvents();
  void RaiseLineError(int code);
  // Runs OnComm with the code; returns false when the handler deleted the port.
  bool Raise(int code);

  VirtualSerialLine& line_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int commPort_ = 1;
  std::string settingsText_ = "9600,N,8,1";
  SerialSettings settings_;
  bool open_ = false;
  int inputLen_ = 0;
  Handshaking handshaking_ = Handshaking::None;
  int inBufferSize_ = 1024;
  int outBufferSize_ = 512;
  bool dtr_ = false;
  bool rts_ = false;
  bool eof_ = false;
  int rThreshold_ = 0;
  int sThreshold_ = 0;
  int commEvent_ = 0;
  std::deque<std::uint8_t> in_;
  bool receivedSinceEvent_ = false;
  bool overflowSinceEvent_ = false;
};

}  // namespace quorlex
