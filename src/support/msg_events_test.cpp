#include "support/msg_events.h"

#include <gtest/gtest.h>

#include "platform/virtual/virtual_platform.h"

namespace quorlex {
namespace {

class MsgEventsTest : public ::testing::Test {
 protected:
  VirtualPlatform platform;
  MsgEvents events{platform};
};

TEST_F(MsgEventsTest, WaitWithMessagesTakesItsTimeWhenNothingHappens) {
  std::int32_t start = platform.TickCount();
  WaitWithMessages(events, 5);
  std::int32_t waited = platform.TickCount() - start;
  EXPECT_GE(waited, 5);
  EXPECT_LE(waited, 15);
}

TEST_F(MsgEventsTest, TimerFallingDueInsideTheWaitRunsInIt) {
  int fired = 0;
  auto timer = platform.CreateTimer([&] { ++fired; });
  timer->SetInterval(3);
  timer->SetEnabled(true);
  WaitWithMessages(events, 5);
  EXPECT_GE(fired, 1);
}

TEST_F(MsgEventsTest, SignalledEventEndsTheWaitAtOnce) {
  std::int32_t event = events.CreateEvent(false, false, nullptr);
  events.SetEvent(event);
  std::int32_t ms = 1000;
  std::int32_t start = platform.TickCount();
  EXPECT_EQ(events.MsgWaitEvent(event, ms), MsgEvents::WaitObject0);
  EXPECT_EQ(platform.TickCount(), start);
  EXPECT_EQ(events.WaitingOn, 0);

  // The signal was consumed (automatic reset): the next wait runs out its time.
  ms = 50;
  EXPECT_EQ(events.MsgWaitEvent(event, ms), MsgEvents::WaitTimeout);
  EXPECT_EQ(events.WaitingOn, 0);
  EXPECT_EQ(platform.TickCount() - start, 50);
}

TEST_F(MsgEventsTest, DeadlinePassedWhileEventsRanLeavesTheHandleSet) {
  std::int32_t event = events.CreateEvent(false, false, nullptr);
  auto busy = platform.CreateTimer([&] { platform.Sleep(60); });
  busy->SetInterval(10);
  busy->SetEnabled(true);
  std::int32_t ms = 50;
  EXPECT_EQ(events.MsgWaitEvent(event, ms), MsgEvents::WaitDeadlinePassed);
  EXPECT_EQ(events.WaitingOn, event);
}

TEST_F(MsgEventsTest, EventSignalledByATimerDuringTheWait) {
  std::int32_t event = events.CreateEvent(true, false, nullptr);
  auto timer = platform.CreateTimer([&] { events.SetEvent(event); });
  timer->SetInterval(20);
  timer->SetEnabled(true);
  std::int32_t ms = 1000;
  std::int32_t start = platform.TickCount();
  EXPECT_EQ(events.MsgWaitEvent(event, ms), MsgEvents::WaitObject0);
  EXPECT_EQ(platform.TickCount() - start, 20);
  events.ResetEvent(event);
  events.CloseHandle(event);
}

}  // namespace
}  // namespace quorlex
