#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/local_date_time.h"
#include "platform/serial_port.h"
#include "platform/timer.h"

namespace quorlex {

// Message box buttons and answers, with the classic values.
enum MsgBoxStyle : int {
  vbOKOnly = 0,
  vbOKCancel = 1,
  vbAbortRetryIgnore = 2,
  vbYesNoCancel = 3,
  vbYesNo = 4,
  vbRetryCancel = 5,
  vbCritical = 16,
  vbQuestion = 32,
  vbExclamation = 48,
  vbInformation = 64,
};
enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

// Everything the server needs from its platform. Two implementations: the real one
// on the Qt event loop and POSIX, and a virtual one on a deterministic clock for tests.
// All calls happen on the one thread.
class Platform {
 public:
  virtual ~Platform() = default;

  // Milliseconds since an arbitrary origin, read as a signed 32-bit value that wraps.
  virtual std::int32_t TickCount() = 0;
  virtual LocalDateTime Now() = 0;
  // UTC in 100-ns units since 1601-01-01.
  virtual std::int64_t SystemTime100ns() = 0;

  virtual std::unique_ptr<Timer> CreateTimer(TimerHandler onTimer) = 0;
  virtual std::unique_ptr<SerialPort> CreateSerialPort() = 0;

  // Waits at most maxMs for events to become due, then dispatches every event that is
  // pending; returns whether any was dispatched. Nested calls are allowed.
  virtual bool Pump(int maxMs) = 0;
  // Blocks for ms without dispatching anything.
  virtual void Sleep(int ms) = 0;

  // Shows a modal box and returns the button pressed. A real server with no display
  // writes the text to standard error and returns the default (first) button.
  virtual int MsgBox(const std::string& prompt, int buttons, const std::string& title) = 0;

  // Full path of the running executable ("/" separators, no drive).
  virtual std::string ExecutablePath() = 0;
  // Folder of the running program file, without a trailing "/".
  std::string ProgramFolder() {
    std::string path = ExecutablePath();
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
  }
  virtual std::optional<std::string> GetEnv(const std::string& name) = 0;
  // Last-modified time of a file as local time; empty when there is no such file.
  virtual std::optional<LocalDateTime> FileModifiedTime(const std::string& path) = 0;
};

}  // namespace quorlex
