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

TEST_F(SequencerTest, PeersTakeTurnsEachInItsOwnOrder) {
  std::vector<std::string> trace;
  auto keep = [&](const std::string& peer, const std::string& what) {
    EXPECT_TRUE(sequencer.Enqueue(peer, [&trace, what] { trace.push_back(what); }));
  };
  // One peer floods before the others call; the server's own work takes its turn too.
  for (const char* what : {"a1", "a2", "a3", "a4"}) keep(":1.1", what);
  keep(":1.2", "b1");
  sequencer.Enqueue([&] { trace.push_back("own"); });
  keep(":1.2", "b2");
  keep(":1.3", "c1");
  sequencer.RunPending();
  EXPECT_EQ(trace, (std::vector<std::string>{"a1", "b1", "own", "c1", "a2", "b2", "a3", "a4"}));
}

TEST_F(SequencerTest, APeerWaitsWithAtMostItsBoundAndALeavingPeersCallsAreDropped) {
  int ran = 0;
  for (std::size_t k = 0; k < CallSequencer::kMaxWaitingPerPeer; ++k) {
    ASSERT_TRUE(sequencer.Enqueue(":1.1", [&] { ++ran; })) << k;
  }
  EXPECT_FALSE(sequencer.Enqueue(":1.1", [&] { ran += 1000; })) << "one call beyond the bound";
  EXPECT_TRUE(sequencer.Enqueue(":1.2", [&] { ran += 100; })) << "another peer's bound is its own";
  sequencer.RunPending();
  EXPECT_EQ(ran, static_cast<int>(CallSequencer::kMaxWaitingPerPeer) + 100);

  // Taken calls free their places; a peer that left has its waiting calls dropped,
  // and the others' run.
  ran = 0;
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(sequencer.Enqueue(":1.1", [&] { ++ran; }));
  ASSERT_TRUE(sequencer.Enqueue(":1.2", [&] { ran += 100; }));
  sequencer.Drop(":1.1");
  sequencer.Drop(":1.9");
  sequencer.RunPending();
  EXPECT_EQ(ran, 100);
}

}  // namespace
}  // namespace quorlex::dbus
