#include "platform/posix/termios_serial_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/posix/termios_settings.h"
#include "platform/serial_errors.h"

namespace quorlex {

namespace {

std::string Reason(const std::string& path, int error) { return path + ": " + std::strerror(error); }

}  // namespace

TermiosSerialPort::TermiosSerialPort(SerialDeviceResolver resolver) : resolver_(std::move(resolver)) {}

TermiosSerialPort::~TermiosSerialPort() {
  *alive_ = false;
  Close();
}

std::string TermiosSerialPort::DevicePath(int port) const {
  if (resolver_) {
    if (std::optional<std::string> path = resolver_(port)) return *path;
  }
  return "/dev/ttyS" + std::to_string(port - 1);
}

void TermiosSerialPort::SetCommPort(int port) {
  if (PortOpen()) throw PortAlreadyOpen();
  commPort_ = port;
}

void TermiosSerialPort::SetSettings(const std::string& settings) {
  SerialSettings parsed = ParseSerialSettings(settings);
  termios check{};
  ConfigureTermios(check, parsed, handshaking_);  // rejects what the driver cannot do
  settings_ = parsed;
  settingsText_ = settings;
  if (PortOpen()) ApplyLineSettings();
}

void TermiosSerialPort::SetHandshaking(Handshaking mode) {
  handshaking_ = mode;
  if (PortOpen()) ApplyLineSettings();
}

void TermiosSerialPort::SetInBufferSize(int bytes) {
  if (bytes <= 0) throw InvalidPropertyValue();
  inBufferSize_ = bytes;
}

void TermiosSerialPort::SetOutBufferSize(int bytes) {
  if (bytes <= 0) throw InvalidPropertyValue();
  outBufferSize_ = bytes;
}

void TermiosSerialPort::SetDTREnable(bool on) {
  dtr_ = on;
  if (PortOpen()) ApplyModemLine(TIOCM_DTR, on);
}

void TermiosSerialPort::SetRTSEnable(bool on) {
  rts_ = on;
  if (PortOpen()) ApplyModemLine(TIOCM_RTS, on);
}

void TermiosSerialPort::SetPortOpen(bool open) {
  if (open) {
    if (PortOpen()) throw PortAlreadyOpen();
    Open();
  } else {
    Close();
  }
}

void TermiosSerialPort::Open() {
  if (!IsValidCommPort(commPort_)) throw InvalidPortNumber();
  const std::string path = DevicePath(commPort_);
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT || error == ENXIO || error == ENODEV || error == ENOTDIR) {
      throw InvalidPortNumber(Reason(path, error));
    }
    throw HardwareNotAvailable(Reason(path, error));
  }
  if (!::isatty(fd)) {
    ::close(fd);
    throw InvalidPortNumber(path + ": not a serial device");
  }
  // One user of a port at a time, as the port's owner expects.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    throw HardwareNotAvailable(error == EWOULDBLOCK ? path + ": in use" : Reason(path, error));
  }
  fd_ = fd;
  path_ = path;
  try {
    ApplyLineSettings();
  } catch (...) {
    Close();
    throw;
  }
  // Pseudo-terminals have no modem lines; the port works without them.
  ApplyModemLine(TIOCM_DTR, dtr_);
  ApplyModemLine(TIOCM_RTS, rts_);
  lineCountersSupported_ = ::ioctl(fd_, TIOCGICOUNT, &lineCounters_) == 0;

  readNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(readNotifier_.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
  writeNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
  writeNotifier_->setEnabled(false);
  QObject::connect(writeNotifier_.get(), &QSocketNotifier::activated, [this] { OnWritable(); });
}

void TermiosSerialPort::Close() {
  if (fd_ < 0) return;
  readNotifier_.reset();
  writeNotifier_.reset();
  ::close(fd_);
  fd_ = -1;
  in_.clear();
  out_.clear();
  received_ = false;
  overflowed_ = false;
}

void TermiosSerialPort::ApplyLineSettings() {
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) throw HardwareNotAvailable(Reason(path_, errno));
  ConfigureTermios(tio, settings_, handshaking_);
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) throw HardwareNotAvailable(Reason(path_, errno));
}

void TermiosSerialPort::ApplyModemLine(int line, bool on) {
  // Fails with ENOTTY or EINVAL where there are no modem lines; nothing to do then.
  ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line);
}

int TermiosSerialPort::InBufferCount() const {
  if (!PortOpen()) throw DeviceNotOpen();
  int waiting = 0;
  if (::ioctl(fd_, FIONREAD, &waiting) != 0) waiting = 0;
  return std::min(static_cast<int>(in_.size()) + waiting, inBufferSize_);
}

void TermiosSerialPort::ClearInBuffer() {
  if (!PortOpen()) throw DeviceNotOpen();
  ::tcflush(fd_, TCIFLUSH);
  in_.clear();
}

int TermiosSerialPort::OutBufferCount() const {
  if (!PortOpen()) throw DeviceNotOpen();
  return static_cast<int>(out_.size()) + DriverQueued();
}

