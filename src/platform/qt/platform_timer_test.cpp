// Timer and Pump behaviour that both platforms share. The virtual platform is exact;
// on the real event loop the same scenarios run in a few tens of milliseconds, with
// room for a loaded machine wherever a count depends on real time.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_test_app.h"
#include "platform/virtual/virtual_platform.h"

namespace quorlex {
namespace {

struct OnVirtualPlatform {
  static constexpr const char* kName = "Virtual";
  static std::unique_ptr<Platform> Make() { return std::make_unique<VirtualPlatform>(); }
  static constexpr bool kExact = true;
};

struct OnQtPlatform {
  static constexpr const char* kName = "Qt";
  static std::unique_ptr<Platform> Make() {
    QtTestApp();
    return std::make_unique<QtPlatform>();
  }
  static constexpr bool kExact = false;
};

template <class Kind>
class PlatformTimerTest : public ::testing::Test {
 protected:
  std::unique_ptr<Platform> platform = Kind::Make();

  std::int32_t Elapsed(std::int32_t since) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(platform->TickCount()) -
                                     static_cast<std::uint32_t>(since));
  }
  // Keeps the loop running for ms of the platform's time.
  void RunFor(int ms) {
    const std::int32_t start = platform->TickCount();
    for (std::int32_t elapsed = 0; elapsed < ms; elapsed = Elapsed(start)) platform->Pump(ms - elapsed);
  }
  // A repeating count: exact on the virtual clock; on real time at least two ticks and
  // never more than the interval allows in the time the timer was enabled, as measured
  // (a loaded machine can run a wait well past the one asked for).
  void ExpectRepeats(int actual, int expected, std::int32_t enabledMs, int intervalMs) {
    if (Kind::kExact) {
      EXPECT_EQ(actual, expected);
    } else {
      EXPECT_GE(actual, 2);
      EXPECT_LE(actual, enabledMs / intervalMs + 1) << "in " << enabledMs << " ms";
    }
  }
  std::unique_ptr<Timer> Counting(int& count) {
    return platform->CreateTimer([&count] { ++count; });
  }
};

using PlatformKinds = ::testing::Types<OnVirtualPlatform, OnQtPlatform>;
struct KindName {
  template <class Kind>
  static std::string GetName(int) {
    return Kind::kName;
  }
};
TYPED_TEST_SUITE(PlatformTimerTest, PlatformKinds, KindName);

TYPED_TEST(PlatformTimerTest, RepeatsEveryIntervalWhileEnabled) {
  int count = 0;
  auto timer = this->Counting(count);
  EXPECT_FALSE(timer->Enabled());
  EXPECT_EQ(timer->Interval(), 0);
  timer->SetInterval(10);
  const std::int32_t start = this->platform->TickCount();
  timer->SetEnabled(true);
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(timer->Interval(), 10);
  this->RunFor(105);
  this->ExpectRepeats(count, 10, this->Elapsed(start), 10);
}

