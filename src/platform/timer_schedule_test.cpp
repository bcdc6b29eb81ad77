// Where a timer's count starts, on a clock the test holds (microseconds).
#include "platform/timer_schedule.h"

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace quorlex {
namespace {

// Started at 1500 with 10 ms; the first event is due at 11500.
TimerSchedule Running() {
  TimerSchedule s;
  s.SetInterval(10, 1000);
  s.SetEnabled(true, 1500);
  return s;
}

// Re-armed the way the update cycle does it: stopped, a new interval, started again.
void Rearm(TimerSchedule& s, int ms, std::int64_t now) {
  s.SetEnabled(false, now);
  s.SetInterval(ms, now);
  s.SetEnabled(true, now);
}

TEST(TimerScheduleTest, WhereTheCountStarts) {
  struct Case {
    const char* name;
    std::function<void(TimerSchedule&)> act;
    std::optional<std::int64_t> deadline;
  };
  const Case cases[] = {
      {"started from outside its handler: from that moment", [](TimerSchedule&) {}, 11500},
      {"re-armed inside its handler: from when the event was due",
       [](TimerSchedule& s) {
         ASSERT_TRUE(s.Fire(11700));
         Rearm(s, 5, 11900);
       },
       16500},
      {"left running: the next tick an interval after the last was due",
       [](TimerSchedule& s) { ASSERT_TRUE(s.Fire(11700)); }, 21500},
      {"re-armed after its handler returned: from that moment",
       [](TimerSchedule& s) {
         ASSERT_TRUE(s.Fire(11700));
         s.HandlerReturned();
         Rearm(s, 5, 12000);
       },
       17000},
      {"the handler ran longer than the new interval: at once",
       [](TimerSchedule& s) {
         ASSERT_TRUE(s.Fire(11700));
         Rearm(s, 5, 20000);
       },
       20000},
      {"the event came more than an interval late: the next at once",
       [](TimerSchedule& s) { ASSERT_TRUE(s.Fire(40000)); }, 40000},
      {"stopped inside its handler", [](TimerSchedule& s) {
         ASSERT_TRUE(s.Fire(11700));
         s.SetEnabled(false, 11800);
       },
       std::nullopt},
      {"interval 0", [](TimerSchedule& s) { s.SetInterval(0, 2000); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimerSchedule s = Running();
    c.act(s);
    EXPECT_EQ(s.Deadline(), c.deadline);
  }
}

TEST(TimerScheduleTest, AfterAnEventAtOnceTheCountGoesOnFromThenWithoutABurst) {
  struct Case {
    const char* name;
    std::function<void(TimerSchedule&)> act;
  };
  const Case cases[] = {
      {"a handler that overran its re-arm", [](TimerSchedule& s) {
         ASSERT_TRUE(s.Fire(11700));
         Rearm(s, 5, 30000);
         s.HandlerReturned();
       }},
      {"a repeating timer woken late", [](TimerSchedule& s) {
         s.SetInterval(5, 1500);  // due at 6500
         ASSERT_TRUE(s.Fire(30000));
         s.HandlerReturned();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimerSchedule s = Running();
    c.act(s);
    ASSERT_EQ(s.Deadline(), 30000);
    ASSERT_TRUE(s.Fire(30100));
    EXPECT_EQ(s.Deadline(), 35000);
  }
}

TEST(TimerScheduleTest, ATickDueWhileItsHandlerRunsIsSkipped) {
  TimerSchedule s = Running();
  ASSERT_TRUE(s.Fire(11600));
  EXPECT_FALSE(s.Fire(21600));
  EXPECT_EQ(s.Deadline(), 31500);
  s.HandlerReturned();
  EXPECT_TRUE(s.Fire(31500));
  EXPECT_EQ(s.Deadline(), 41500);
}

TEST(TimerScheduleTest, ReEnablingWhileEnabledKeepsTheCount) {
  TimerSchedule s = Running();
  s.SetEnabled(true, 9000);
  EXPECT_EQ(s.Deadline(), 11500);
}

TEST(TimerScheduleTest, NothingFiresWithoutADeadline) {
  TimerSchedule s;
  s.SetInterval(10, 1000);
  EXPECT_EQ(s.Deadline(), std::nullopt);
  EXPECT_FALSE(s.Fire(20000));
  EXPECT_EQ(s.Deadline(), std::nullopt);
}

}  // namespace
}  // namespace quorlex
