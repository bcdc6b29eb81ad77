#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorlex {

// Event codes the serial port reports in CommEvent() when OnComm runs.
enum CommEventCode : int {
  comEvSend = 1,
  comEvReceive = 2,
  comEventFrame = 1004,
  comEventOverrun = 1006,
  comEventRxOver = 1008,
  comEventRxParity = 1009,
  comEventTxFull = 1010,
  comEventDCB = 1011,
};

enum class Handshaking { None, XonXoff, RtsCts, RtsCtsXonXoff };

// The serial communications control the link is built on: port number and settings
// text ("9600,N,8,1"), thresholds, buffer sizes and counts, DTR/RTS, raw byte input.
// With RThreshold n > 0 an OnComm(comEvReceive) is raised whenever bytes arrive and at
// least n are waiting; line errors raise OnComm with their code. Failures to open or
// configure throw RuntimeError with the control's classic numbers (8002 "Invalid port
// number", 8005 "Port already open", 8010 "The hardware is not available",
// 8012 "The device is not open", 380 "Invalid property value").
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  virtual void SetCommPort(int port) = 0;
  virtual int CommPort() const = 0;
  virtual void SetSettings(const std::string& settings) = 0;
  virtual std::string Settings() const = 0;
  virtual void SetPortOpen(bool open) = 0;
  virtual bool PortOpen() const = 0;

  virtual void SetInputLen(int count) = 0;  // 0: Input() takes everything waiting
  virtual void SetHandshaking(Handshaking mode) = 0;
  virtual void SetInBufferSize(int bytes) = 0;
  virtual void SetOutBufferSize(int bytes) = 0;
  virtual void SetDTREnable(bool on) = 0;
  virtual void SetRTSEnable(bool on) = 0;
  virtual void SetEOFEnable(bool on) = 0;
  virtual void SetRThreshold(int bytes) = 0;
  virtual int RThreshold() const = 0;
  virtual void SetSThreshold(int bytes) = 0;

  virtual int InBufferCount() const = 0;
  virtual void ClearInBuffer() = 0;  // InBufferCount = 0
  virtual int OutBufferCount() const = 0;
  // OutBufferCount = 0, without taking back what was already handed over: those bytes
  // get their line time (plus a small margin) to leave before the rest is dropped.
  virtual void ClearOutBuffer() = 0;

  virtual std::vector<std::uint8_t> Input() = 0;
  virtual void Output(const std::vector<std::uint8_t>& bytes) = 0;

  virtual int CommEvent() const = 0;

  // The OnComm event; runs on the server's thread, CommEvent() tells why.
  std::function<void()> OnComm;
};

}  // namespace quorlex
