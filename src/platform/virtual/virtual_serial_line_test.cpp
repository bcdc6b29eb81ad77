#include "platform/virtual/virtual_serial_line.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/virtual/virtual_platform.h"
#include "platform/runtime_error.h"

namespace quorlex {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct RecordingPeer : SerialPeer {
  explicit RecordingPeer(VirtualPlatform& platform) : platform(platform) {}
  void OnHostBytes(const Bytes& bytes) override { received.push_back({platform.NowMicros(), bytes}); }
  struct Write {
    std::int64_t at;
    Bytes bytes;
    friend bool operator==(const Write&, const Write&) = default;
    friend void PrintTo(const Write& write, std::ostream* os) {
      *os << write.at << " us: " << ::testing::PrintToString(write.bytes);
    }
  };
  VirtualPlatform& platform;
  std::vector<Write> received;
};

struct CommEventSeen {
  std::int64_t at;
  int code;
  int inBufferCount;
  friend bool operator==(const CommEventSeen&, const CommEventSeen&) = default;
};

class VirtualSerialLineTest : public ::testing::Test {
 protected:
  VirtualSerialLineTest() {
    platform.Line().Attach(&peer);
    port->OnComm = [this] { events.push_back({platform.NowMicros(), port->CommEvent(), port->InBufferCount()}); };
  }
  void Open(const std::string& settings = "9600,N,8,1") {
    port->SetCommPort(1);
    port->SetSettings(settings);
    port->SetPortOpen(true);
  }

  VirtualPlatform platform;
  RecordingPeer peer{platform};
  std::unique_ptr<SerialPort> port = platform.CreateSerialPort();
  std::vector<CommEventSeen> events;
};

void ExpectRuntimeError(long number, const std::string& description, const std::function<void()>& action) {
  try {
    action();
    ADD_FAILURE() << "no error, expected " << number;
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Number(), number);
    EXPECT_EQ(error.Description(), description);
  }
}