void TermiosSerialPort::ClearOutBuffer() {
  if (!PortOpen()) throw DeviceNotOpen();
  // The handshake that ends a transaction is written just before the next frame; a
  // plain flush would take it back while it still waits in the driver.
  DrainOutput();
  out_.clear();
  writeNotifier_->setEnabled(false);
  // A pseudo-terminal reports nothing queued, yet its flush reaches into the far end's
  // input and drops bytes already sent: flush only what the driver says it still holds.
  if (DriverQueued() > 0) ::tcflush(fd_, TCOFLUSH);
}

int TermiosSerialPort::DriverQueued() const {
  int queued = 0;
  if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) queued = 0;
  return queued;
}

void TermiosSerialPort::DrainOutput() {
  using Clock = std::chrono::steady_clock;
  const int pending = OutBufferCount();
  if (pending == 0) return;
  const Clock::time_point limit =
      Clock::now() + std::chrono::microseconds(TransmitDrainLimitMicros(settings_, static_cast<std::size_t>(pending)));
  const std::chrono::microseconds byteTime(LineTimeMicros(settings_, 1));
  while (OutBufferCount() > 0) {
    if (WritePending() != 0) return;
    const Clock::time_point now = Clock::now();
    if (now >= limit) return;
    std::this_thread::sleep_for(std::min<Clock::duration>(byteTime, limit - now));
  }
}

std::vector<std::uint8_t> TermiosSerialPort::Input() {
  if (!PortOpen()) throw DeviceNotOpen();
  ReadAvailable();
  std::size_t count = in_.size();
  if (inputLen_ > 0) count = std::min(count, static_cast<std::size_t>(inputLen_));
  std::vector<std::uint8_t> bytes(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(count));
  in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(count));
  return bytes;
}

void TermiosSerialPort::Output(const std::vector<std::uint8_t>& bytes) {
  if (!PortOpen()) throw DeviceNotOpen();
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  if (int error = WritePending()) {
    // The device is gone from under the open port (an adapter pulled, the far end of a
    // pseudo-terminal closed); its descriptor stays dead even when the device comes
    // back, so the port closes and the next open reaches the device afresh.
    const std::string reason = Reason(path_, error);
    Close();
    throw HardwareNotAvailable(reason);
  }
}

void TermiosSerialPort::ReadAvailable() {
  std::uint8_t chunk[4096];
  for (;;) {
    ssize_t count = ::read(fd_, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (count <= 0) {
      // Hung up (the far end of a pseudo-terminal closed, a USB adapter unplugged):
      // nothing more will come, so stop watching instead of waking for ever.
      readNotifier_->setEnabled(false);
      return;
    }
    for (ssize_t i = 0; i < count; ++i) {
      if (static_cast<int>(in_.size()) < inBufferSize_) {
        in_.push_back(chunk[i]);
        received_ = true;
      } else {
        overflowed_ = true;
      }
    }
  }
}

int TermiosSerialPort::WritePending() {
  while (!out_.empty()) {
    ssize_t written = ::write(fd_, out_.data(), out_.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return errno;
    }
    out_.erase(out_.begin(), out_.begin() + written);
  }
  writeNotifier_->setEnabled(!out_.empty());
  return 0;
}

void TermiosSerialPort::OnReadable() {
  ReadAvailable();
  if (!RaiseLineErrors()) return;
  if (overflowed_) {
    overflowed_ = false;
    if (!Raise(comEventRxOver)) return;
  }
  if (!received_ || !PortOpen()) return;
  received_ = false;
  if (rThreshold_ > 0 && static_cast<int>(in_.size()) >= rThreshold_) Raise(comEvReceive);
}

void TermiosSerialPort::OnWritable() {
  // A write that fails here has nowhere to report; the next Output reports the device.
  if (WritePending() != 0) {
    out_.clear();
    writeNotifier_->setEnabled(false);
  }
}

bool TermiosSerialPort::RaiseLineErrors() {
  if (!lineCountersSupported_) return true;
  serial_icounter_struct now{};
  if (::ioctl(fd_, TIOCGICOUNT, &now) != 0) return true;
  const serial_icounter_struct before = lineCounters_;
  lineCounters_ = now;
  const std::pair<bool, int> errors[] = {
      {now.frame != before.frame, comEventFrame},
      {now.overrun != before.overrun, comEventOverrun},
      {now.parity != before.parity, comEventRxParity},
      {now.buf_overrun != before.buf_overrun, comEventRxOver},
  };
  for (auto [happened, code] : errors) {
    if (happened && (!Raise(code) || !PortOpen())) return false;
  }
  return true;
}

bool TermiosSerialPort::Raise(int code) {
  commEvent_ = code;
  if (!OnComm) return true;
  std::shared_ptr<bool> alive = alive_;
  std::function<void()> handler = OnComm;
  handler();
  return *alive;
}

}  // namespace quorlex
