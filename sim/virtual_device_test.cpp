// The simulated controller at the end of the virtual platform's serial line.

#include "sim/virtual_device.h"

#include <gtest/gtest.h>

#include "sim/console_commands.h"
#include "sim/sim_test_support.h"

namespace quorlex::sim {
namespace {

using namespace quorlex::sim::testing;

class VirtualDeviceTest : public ::testing::Test {
 protected:
  VirtualDeviceTest() {
    port->SetSettings("9600,N,8,1");
    port->SetPortOpen(true);
    port->SetRThreshold(1);
    port->OnComm = [this] {
      if (port->CommEvent() == comEvReceive) {
        for (std::uint8_t b : port->Input()) received.push_back(b);
      } else {
        events.push_back(port->CommEvent());
      }
    };
  }

  VirtualPlatform platform;
  VirtualDevice device{platform};
  std::unique_ptr<SerialPort> port = platform.CreateSerialPort();
  Bytes received;
  std::vector<int> events;
};

TEST_F(VirtualDeviceTest, AnswersAfterTheLatencyAndTheLineTimeAtTheBaudRate) {
  const std::int64_t byte_micros = platform.Line().ByteTimeMicros();
  device.Link().SetLatencyMicros(3000);
  const std::int64_t sent_at = platform.NowMicros();
  port->Output(CommandFrame('D'));
  // The frame's 4 bytes, the latency, then STX + 16 + ETB + 2 + "$" = 21 bytes.
  const std::int64_t done = sent_at + 4 * byte_micros + 3000 + 21 * byte_micros;
  platform.RunUntil([this] { return !received.empty() && received.back() == '$'; }, 1000);
  EXPECT_EQ(platform.NowMicros(), done);
  EXPECT_EQ(Gather(received).verdict, Verdict::Data);
}

TEST_F(VirtualDeviceTest, PhysicsFollowsVirtualTimeAndTestsSeeTheTrueState) {
  port->Output(CommandFrame('J'));
  platform.RunFor(20);
  EXPECT_EQ(received, Bytes{0x06});
  EXPECT_TRUE(device.Machine().Motor().On());
  const double early = device.Machine().TrueSpeedMph();
  platform.RunFor(2'000);
  EXPECT_GT(device.Machine().TrueSpeedMph(), early + 5) << "the rolls speed up as virtual time passes";
  platform.RunFor(60'000);
  EXPECT_GE(device.Machine().TrueSpeedMph(), 65);
}

TEST_F(VirtualDeviceTest, LineErrorFaultReachesTheHostPort) {
  device.Machine().Faults().line_error.next = 1;
  device.Machine().Faults().line_error_code = comEventRxParity;
  port->Output(CommandFrame('D'));
  platform.RunFor(100);
  EXPECT_EQ(events, std::vector<int>{comEventRxParity});
  EXPECT_EQ(Gather(received).verdict, Verdict::Data);
}

// The console's targeted faults and the silent controller on the in-process device: a
// host port sees them just as it does over a pseudo-terminal.
TEST_F(VirtualDeviceTest, TheConsolesTargetedFaultsAndSilenceReachTheHostPort) {
  ConsoleCommands console(device.Machine(), device.Link());
  bool quit = false;
  ASSERT_EQ(console.Execute("fault nak next 1 cmd 75", quit), "ok\n");
  const auto ask = [this](const Bytes& frame) {
    received.clear();
    port->Output(frame);
    platform.RunFor(100);
    return received;
  };
  EXPECT_EQ(ask(CommandFrame('J')), Bytes{0x06}) << "another command goes through";
  EXPECT_EQ(ask(CommandFrame('K')), Bytes{0x15});
  EXPECT_TRUE(device.Machine().Motor().On()) << "the refused Motor Off was not carried out";
  EXPECT_EQ(ask(CommandFrame('K')), Bytes{0x06});

  ASSERT_EQ(console.Execute("fault silent on", quit), "ok\n");
  EXPECT_TRUE(ask(CommandFrame('D')).empty());
  ASSERT_EQ(console.Execute("fault silent off", quit), "ok\n");
  EXPECT_EQ(Gather(ask(CommandFrame('D'))).verdict, Verdict::Data);
}

TEST_F(VirtualDeviceTest, ABaudRateChangeChangesTheReplyTime) {
  port->SetPortOpen(false);
  port->SetSettings("19200,N,8,1");
  port->SetPortOpen(true);
  device.Link().SetLatencyMicros(0);
  const std::int64_t sent_at = platform.NowMicros();
  port->Output(CommandFrame('J'));
  platform.RunUntil([this] { return !received.empty(); }, 1000);
  EXPECT_EQ(platform.NowMicros() - sent_at, 4 * platform.Line().ByteTimeMicros());
  EXPECT_EQ(platform.Line().ByteTimeMicros(), 521);
}

}  // namespace
}  // namespace quorlex::sim