TEST_F(VirtualSerialLineTest, HostWritesReachThePeerAfterTheirLineTimeOneAfterTheOther) {
  struct Case {
    const char* settings;
    std::int64_t byteTime;
  };
  for (Case c : {Case{"9600,N,8,1", 1'042}, Case{"19200,E,8,1", 521}}) {
    SCOPED_TRACE(c.settings);
    VirtualPlatform platform;
    RecordingPeer peer(platform);
    platform.Line().Attach(&peer);
    auto port = platform.CreateSerialPort();
    port->SetSettings(c.settings);
    port->SetPortOpen(true);
    EXPECT_EQ(platform.Line().ByteTimeMicros(), c.byteTime);

    port->Output({0x02, 0x44, 0x03});
    port->Output({0x06});
    // The transmit buffer holds every byte that has not fully crossed.
    EXPECT_EQ(port->OutBufferCount(), 4);
    platform.ScheduleAt(c.byteTime, [&] { EXPECT_EQ(port->OutBufferCount(), 3); });
    platform.ScheduleAt(3 * c.byteTime - 1, [&] { EXPECT_EQ(port->OutBufferCount(), 2); });
    platform.ScheduleAt(4 * c.byteTime - 1, [&] { EXPECT_EQ(port->OutBufferCount(), 1); });
    platform.ScheduleAt(4 * c.byteTime, [&] { EXPECT_EQ(port->OutBufferCount(), 0); });
    platform.RunFor(10);
    using Writes = std::vector<RecordingPeer::Write>;
    EXPECT_EQ(peer.received, (Writes{{3 * c.byteTime, {0x02, 0x44, 0x03}}, {4 * c.byteTime, {0x06}}}));
    EXPECT_EQ(port->OutBufferCount(), 0);
  }
}

TEST_F(VirtualSerialLineTest, BytesTowardsTheHostArriveOneByOneAtTheirLineTime) {
  struct Case {
    const char* settings;
    std::int64_t byteTime;
  };
  for (Case c : {Case{"9600,N,8,1", 1'042}, Case{"19200,N,8,1", 521}}) {
    SCOPED_TRACE(c.settings);
    VirtualPlatform platform;
    auto port = platform.CreateSerialPort();
    std::vector<CommEventSeen> seen;
    port->OnComm = [&] { seen.push_back({platform.NowMicros(), port->CommEvent(), port->InBufferCount()}); };
    port->SetSettings(c.settings);
    port->SetPortOpen(true);
    port->SetRThreshold(1);
    platform.Sleep(2);
    platform.Line().SendToHost({0x02, 0x41});
    platform.Line().SendToHost({0x24});  // queued behind the bytes in flight
    platform.RunFor(10);
    const std::int64_t t0 = 2'000;
    using Seen = std::vector<CommEventSeen>;
    EXPECT_EQ(seen, (Seen{{t0 + c.byteTime, comEvReceive, 1},
                          {t0 + 2 * c.byteTime, comEvReceive, 2},
                          {t0 + 3 * c.byteTime, comEvReceive, 3}}));
    EXPECT_EQ(port->Input(), (Bytes{0x02, 0x41, 0x24}));
    EXPECT_EQ(port->InBufferCount(), 0);
  }
}

TEST_F(VirtualSerialLineTest, ReceiveEventsRunOnlyOnceTheThresholdIsReached) {
  Open();
  port->SetRThreshold(3);
  platform.Line().SendToHost({1, 2, 3, 4});
  platform.RunFor(10);
  using Seen = std::vector<CommEventSeen>;
  EXPECT_EQ(events, (Seen{{3 * 1'042, comEvReceive, 3}, {4 * 1'042, comEvReceive, 4}}));

  events.clear();
  port->SetRThreshold(0);
  platform.Line().SendToHost({5, 6});
  platform.RunFor(10);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(port->Input(), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST_F(VirtualSerialLineTest, InputTakesInputLenBytesOrEverythingWaiting) {
  Open();
  platform.Line().SendToHost({10, 11, 12, 13, 14});
  platform.RunFor(10);
  port->SetInputLen(2);
  EXPECT_EQ(port->Input(), (Bytes{10, 11}));
  EXPECT_EQ(port->InBufferCount(), 3);
  port->SetInputLen(0);
  EXPECT_EQ(port->Input(), (Bytes{12, 13, 14}));
  EXPECT_EQ(port->Input(), Bytes{});
}

TEST_F(VirtualSerialLineTest, BytesBeyondTheInBufferSizeAreDroppedWithAnOverflowEvent) {
  Open();
  port->SetInBufferSize(3);
  port->SetRThreshold(1);
  platform.Line().SendToHost({1, 2, 3, 4, 5});
  platform.RunFor(10);
  using Seen = std::vector<CommEventSeen>;
  EXPECT_EQ(events, (Seen{{1 * 1'042, comEvReceive, 1},
                          {2 * 1'042, comEvReceive, 2},
                          {3 * 1'042, comEvReceive, 3},
                          {4 * 1'042, comEventRxOver, 3},
                          {5 * 1'042, comEventRxOver, 3}}));
  EXPECT_EQ(port->Input(), (Bytes{1, 2, 3}));
}

TEST_F(VirtualSerialLineTest, BytesThatArriveDuringABlockingSleepAreWaitingAndCanBeFlushed) {
  Open();
  port->SetRThreshold(1);
  platform.Line().SendToHost({1, 2, 3, 4, 5});
  platform.Sleep(3);  // nothing dispatched: three bytes are in, two still on the line
  EXPECT_EQ(port->InBufferCount(), 2);
  platform.Sleep(1);
  port->ClearInBuffer();  // takes the third byte too
  EXPECT_EQ(port->InBufferCount(), 0);
  platform.RunFor(10);
  using Seen = std::vector<CommEventSeen>;
  EXPECT_EQ(events, (Seen{{4 * 1'042, comEvReceive, 1}, {5 * 1'042, comEvReceive, 2}}));
  EXPECT_EQ(port->Input(), (Bytes{4, 5}));
}

// The send after a handshake starts with a clear: it waits, without dispatching, until
// what was handed over has crossed, and the next write follows it.
TEST_F(VirtualSerialLineTest, AClearWaitsForWhatWasHandedOverAndTheNextWriteFollowsIt) {
  using Writes = std::vector<RecordingPeer::Write>;
  const Bytes frame{0xB4, 0x11, 0x44, 0x05};
  struct Case {
    const char* name;
    std::vector<Bytes> writes;
    int runMsBeforeClear;
    std::int64_t clearedAt;
    Writes received;
  };
  const Case cases[] = {
      {"a handshake on an idle line", {{0x06}}, 0, 1'042, {{1'042, {0x06}}, {5 * 1'042, frame}}},
      {"two writes, the first partly crossed",
       {{1, 2, 3, 4, 5, 6}, {9, 9}},
       2,
       8 * 1'042,
       // The first write crossed during the wait, so it is delivered after it.
       {{8 * 1'042, {1, 2, 3, 4, 5, 6}}, {8 * 1'042, {9, 9}}, {12 * 1'042, frame}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualPlatform platform;
    RecordingPeer peer(platform);
    platform.Line().Attach(&peer);
    auto port = platform.CreateSerialPort();
    port->SetPortOpen(true);
    for (const Bytes& write : c.writes) port->Output(write);
    platform.RunFor(c.runMsBeforeClear);
    port->ClearOutBuffer();
    EXPECT_EQ(platform.NowMicros(), c.clearedAt);
    EXPECT_EQ(port->OutBufferCount(), 0);
    port->Output(frame);
    platform.RunFor(20);
    EXPECT_EQ(peer.received, c.received);
  }
}

// At 5N1 the port reckons 7 bits a byte where this line takes 10, so its limit runs out
// first: the clear stops waiting there and drops the bytes that have not crossed.
TEST_F(VirtualSerialLineTest, AClearGivesUpAtItsLimitAndDropsWhatHasNotCrossed) {
  Open("9600,N,5,1");
  Bytes bulk(100);
  for (std::size_t i = 0; i < bulk.size(); ++i) bulk[i] = static_cast<std::uint8_t>(i);
  port->Output(bulk);
  port->ClearOutBuffer();
  const std::int64_t limit = 72'917 + 5'000;  // 700 bits at 9600 baud, plus the margin
  EXPECT_EQ(platform.NowMicros(), limit);
  EXPECT_EQ(port->OutBufferCount(), 0);
  port->Output({7});
  platform.RunFor(20);
  const std::size_t crossed = limit / 1'042;
  using Writes = std::vector<RecordingPeer::Write>;
  EXPECT_EQ(peer.received, (Writes{{limit, Bytes(bulk.begin(), bulk.begin() + crossed)}, {limit + 1'042, {7}}}));
}

TEST_F(VirtualSerialLineTest, AWriteThatHasCrossedIsDeliveredEvenWhenFlushedBeforeDispatch) {
  Open();
  port->Output({1, 2});
  platform.Sleep(5);
  port->ClearOutBuffer();
  platform.RunFor(1);
  ASSERT_EQ(peer.received.size(), 1u);
  EXPECT_EQ(peer.received[0].bytes, (Bytes{1, 2}));
}

TEST_F(VirtualSerialLineTest, PeerRepliesSentFromOnHostBytesFollowTheWrite) {
  struct EchoPeer : SerialPeer {
    VirtualSerialLine* line = nullptr;
    void OnHostBytes(const Bytes& bytes) override { line->SendToHost(bytes); }
  } echo;
  echo.line = &platform.Line();
  platform.Line().Attach(&echo);
  Open("19200,N,8,1");
  port->SetRThreshold(2);
  port->Output({0x41, 0x42});
  platform.RunFor(10);
  using Seen = std::vector<CommEventSeen>;
  EXPECT_EQ(events, (Seen{{4 * 521, comEvReceive, 2}}));
}

TEST_F(VirtualSerialLineTest, BytesSentWhileTheHostPortIsClosedAreLost) {
  platform.Line().SendToHost({1, 2});
  platform.RunFor(10);
  EXPECT_FALSE(platform.Line().HostPortOpen());
  Open();
  EXPECT_TRUE(platform.Line().HostPortOpen());
  EXPECT_EQ(port->InBufferCount(), 0);

  platform.Line().SendToHost({3, 4, 5});
  platform.Sleep(2);  // two of them have arrived
  port->SetPortOpen(false);
  platform.RunFor(10);
  Open();
  EXPECT_EQ(port->InBufferCount(), 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(VirtualSerialLineTest, InjectedLineErrorsRaiseTheirEvent) {
  Open();
  for (int code : {comEventFrame, comEventOverrun, comEventRxParity}) {
    platform.Line().InjectLineError(code);
    platform.RunFor(1);
  }
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].code, comEventFrame);
  EXPECT_EQ(events[1].code, comEventOverrun);
  EXPECT_EQ(events[2].code, comEventRxParity);
  EXPECT_EQ(port->CommEvent(), comEventRxParity);
}

TEST_F(VirtualSerialLineTest, SettingsSetTheLineRateAndBadSettingsAreRejected) {
  EXPECT_EQ(port->Settings(), "9600,N,8,1");
  EXPECT_EQ(platform.Line().BaudRate(), 9600);
  Open("19200,N,8,1");
  EXPECT_EQ(platform.Line().BaudRate(), 19200);
  port->SetSettings("4800,n,8,1");
  EXPECT_EQ(platform.Line().BaudRate(), 4800);
  EXPECT_EQ(platform.Line().ByteTimeMicros(), 2'083);
  ExpectRuntimeError(380, "Invalid property value", [&] { port->SetSettings("fast,N,8,1"); });
  EXPECT_EQ(port->Settings(), "4800,n,8,1");
  EXPECT_EQ(platform.Line().BaudRate(), 4800);
}

TEST_F(VirtualSerialLineTest, OpeningAndUsingThePortFailsWithTheControlsErrors) {
  for (int bad : {0, -1, 17}) {
    port->SetCommPort(bad);
    ExpectRuntimeError(8002, "Invalid port number", [&] { port->SetPortOpen(true); });
    EXPECT_FALSE(port->PortOpen());
  }
  ExpectRuntimeError(8012, "The device is not open", [&] { port->Output({1}); });
  ExpectRuntimeError(8012, "The device is not open", [&] { port->Input(); });

  port->SetCommPort(16);
  port->SetPortOpen(true);
  EXPECT_TRUE(port->PortOpen());
  ExpectRuntimeError(8005, "Port already open", [&] { port->SetPortOpen(true); });
  ExpectRuntimeError(8005, "Port already open", [&] { port->SetCommPort(2); });
  auto second = platform.CreateSerialPort();
  ExpectRuntimeError(8005, "Port already open", [&] { second->SetPortOpen(true); });

  port->SetPortOpen(false);
  port->SetPortOpen(false);  // closing a closed port does nothing
  EXPECT_FALSE(port->PortOpen());
  second->SetPortOpen(true);
  EXPECT_TRUE(platform.Line().HostPortOpen());
}

TEST_F(VirtualSerialLineTest, APortDeletedInsideItsOwnEventIsLeftAlone) {
  Open();
  port->SetInBufferSize(1);
  port->SetRThreshold(1);
  int calls = 0;
  port->OnComm = [&] {
    ++calls;
    port.reset();
  };
  platform.Line().SendToHost({1, 2});
  platform.RunFor(10);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(platform.Line().HostPortOpen());
}

}  // namespace
}  // namespace quorlex