TYPED_TEST(PlatformTimerTest, NeverFiresWhenDisabledOrWithIntervalZero) {
  struct Case {
    const char* name;
    void (*arrange)(Timer&);
  };
  const Case cases[] = {
      {"interval set, never enabled", [](Timer& t) { t.SetInterval(10); }},
      {"enabled with interval 0", [](Timer& t) { t.SetEnabled(true); }},
      {"interval set to 0 while running",
       [](Timer& t) {
         t.SetInterval(10);
         t.SetEnabled(true);
         t.SetInterval(0);
       }},
      {"disabled after enabling",
       [](Timer& t) {
         t.SetInterval(10);
         t.SetEnabled(true);
         t.SetEnabled(false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int count = 0;
    auto timer = this->Counting(count);
    c.arrange(*timer);
    this->RunFor(40);
    EXPECT_EQ(count, 0);
  }
}

TYPED_TEST(PlatformTimerTest, DisablingInsideItsOwnHandlerStopsIt) {
  int count = 0;
  std::unique_ptr<Timer> timer;
  timer = this->platform->CreateTimer([&] {
    ++count;
    timer->SetEnabled(false);
  });
  timer->SetInterval(10);
  timer->SetEnabled(true);
  this->RunFor(60);
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(timer->Enabled());
}

TYPED_TEST(PlatformTimerTest, DeletingATimerInsideItsOwnHandlerIsSafe) {
  int count = 0;
  std::unique_ptr<Timer> timer;
  timer = this->platform->CreateTimer([&] {
    ++count;
    timer.reset();
  });
  timer->SetInterval(10);
  timer->SetEnabled(true);
  this->RunFor(60);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(timer, nullptr);
}

TYPED_TEST(PlatformTimerTest, AHandlerCanStopOrDeleteAnotherTimer) {
  int stoppedCount = 0;
  int deletedCount = 0;
  auto stopped = this->Counting(stoppedCount);
  auto deleted = this->Counting(deletedCount);
  auto killer = this->platform->CreateTimer([&] {
    stopped->SetEnabled(false);
    deleted.reset();
  });
  stopped->SetInterval(30);
  deleted->SetInterval(30);
  killer->SetInterval(10);
  stopped->SetEnabled(true);
  deleted->SetEnabled(true);
  killer->SetEnabled(true);
  this->RunFor(80);
  EXPECT_EQ(stoppedCount, 0);
  EXPECT_EQ(deletedCount, 0);
}

TYPED_TEST(PlatformTimerTest, SettingTheIntervalOrReEnablingRestartsTheCount) {
  struct Case {
    const char* name;
    void (*midway)(Timer&);
    bool restarts;
  };
  const Case cases[] = {
      {"interval set again", [](Timer& t) { t.SetInterval(80); }, true},
      {"disabled and enabled",
       [](Timer& t) {
         t.SetEnabled(false);
         t.SetEnabled(true);
       },
       true},
      {"enabled while already enabled", [](Timer& t) { t.SetEnabled(true); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // On real time a loaded machine can run a step late; a round whose steps missed
    // their window says nothing about the timer, so it is run again.
    bool observed = false;
    for (int attempt = 0; attempt < 5 && !observed; ++attempt) {
      int count = 0;
      auto timer = this->Counting(count);
      timer->SetInterval(80);
      const std::int32_t start = this->platform->TickCount();
      timer->SetEnabled(true);
      this->RunFor(40);
      const std::int32_t midway = this->Elapsed(start);
      c.midway(*timer);
      this->RunFor(60);
      const std::int32_t firstCheck = this->Elapsed(start);
      const int countAtFirstCheck = count;
      this->RunFor(50);
      const std::int32_t secondCheck = this->Elapsed(start);
      const std::int32_t firstFire = c.restarts ? midway + 80 : 80;
      const bool inTime = midway < 80 && firstCheck < firstFire + (c.restarts ? 0 : 80) &&
                          secondCheck < firstFire + 80;
      if (!TypeParam::kExact && !inTime) continue;
      observed = true;
      EXPECT_EQ(countAtFirstCheck, c.restarts ? 0 : 1);
      EXPECT_EQ(count, 1);
    }
    EXPECT_TRUE(observed) << "every round ran too late to show the restart";
  }
}

TYPED_TEST(PlatformTimerTest, AHandlerThatRanLongerThanItsNewIntervalGetsTheNextEventAtOnce) {
  int count = 0;
  std::unique_ptr<Timer> timer;
  timer = this->platform->CreateTimer([&] {
    ++count;
    timer->SetEnabled(false);
    if (count > 1) return;
    this->platform->Sleep(30);
    timer->SetInterval(10);
    timer->SetEnabled(true);
  });
  timer->SetInterval(10);
  timer->SetEnabled(true);
  for (int i = 0; i < 50 && count == 0; ++i) this->platform->Pump(200);
  ASSERT_EQ(count, 1);
  // Already due when the handler returned: the loop runs it without waiting. Counted
  // from the moment of the re-arm, it would be 10 ms off still.
  while (count < 2 && this->platform->Pump(0)) {
  }
  EXPECT_EQ(count, 2);
}

TYPED_TEST(PlatformTimerTest, AWaitInsideAHandlerRunsOtherTimersButNotItsOwnAgain) {
  int depth = 0;
  int deepest = 0;
  int outerCount = 0;
  int otherCount = 0;
  auto other = this->Counting(otherCount);
  std::unique_ptr<Timer> outer = this->platform->CreateTimer([&] {
    ++outerCount;
    deepest = std::max(deepest, ++depth);
    if (outerCount == 1) this->RunFor(55);
    --depth;
  });
  outer->SetInterval(10);
  other->SetInterval(10);
  outer->SetEnabled(true);
  const std::int32_t start = this->platform->TickCount();
  other->SetEnabled(true);
  this->RunFor(15);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(outerCount, 1);
  this->ExpectRepeats(otherCount, 6, this->Elapsed(start), 10);
}

TYPED_TEST(PlatformTimerTest, PumpTellsWhetherAnythingWasDispatched) {
  // Events the application posted at its start are not this test's.
  while (this->platform->Pump(0)) {
  }
  const std::int32_t start = this->platform->TickCount();
  EXPECT_FALSE(this->platform->Pump(20));
  EXPECT_GE(this->Elapsed(start), 19);

  int count = 0;
  auto timer = this->Counting(count);
  timer->SetInterval(10);
  timer->SetEnabled(true);
  bool dispatched = false;
  for (int i = 0; i < 20 && count == 0; ++i) dispatched = this->platform->Pump(200);
  EXPECT_TRUE(dispatched);
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace quorlex
