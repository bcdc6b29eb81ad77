#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/virtual/virtual_serial_line.h"

namespace quorlex {

// A deterministic platform for tests: a discrete-event loop on a virtual clock with
// microsecond resolution. Pump(ms) advances time to the next due event within the wait
// and dispatches what is due; Sleep(ms) advances time without dispatching. Events due at
// the same moment run in the order they were scheduled.
class VirtualPlatform : public Platform {
 public:
  struct Options {
    LocalDateTime start{2026, 3, 2, 8, 30, 0, 0};
    std::int32_t startTick = 5'000'000;
    std::string executablePath = "/opt/quorlex/bin/quorlex-server";
  };
  VirtualPlatform();
  explicit VirtualPlatform(Options options);
  ~VirtualPlatform() override;

  std::int32_t TickCount() override;
  LocalDateTime Now() override;
  std::int64_t SystemTime100ns() override;
  std::unique_ptr<Timer> CreateTimer(TimerHandler onTimer) override;
  std::unique_ptr<SerialPort> CreateSerialPort() override;
  bool Pump(int maxMs) override;
  void Sleep(int ms) override;
  int MsgBox(const std::string& prompt, int buttons, const std::string& title) override;
  std::string ExecutablePath() override;
  std::optional<std::string> GetEnv(const std::string& name) override;
  std::optional<LocalDateTime> FileModifiedTime(const std::string& path) override;

  // Test controls.
  std::int64_t NowMicros() const { return now_; }
  // Sleep with the clock's own resolution.
  void SleepMicros(std::int64_t micros);
  // Runs the event loop until ms of virtual time have passed.
  void RunFor(int ms);
  // Runs until pred() holds or maxMs have passed; returns pred().
  bool RunUntil(const std::function<bool()>& pred, int maxMs);
  // Schedules fn at an absolute virtual time (microseconds); returns an id for Cancel.
  std::uint64_t ScheduleAt(std::int64_t atMicros, std::function<void()> fn);
  void Cancel(std::uint64_t id);

  void SetExecutablePath(std::string path) { executablePath_ = std::move(path); }
  void SetEnv(const std::string& name, std::optional<std::string> value);

  struct ShownBox {
    std::string prompt;
    int buttons;
    std::string title;
  };
  const std::vector<ShownBox>& MessageBoxes() const { return boxes_; }
  // Answers for the next boxes, in order; without one a box answers its first button.
  void QueueMsgBoxAnswer(int answer) { answers_.push_back(answer); }

  VirtualSerialLine& Line() { return line_; }

 private:
  struct Event {
    std::int64_t at;
    std::uint64_t seq;
    std::function<void()> fn;
  };
  // Runs the events due at the current moment that were scheduled before the call.
  bool RunDueEvents();
  // Advances to the earliest event due by deadline (microseconds) and runs what is due
  // then; without one, advances to the deadline.
  bool PumpUntil(std::int64_t deadlineMicros);

  std::int64_t now_ = 0;
  LocalDateTime start_;
  std::int32_t startTick_;
  std::string executablePath_;
  std::map<std::string, std::string> env_;
  std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> events_;
  std::unordered_map<std::uint64_t, std::int64_t> eventTimes_;  // id -> due time, for Cancel
  std::uint64_t nextSeq_ = 1;
  std::vector<ShownBox> boxes_;
  std::vector<int> answers_;
  VirtualSerialLine line_{*this};
};

}  // namespace quorlex
