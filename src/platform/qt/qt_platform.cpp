#include "platform/qt/qt_platform.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <sys/prctl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "platform/msg_box_answer.h"
#include "platform/posix/file_time.h"
#include "platform/qt/qt_message_box.h"
#include "platform/qt/qt_timer.h"

namespace quorlex {

namespace {

// 1601-01-01 to 1970-01-01 in 100-ns units.
constexpr std::int64_t kUnixEpochIn100ns = 116'444'736'000'000'000LL;

}  // namespace

QtPlatform::QtPlatform() {
  if (QCoreApplication::instance() == nullptr) {
    throw std::logic_error("QtPlatform needs the application object to exist first");
  }
  // The update cycle waits in steps of 5 and 10 ms, several per poll; the kernel's
  // default slack of 50 us on every wake-up would add up to a visible share of the
  // line's time. One thread runs the server, so its own slack is the one that counts.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

std::int32_t QtPlatform::TickCount() {
  // The monotonic clock counts from boot, as the classic tick counter did.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms.count())));
}

LocalDateTime QtPlatform::Now() {
  const QDateTime now = QDateTime::currentDateTime();
  const QDate date = now.date();
  const QTime time = now.time();
  return LocalDateTime{date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(),
                       time.msec() * 1000};
}

std::int64_t QtPlatform::SystemTime100ns() {
  using Units100ns = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  auto sinceUnixEpoch = std::chrono::duration_cast<Units100ns>(std::chrono::system_clock::now().time_since_epoch());
  return kUnixEpochIn100ns + sinceUnixEpoch.count();
}

std::unique_ptr<Timer> QtPlatform::CreateTimer(TimerHandler onTimer) {
  return std::make_unique<QtTimer>(std::move(onTimer));
}

std::unique_ptr<SerialPort> QtPlatform::CreateSerialPort() { return std::make_unique<TermiosSerialPort>(resolver_); }

bool QtPlatform::Pump(int maxMs) {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (dispatcher->processEvents(QEventLoop::AllEvents)) return true;
  if (maxMs <= 0) return false;

  // A single-shot timer bounds the wait; its own event is not counted as dispatched.
  bool timedOut = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, [&timedOut] { timedOut = true; });
  deadline.start(maxMs);
  while (!timedOut) {
    if (dispatcher->processEvents(QEventLoop::WaitForMoreEvents) && !timedOut) return true;
  }
  // Whatever became due together with the deadline still runs.
  return dispatcher->processEvents(QEventLoop::AllEvents);
}

void QtPlatform::Sleep(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int QtPlatform::MsgBox(const std::string& prompt, int buttons, const std::string& title) {
  if (CanShowMessageBoxes()) return ShowQtMessageBox(prompt, buttons, title);
  // Nobody could answer a box on a headless server: tell the log reader and go on.
  std::cerr << title << ": " << prompt << std::endl;
  return MsgBoxDefaultAnswer(buttons);
}

std::string QtPlatform::ExecutablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return QCoreApplication::applicationFilePath().toStdString();
  return path.string();
}

std::optional<std::string> QtPlatform::GetEnv(const std::string& name) {
  if (const char* value = std::getenv(name.c_str())) return std::string(value);
  return std::nullopt;
}

std::optional<LocalDateTime> QtPlatform::FileModifiedTime(const std::string& path) {
  return LocalFileModifiedTime(path);
}

}  // namespace quorlex
