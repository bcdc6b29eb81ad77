#include "server/dbus/call_sequencer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlex::dbus {
namespace {

// A sequencer whose requests for a start from the event loop are counted; the tests
// run the kept work themselves.
struct SequencerTest : ::testing::Test {
  BusyDepth busy;
  int startsAsked = 0;
  CallSequencer sequencer{busy, [this] { ++startsAsked; }};
};

TEST_F(SequencerTest, WorkArrivingInsideRunningWorkRunsAfterItInArrivalOrder) {
  std::vector<std::string> trace;
  sequencer.Enqueue([&] {
    trace.push_back("outer begins");
    // What a wait would dispatch: two further calls that can wait.
    sequencer.Enqueue([&] {
      trace.push_back("second");
      sequencer.Enqueue([&] { trace.push_back("fourth"); });
      sequencer.RunPending();
    });
    sequencer.RunPending();
    sequencer.Enqueue([&] { trace.push_back("third"); });
    sequencer.RunPending();
    EXPECT_TRUE(sequencer.Running());
    trace.push_back("outer ends");
  });
  sequencer.RunPending();
  EXPECT_EQ(trace, (std::vector<std::string>{"outer begins", "outer ends", "second", "third", "fourth"}));
  EXPECT_FALSE(sequencer.Running());
}

TEST_F(SequencerTest, WorkKeptBeforeARunGoesBeforeWorkArrivingDuringIt) {
  std::vector<std::string> trace;
  sequencer.Enqueue([&] {
    trace.push_back("first");
    sequencer.Enqueue([&] { trace.push_back("third"); });
  });
  sequencer.Enqueue([&] { trace.push_back("second"); });
  EXPECT_TRUE(trace.empty()) << "kept work waits for RunPending";
  sequencer.RunPending();
  EXPECT_EQ(trace, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(SequencerTest, WorkWithNothingRunningRunsAtOnce) {
  int runs = 0;
  sequencer.Enqueue([&] { ++runs; });
  sequencer.RunPending();
  EXPECT_EQ(runs, 1);
  sequencer.Enqueue([&] { ++runs; });
  sequencer.RunPending();
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace quorlex::dbus

namespace quorlex::dbus {
namespace {

TEST_F(SequencerTest, WorkKeptWhileSynchronousWorkIsOnTheStackStartsOnlyOnceItHasReturned) {
  std::vector<std::string> trace;
  {
    const BusyDepth::Scope tick(busy);
    {
      const BusyDepth::Scope transaction(busy);
      // What the transaction's wait dispatches: a call that can wait, and the start.
      sequencer.Enqueue([&] { trace.push_back("call"); });
      sequencer.RunPending();
    }
    EXPECT_EQ(startsAsked, 0) << "the tick is still on the stack";
    sequencer.RunPending();
    trace.push_back("tick ends");
  }
  EXPECT_EQ(startsAsked, 1) << "the start is asked for once the stack has unwound";
  sequencer.RunPending();
  EXPECT_EQ(trace, (std::vector<std::string>{"tick ends", "call"}));
}

TEST_F(SequencerTest, TransactionsOfRunningWorkLeaveTheKeptWorkToItsLoop) {
  std::vector<std::string> trace;
  sequencer.Enqueue([&] {
    const BusyDepth::Scope transaction(busy);
    sequencer.Enqueue([&] { trace.push_back("second"); });
    trace.push_back("first");
  });
  startsAsked = 0;
  sequencer.RunPending();
  EXPECT_EQ(trace, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(startsAsked, 0);
}

TEST_F(SequencerTest, KeptWorkWithNothingRunningAsksForAStart) {
  sequencer.Enqueue([] {});
  EXPECT_EQ(startsAsked, 1);
  sequencer.RunPending();
  EXPECT_EQ(startsAsked, 1);
}

}  // namespace
}  // namespace quorlex::dbus
