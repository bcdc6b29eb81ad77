#include "platform/virtual/virtual_platform.h"

#include <algorithm>

#include "platform/msg_box_answer.h"
#include "platform/posix/file_time.h"
#include "platform/virtual/virtual_calendar.h"
#include "platform/virtual/virtual_serial_port.h"
#include "platform/virtual/virtual_timer.h"

namespace quorlex {

namespace {

// 1601-01-01 to 1970-01-01 in 100-ns units.
constexpr std::int64_t kUnixEpochIn100ns = 116'444'736'000'000'000LL;

std::int64_t MillisToMicros(int ms) { return std::int64_t{std::max(ms, 0)} * 1000; }

}  // namespace

VirtualPlatform::VirtualPlatform() : VirtualPlatform(Options{}) {}

VirtualPlatform::VirtualPlatform(Options options)
    : start_(options.start), startTick_(options.startTick), executablePath_(std::move(options.executablePath)) {}

VirtualPlatform::~VirtualPlatform() = default;

std::int32_t VirtualPlatform::TickCount() {
  auto elapsedMs = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now_ / 1000));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(startTick_) + elapsedMs);
}

LocalDateTime VirtualPlatform::Now() { return FromMicrosSinceUnixEpoch(MicrosSinceUnixEpoch(start_) + now_); }

// The virtual machine's local time is UTC, so system time and Now() agree.
std::int64_t VirtualPlatform::SystemTime100ns() {
  return kUnixEpochIn100ns + (MicrosSinceUnixEpoch(start_) + now_) * 10;
}

std::unique_ptr<Timer> VirtualPlatform::CreateTimer(TimerHandler onTimer) {
  return std::make_unique<VirtualTimer>(*this, std::move(onTimer));
}

std::unique_ptr<SerialPort> VirtualPlatform::CreateSerialPort() { return std::make_unique<VirtualSerialPort>(line_); }

bool VirtualPlatform::Pump(int maxMs) { return PumpUntil(now_ + MillisToMicros(maxMs)); }

void VirtualPlatform::Sleep(int ms) { SleepMicros(MillisToMicros(ms)); }

void VirtualPlatform::SleepMicros(std::int64_t micros) {
  if (micros > 0) now_ += micros;
}

bool VirtualPlatform::PumpUntil(std::int64_t deadlineMicros) {
  // A nested wait may already have carried the clock past an outer wait's deadline.
  std::int64_t deadline = std::max(deadlineMicros, now_);
  if (events_.empty() || events_.begin()->first.first > deadline) {
    now_ = deadline;
    return false;
  }
  now_ = std::max(now_, events_.begin()->first.first);
  return RunDueEvents();
}

bool VirtualPlatform::RunDueEvents() {
  const std::int64_t moment = now_;
  const std::uint64_t scheduledBefore = nextSeq_;
  bool ran = false;
  // Handlers may schedule, cancel and pump; each event leaves the queue before it runs,
  // so a nested Pump never runs it a second time.
  while (!events_.empty()) {
    auto first = events_.begin();
    if (first->first.first > moment || first->first.second >= scheduledBefore) break;
    std::function<void()> fn = std::move(first->second);
    eventTimes_.erase(first->first.second);
    events_.erase(first);
    fn();
    ran = true;
  }
  return ran;
}

void VirtualPlatform::RunFor(int ms) {
  const std::int64_t end = now_ + MillisToMicros(ms);
  while (PumpUntil(end)) {
  }
}

bool VirtualPlatform::RunUntil(const std::function<bool()>& pred, int maxMs) {
  const std::int64_t end = now_ + MillisToMicros(maxMs);
  while (!pred()) {
    if (!PumpUntil(end)) break;
  }
  return pred();
}

std::uint64_t VirtualPlatform::ScheduleAt(std::int64_t atMicros, std::function<void()> fn) {
  // An event asked for in the past is due now, after those already due.
  std::int64_t at = std::max(atMicros, now_);
  std::uint64_t id = nextSeq_++;
  events_.emplace(std::make_pair(at, id), std::move(fn));
  eventTimes_.emplace(id, at);
  return id;
}

void VirtualPlatform::Cancel(std::uint64_t id) {
  auto it = eventTimes_.find(id);
  if (it == eventTimes_.end()) return;
  events_.erase(std::make_pair(it->second, id));
  eventTimes_.erase(it);
}

int VirtualPlatform::MsgBox(const std::string& prompt, int buttons, const std::string& title) {
  boxes_.push_back(ShownBox{prompt, buttons, title});
  if (answers_.empty()) return MsgBoxDefaultAnswer(buttons);
  int answer = answers_.front();
  answers_.erase(answers_.begin());
  return answer;
}

std::string VirtualPlatform::ExecutablePath() { return executablePath_; }

std::optional<std::string> VirtualPlatform::GetEnv(const std::string& name) {
  auto it = env_.find(name);
  if (it == env_.end()) return std::nullopt;
  return it->second;
}

void VirtualPlatform::SetEnv(const std::string& name, std::optional<std::string> value) {
  if (value) {
    env_[name] = std::move(*value);
  } else {
    env_.erase(name);
  }
}

std::optional<LocalDateTime> VirtualPlatform::FileModifiedTime(const std::string& path) {
  return LocalFileModifiedTime(path);
}

}  // namespace quorlex
