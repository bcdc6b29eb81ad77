#pragma once

#include <linux/serial.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "platform/serial_settings.h"

class QSocketNotifier;

namespace quorlex {

// The device path for a port number, when the configuration names one.
using SerialDeviceResolver = std::function<std::optional<std::string>(int port)>;

// A serial port on a POSIX tty in raw mode. Port n is the resolver's device path, or
// /dev/ttyS<n-1> when it has none. Received bytes are read as soon as the event loop
// sees them (a socket notifier on the descriptor) into a buffer of InBufferSize bytes;
// writes the driver cannot take at once wait in our own buffer and follow as it drains.
// Needs a running Qt application object.
class TermiosSerialPort : public SerialPort {
 public:
  explicit TermiosSerialPort(SerialDeviceResolver resolver = {});
  ~TermiosSerialPort() override;
  TermiosSerialPort(const TermiosSerialPort&) = delete;
  TermiosSerialPort& operator=(const TermiosSerialPort&) = delete;

  void SetCommPort(int port) override;
  int CommPort() const override { return commPort_; }
  void SetSettings(const std::string& settings) override;
  std::string Settings() const override { return settingsText_; }
  void SetPortOpen(bool open) override;
  bool PortOpen() const override { return fd_ >= 0; }

  void SetInputLen(int count) override { inputLen_ = count; }
  void SetHandshaking(Handshaking mode) override;
  void SetInBufferSize(int bytes) override;
  void SetOutBufferSize(int bytes) override;
  void SetDTREnable(bool on) override;
  void SetRTSEnable(bool on) override;
  void SetEOFEnable(bool on) override { eof_ = on; }
  void SetRThreshold(int bytes) override { rThreshold_ = bytes; }
  int RThreshold() const override { return rThreshold_; }
  void SetSThreshold(int bytes) override { sThreshold_ = bytes; }

  int InBufferCount() const override;
  void ClearInBuffer() override;
  int OutBufferCount() const override;
  // Waits for the bytes already handed over to leave, at most their line time plus a
  // margin, then drops what is still waiting.
  void ClearOutBuffer() override;

  std::vector<std::uint8_t> Input() override;
  void Output(const std::vector<std::uint8_t>& bytes) override;

  int CommEvent() const override { return commEvent_; }

  // The device path port opens.
  std::string DevicePath(int port) const;

 private:
  void Open();
  void Close();
  void ApplyLineSettings();
  void ApplyModemLine(int line, bool on);
  // Moves what the driver holds into the receive buffer; bytes beyond InBufferSize are
  // dropped and reported as a receive overflow.
  void ReadAvailable();
  // Hands waiting output to the driver; returns the errno of a failed write, or 0.
  int WritePending();
  // Bytes the driver holds that have not yet gone out.
  int DriverQueued() const;
  // Blocks until everything handed over has gone to the driver and the driver has sent
  // it, or until the limit for that many bytes at the line's settings has passed.
  void DrainOutput();
  void OnReadable();
  void OnWritable();
  // Raises one event per kind of line error counted by the driver since the last look.
  bool RaiseLineErrors();
  // Runs OnComm with the code; returns false when the handler deleted the port.
  bool Raise(int code);

  SerialDeviceResolver resolver_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int commPort_ = 1;
  std::string settingsText_ = "9600,N,8,1";
  SerialSettings settings_;
  std::string path_;
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> readNotifier_;
  std::unique_ptr<QSocketNotifier> writeNotifier_;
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
  std::vector<std::uint8_t> out_;  // accepted by Output, not yet taken by the driver
  bool received_ = false;
  bool overflowed_ = false;
  bool lineCountersSupported_ = false;
  serial_icounter_struct lineCounters_{};
};

}  // namespace quorlex
