// The automation object, its connection and the update cycle against the simulated
// controller: the two sides of the protocol checking each other.
#include <gtest/gtest.h>
#include <malloc.h>

#include "link/command_frames.h"
#include "link/frm_comm.h"
#include "link/transactions.h"
#include "readings/dyne_readings_control.h"
#include "server/object_test_support.h"
#include "sim/virtual_device.h"

namespace quorlex {
namespace {

using object_test::Bytes;
using object_test::ObjectTest;
using object_test::RequestTap;
using Commands = std::vector<std::string>;

class SimulatorTest : public ObjectTest {
 protected:
  SimulatorTest() { dyne.Init(true, 1, 9600, "N"); }
  // The object's release still talks to the controller, so it goes first.
  ~SimulatorTest() override { object.reset(); }

  sim::VirtualDevice device{platform};
  RequestTap tap{platform, device};
  sim::FaultSwitches& faults = device.Machine().Faults();
};

TEST_F(SimulatorTest, ConnectReadsTheDeviceAndAnnouncesTheConnection) {
  ASSERT_TRUE(dyne.Connect());
  EXPECT_EQ(tap.log.Commands(), (Commands{"E000", "E006", "E001", "E051", "E052", "E053", "E098", "E099", "D",
                                          "F000=4711", "E030", "F030=20"}));
  EXPECT_FLOAT_EQ(dyne.SlaveVersion(), 3.12f);
  EXPECT_NEAR(ctx.store.BaseInertia, 2204.62f, 0.01f);
  EXPECT_NEAR(ctx.store.RollDiameter, 8.555f, 0.001f);
  EXPECT_EQ(device.Machine().HostCode(), 4711.0);
  EXPECT_TRUE(platform.MessageBoxes().empty());
  EXPECT_EQ(dyne.AutoUpdateErrorCount(), 0);

  dyne.DisConnect();
  EXPECT_EQ(device.Machine().HostCode(), 0.0);
  EXPECT_FALSE(platform.Line().HostPortOpen());
}

TEST_F(SimulatorTest, StandstillRotationOnceASecond) {
  ASSERT_TRUE(dyne.Connect());
  tap.log.Clear();
  platform.RunFor(5950);
  Commands expected;
  for (const char* slow : {"E225", "E217", "E224", "E216", "E222", "E244"}) {
    for (const char* poll : {"C", "D", "E210"}) expected.push_back(poll);
    expected.push_back(slow);
  }
  EXPECT_EQ(tap.log.Commands(), expected);
  const auto starts = tap.log.TimesOf("C");
  ASSERT_EQ(starts.size(), 6u);
  EXPECT_NEAR(starts[5] - starts[0], 5 * 1000, 2);
  EXPECT_EQ(dyne.AutoUpdateErrorCount(), 0);
  EXPECT_LT(dyne.TimeSinceLastUpdate(), 1.05f);
}

TEST_F(SimulatorTest, TurningRollsWithTheLiftsDownArePolledContinuously) {
  ASSERT_TRUE(dyne.Connect());
  device.Machine().SetRollSpeedMph(40.0);
  platform.RunFor(1000);
  tap.log.Clear();
  platform.RunFor(2000);
  EXPECT_GT(tap.log.TimesOf("C").size(), 4u) << "rotations back to back, not two in two seconds";
  const float speed = dyne.PrimarySpeedMPH();
  EXPECT_NEAR(speed, device.Machine().MeasuredSpeedMph(), 0.5) << "the averaged speed follows the rolls";
  EXPECT_FALSE(dyne.LiftStatus());
}

TEST_F(SimulatorTest, RaisedLiftsAreReportedAndSlowThePollingDown) {
  ASSERT_TRUE(dyne.Connect());
  EXPECT_FALSE(dyne.LiftEnable());
  // As a lift member does: the cycle stands aside for the command.
  SuspendDyneReadings(ctx);
  EXPECT_EQ(InterfaceMahaCommand(ctx, DyneCmd::RaiseLifts, 0, 0.0f), 0);
  ResumeDyneReadings(ctx);
  EXPECT_TRUE(dyne.LiftEnable());
  platform.RunFor(6000);  // the lifts travel
  EXPECT_TRUE(dyne.LiftStatus());
  tap.log.Clear();
  platform.RunFor(3000);
  EXPECT_NEAR(static_cast<double>(tap.log.TimesOf("C").size()), 3.0, 1.0);
}

sim::SimConfig CoarseSimulation() {
  sim::SimConfig config;
  config.step_micros = 10'000;  // a standstill machine needs no finer physics
  return config;
}

class SoakTest : public ObjectTest {
 protected:
  SoakTest() {
    SetLogging(false);
    dyne.Init(true, 1, 9600, "N");
  }
  ~SoakTest() override { object.reset(); }

  sim::VirtualDevice device{platform, CoarseSimulation(), 100'000};
  RequestTap tap{platform, device};
  sim::FaultSwitches& faults = device.Machine().Faults();
};

TEST_F(SoakTest, EightHoursWithOnePercentOfRepliesDamagedOrLost) {
  ASSERT_TRUE(dyne.Connect());
  tap.recording = false;
  faults.lose_reply.rate = 0.005;
  faults.damage_checksum.rate = 0.005;
  const std::int32_t statusesBefore = ctx.store.StatusCount;
  const std::uint64_t framesBefore = device.Link().Count().commands;
  const std::uint64_t pollsBefore = tap.testValuePolls;
  const std::uint64_t sentBefore = tap.frames;

  float oldestUpdate = 0.0f;
  std::size_t heapAfterFirstHour = 0;
  constexpr int kMinutes = 8 * 60;
  for (int minute = 1; minute <= kMinutes; ++minute) {
    platform.RunFor(60'000);
    oldestUpdate = std::max(oldestUpdate, dyne.TimeSinceLastUpdate());
    if (minute == 60) heapAfterFirstHour = mallinfo2().uordblks;
  }
  const std::size_t heapAtEnd = mallinfo2().uordblks;

  EXPECT_LT(oldestUpdate, 3.0f) << "the cycle never stalls";
  // One rotation a second; a rotation hit by faults may overrun its second.
  const double rotations = kMinutes * 60'000.0 / 1000.0;
  const double statuses = ctx.store.StatusCount - statusesBefore;
  EXPECT_GT(statuses, 0.995 * rotations);
  EXPECT_LE(statuses, rotations + 1);
  EXPECT_GT(tap.testValuePolls - pollsBefore, rotations) << "lost replies were asked for again";
  EXPECT_GT(tap.naks, 0.004 * 4 * rotations) << "damaged replies were asked for again";
  EXPECT_EQ(tap.naks, device.Link().Count().resends + device.Link().Count().ignored_handshakes);
  EXPECT_EQ(device.Link().Count().commands - framesBefore, tap.frames - sentBefore)
      << "every frame sent was carried out";
  // A transaction is given up only when its reply fails three times in a row.
  EXPECT_LE(dyne.AutoUpdateErrorCount(), 3);
  EXPECT_EQ(dyne.AutoUpdateErrorCount(), ctx.link.LineErrorCount + ctx.link.TimeoutErrorCount +
                                             ctx.link.ParseErrorCount + ctx.link.ChecksumErrorCount +
                                             ctx.link.DeviceErrorCount);
  EXPECT_LT(heapAtEnd, heapAfterFirstHour + 256 * 1024) << "memory does not grow";
}

}  // namespace
}  // namespace quorlex
