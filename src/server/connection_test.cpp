#include <gtest/gtest.h>

#include "link/frm_comm.h"
#include "platform/virtual/virtual_serial_port.h"
#include "server/object_test_support.h"

namespace quorlex {
namespace {

using object_test::DeviceTest;
using object_test::ObjectTest;
using Commands = std::vector<std::string>;

const Commands kDeviceInformation = {"E000", "E006", "E001", "E051", "E052", "E053", "E098", "E099"};

Commands Concat(Commands a, const Commands& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using ConnectionTest = DeviceTest;

TEST_F(ConnectionTest, ConnectRunsTheConnectionSequenceAndStartsTheCycle) {
  device.variables[30] = "10";

  ASSERT_TRUE(dyne.Connect());

  EXPECT_EQ(device.Commands(), Concat(kDeviceInformation, {"D", "F000=4711", "E030", "F030=20"}));
  EXPECT_TRUE(dyne.Connected());
  EXPECT_TRUE(dyne.AutoUpdateEnabled());
  EXPECT_EQ(platform.Line().BaudRate(), 9600);
  const auto& port = dynamic_cast<const VirtualSerialPort&>(*ctx.comm->MahaComm);
  EXPECT_EQ(port.CommPort(), 1);
  EXPECT_EQ(port.Settings(), "9600,N,8,1");
  EXPECT_EQ(port.HandshakingMode(), Handshaking::None);
  EXPECT_TRUE(port.DTREnable());
  EXPECT_TRUE(port.RTSEnable());
  EXPECT_FLOAT_EQ(dyne.SlaveVersion(), 3.12f);
  EXPECT_NEAR(ctx.store.BaseInertia, 2204.62f, 0.01f);
  EXPECT_NEAR(ctx.store.RollDiameter, 8.555f, 0.001f);
  EXPECT_GT(ctx.store.TorqueHPConstant, 0.0f);
  EXPECT_TRUE(ctx.comm->tmrUpdateReadings->Enabled());
  EXPECT_EQ(ctx.comm->tmrUpdateReadings->Interval(), 10);
  EXPECT_TRUE(Logged("clsMahaInterface: Connect - 'COM1'  Settings: 9600,N,8,1  ... Success"));
  EXPECT_TRUE(Logged("**** Current Dyne Information ****"));
  EXPECT_TRUE(platform.MessageBoxes().empty());

  // The cycle takes over: its first poll follows the restart tick.
  device.Clear();
  platform.RunFor(100);
  ASSERT_FALSE(device.Commands().empty());
  EXPECT_EQ(device.Commands().front(), "C");
}

TEST_F(ConnectionTest, TorqueRegulatorReleaseAlreadyRightIsNotWritten) {
  ASSERT_TRUE(dyne.Connect());
  EXPECT_EQ(device.Commands(), Concat(kDeviceInformation, {"D", "F000=4711", "E030"}));
}

TEST_F(ConnectionTest, FirstConnectionSetsTheTestDefaultsOnlyWhileTheWarmupTimeIsZero) {
  ASSERT_TRUE(dyne.Connect());
  EXPECT_EQ(ctx.testControl.WarmupTestTimeSeconds, 300);
  EXPECT_EQ(ctx.testControl.ParasiticsTestTopSpeedMPH, 30.0f);
  EXPECT_EQ(ctx.testControl.ParasiticsTestBottomSpeedMPH, 10.0f);
  EXPECT_EQ(ctx.testControl.CoastdownWindows[0].MidSpeed, 25.0f);
  EXPECT_EQ(ctx.testControl.CoastdownWindows[1].TargetLoadHP, 12.0f);

  ctx.testControl.WarmupTestTimeSeconds = 60;
  ctx.testControl.ParasiticsTestTopSpeedMPH = 40.0f;
  ASSERT_TRUE(dyne.Connect());
  EXPECT_EQ(ctx.testControl.WarmupTestTimeSeconds, 60);
  EXPECT_EQ(ctx.testControl.ParasiticsTestTopSpeedMPH, 40.0f);
}

TEST_F(ConnectionTest, LiftTargetFollowsTheLiftsAtConnection) {
  device.statusBits = "1000000000000000";
  ASSERT_TRUE(dyne.Connect());
  EXPECT_TRUE(dyne.LiftEnable());
  device.statusBits = "0100000000000000";
  ASSERT_TRUE(dyne.Connect());
  EXPECT_FALSE(dyne.LiftEnable());
}

TEST_F(ObjectTest, ConnectBeforeInitFailsWithTheBox) {
  object_test::ScriptedController device(platform);
  EXPECT_FALSE(dyne.Connect());
  EXPECT_FALSE(dyne.Connected());
  EXPECT_TRUE(device.log.requests.empty());
  ASSERT_EQ(platform.MessageBoxes().size(), 1u);
  EXPECT_TRUE(platform.MessageBoxes()[0].prompt.starts_with("clsMahaInterface: Connect-ERROR-Code:"));
  EXPECT_EQ(CountLogged("clsMahaInterface: Connect-ERROR-Code:"), 1);
}

TEST_F(ConnectionTest, PortZeroIsAnInvalidPortNumber) {
  dyne.Init(true, 0, 9600, "N");
  EXPECT_FALSE(dyne.Connect());
  EXPECT_TRUE(device.log.requests.empty());
  ASSERT_EQ(platform.MessageBoxes().size(), 1u);
  EXPECT_TRUE(Logged("clsMahaInterface: Connect-ERROR-Code:8002"));
  EXPECT_FALSE(platform.Line().HostPortOpen());
}

TEST_F(ConnectionTest, SilentDeviceEndsAfterTheFirstReadWithItsStatus) {
  device.silent = true;
  EXPECT_FALSE(dyne.Connect());

  EXPECT_EQ(device.Commands(), (Commands{"E000", "E000", "E000"})) << "the read and its two resends";
  EXPECT_FALSE(dyne.Connected());
  EXPECT_FALSE(dyne.AutoUpdateEnabled());
  EXPECT_TRUE(platform.Line().HostPortOpen()) << "the port stays open";
  EXPECT_TRUE(Logged("clsMahaInterface: Connect - 'COM1'  Settings: 9600,N,8,1  ... Fail. Maha Comm Error[4]"));
  // Nothing was read, so the stored inertia and diameter are implausible too.
  ASSERT_EQ(platform.MessageBoxes().size(), 1u);
  EXPECT_NE(platform.MessageBoxes()[0].prompt.find("Invalid Dyne Information"), std::string::npos);
  EXPECT_FALSE(ctx.comm->tmrUpdateReadings->Enabled());
}

TEST_F(ConnectionTest, AFailedReadEndsTheSequenceWithoutTheInformationBlock) {
  device.nakReplies = 3;
  device.nakOnly = "E052";
  EXPECT_FALSE(dyne.Connect());
  EXPECT_EQ(device.Commands(), (Commands{"E000", "E006", "E001", "E051", "E052", "E052", "E052"}));
  EXPECT_TRUE(Logged("clsMahaInterface: Connect - 'COM1'  Settings: 9600,N,8,1  ... Fail. Maha Comm Error[5]"));
  EXPECT_FALSE(Logged("**** Current Dyne Information ****"));
  EXPECT_GT(ctx.store.TorqueHPConstant, 0.0f) << "computed after the diameter was read";
  EXPECT_TRUE(platform.MessageBoxes().empty()) << "inertia and diameter were read and are plausible";
}

TEST_F(ConnectionTest, ImplausibleInertiaAndDiameterAreReplacedAndTheBadOnesShown) {
  struct Case {
    const char* inertiaKg;
    const char* diameterTenthMm;
    float inertiaLb;
    float diameterIn;
    bool box;
  } cases[] = {
      {"1000", "2438", 2204.62f, 8.555f, false},  // 9.6 in: out of range, but not invalid
      {"1000", "1753", 2204.62f, 8.555f, true},   // 6.9 in
      {"300", "2173", 2000.0f, 8.555f, true},     // 661 lb
      {"1500", "2173", 2000.0f, 8.555f, false},   // 3307 lb
      {"460", "2032", 1014.13f, 8.0f, false},     // plausible: kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.inertiaKg) + " kg, " + c.diameterTenthMm + " x 0.1 mm");
    const std::size_t boxes = platform.MessageBoxes().size();
    device.variables[6] = c.inertiaKg;
    device.variables[1] = c.diameterTenthMm;
    EXPECT_TRUE(dyne.Connect()) << "the connection goes on";
    EXPECT_NEAR(ctx.store.BaseInertia, c.inertiaLb, 0.01f);
    EXPECT_NEAR(ctx.store.RollDiameter, c.diameterIn, 0.001f);
    EXPECT_EQ(platform.MessageBoxes().size(), boxes + (c.box ? 1 : 0));
    if (c.box) {
      const std::string where = "clsMahaInterface: ReadDyneInformation";
      EXPECT_EQ(platform.MessageBoxes().back().prompt, where + "-ERROR-Code:2\r\n" + std::string(where.size(), ' ') +
                                                           "      -Desc:Invalid Dyne Information");
    }
  }
}

TEST_F(ConnectionTest, SecondConnectKeepsThePortAndRunsTheSequenceAlone) {
  ASSERT_TRUE(dyne.Connect());
  platform.RunFor(1500);
  dyne.Init(true, 2, 19200, "E");
  device.Clear();

  ASSERT_TRUE(dyne.Connect());

  EXPECT_EQ(platform.Line().BaudRate(), 9600) << "the port set-up is skipped";
  const Commands commands = device.Commands();
  auto first = std::find(commands.begin(), commands.end(), "E000");
  ASSERT_NE(first, commands.end());
  EXPECT_EQ(Commands(first, commands.end()), Concat(kDeviceInformation, {"D", "F000=4711", "E030"}))
      << "no poll of the cycle in between";
  EXPECT_LE(first - commands.begin(), 1) << "at most the poll in flight finishes first";
  EXPECT_TRUE(ctx.comm->tmrUpdateReadings->Enabled());
}

TEST_F(ConnectionTest, DisConnectWritesVersionZeroClosesThePortAndStopsTheCycle) {
  ConnectQuietly();
  platform.RunFor(2000);
  device.Clear();

  dyne.DisConnect();

  ASSERT_FALSE(device.Commands().empty());
  EXPECT_EQ(device.Commands().back(), "F000=0");
  EXPECT_FALSE(platform.Line().HostPortOpen());
  EXPECT_FALSE(dyne.Connected());
  EXPECT_FALSE(dyne.AutoUpdateEnabled());
  EXPECT_FALSE(ctx.comm->tmrUpdateReadings->Enabled());
  EXPECT_TRUE(Logged("clsMahaInterface: DisConnect"));
  EXPECT_TRUE(Logged("clsMahaInterface: Disconnect..."));
  device.Clear();
  platform.RunFor(5000);
  EXPECT_TRUE(device.log.requests.empty());
  EXPECT_EQ(ctx.semaphores.Count(ctx.MahaInterfaceLock), 0) << "held until the next Connect";

  ASSERT_TRUE(dyne.Connect());
  EXPECT_EQ(ctx.semaphores.Count(ctx.MahaInterfaceLock), 1);
  EXPECT_EQ(platform.Line().BaudRate(), 9600);
}

TEST_F(ConnectionTest, APortFailureInTheSequenceAfterADisConnectLeavesTheMembersTheirLock) {
  ConnectQuietly();
  dyne.DisConnect();
  device.failingRequest = "E006";

  EXPECT_FALSE(dyne.Connect());

  ASSERT_EQ(platform.MessageBoxes().size(), 1u);
  EXPECT_TRUE(Logged("clsMahaInterface: Connect-ERROR-Code:8010"));
  EXPECT_TRUE(dyne.Connected()) << "the flag stays as the failure found it";
  ASSERT_EQ(ctx.semaphores.Count(ctx.MahaInterfaceLock), 1) << "the lock held since DisConnect is given back";
  EXPECT_FALSE(ctx.comm->tmrUpdateReadings->Enabled());
  device.Clear();
  EXPECT_EQ(dyne.ResetTestDistance(), gQEDRAErrNoError);
  EXPECT_EQ(device.Commands().front(), "9");
  dyne.DisConnect();
  EXPECT_EQ(device.Commands().back(), "F000=0");
  EXPECT_FALSE(dyne.Connected());
}

TEST_F(ConnectionTest, APortFailureInASecondConnectRestartsTheCycle) {
  ConnectQuietly();
  platform.RunFor(1500);
  device.failingRequest = "E001";

  EXPECT_FALSE(dyne.Connect());

  EXPECT_TRUE(Logged("clsMahaInterface: Connect-ERROR-Code:8010"));
  EXPECT_TRUE(dyne.Connected());
  EXPECT_EQ(ctx.semaphores.Count(ctx.MahaInterfaceLock), 1);
  device.Clear();
  platform.RunFor(1100);
  EXPECT_FALSE(device.TimesOf("C").empty()) << "the cycle polls again";
}

TEST_F(ConnectionTest, DisConnectAbortsARunningCalibrationAndWaitsForItsEnd) {
  ConnectQuietly();
  int ticksAfterAbort = 0;
  ctx.cycle.CalibrationTicks[1] = [&](ProcessContext& c) {
    if (!c.calibration.CalAbort) return;
    // A calibration needs a few ticks to wind down.
    if (++ticksAfterAbort == 3) {
      c.calibration.ActiveCalibration = 0;
      c.calibration.LCWS_CS = gQEDRALTCSIAborted;
    }
  };
  ctx.calibration.ActiveCalibration = 1;
  ctx.calibration.LCWS_CS = gQEDRALTCSIInProgess;
  platform.RunFor(1200);

  dyne.DisConnect();

  EXPECT_EQ(ticksAfterAbort, 3);
  EXPECT_EQ(ctx.calibration.ActiveCalibration, 0);
  EXPECT_EQ(device.Commands().back(), "F000=0");
  EXPECT_FALSE(dyne.Connected());
}

// Until its window is open a procedure clears the abort request on each tick; the
// request stands again after each of them, so the calibration still ends.
TEST_F(ConnectionTest, DisConnectEndsACalibrationWhoseWindowIsNotYetOpen) {
  ConnectQuietly();
  bool shown = false;
  ctx.cycle.CalibrationTicks[1] = [&](ProcessContext& c) {
    if (!shown) {
      c.calibration.CalAbort = false;
      shown = true;
      return;
    }
    if (c.calibration.CalAbort) {
      c.calibration.ActiveCalibration = 0;
      c.calibration.LCWS_CS = gQEDRALTCSIAborted;
    }
  };
  ctx.calibration.ActiveCalibration = 1;
  ctx.calibration.LCWS_CS = gQEDRALTCSIInProgess;

  dyne.DisConnect();

  EXPECT_TRUE(shown);
  EXPECT_EQ(ctx.calibration.LCWS_CS, gQEDRALTCSIAborted);
  EXPECT_FALSE(dyne.Connected());
}

TEST_F(ConnectionTest, DisConnectWhileNotConnectedOnlyLogs) {
  dyne.DisConnect();
  EXPECT_TRUE(device.log.requests.empty());
  EXPECT_FALSE(dyne.Connected());
  EXPECT_TRUE(Logged("clsMahaInterface: DisConnect"));
  EXPECT_FALSE(Logged("clsMahaInterface: Disconnect..."));
}

TEST_F(ConnectionTest, SlaveVersionNeedsNoTrafficOnceRead) {
  EXPECT_EQ(dyne.GetSlaveVersion(), gQEDRAErrNoLinkToDevice);
  EXPECT_EQ(CountLogged("clsMahaInterface: GetSlaveVersion"), 0) << "nothing is logged without a link";
  ConnectQuietly();
  EXPECT_EQ(dyne.GetSlaveVersion(), gQEDRAErrNoError);
  EXPECT_TRUE(device.log.requests.empty());
  EXPECT_FLOAT_EQ(dyne.SlaveVersion(), 3.12f);
  EXPECT_TRUE(Logged("clsMahaInterface: SlaveVersion[3.12]"));
}

TEST_F(ConnectionTest, ASecondObjectLeavesTheSharedConnectionAndTheCycleToTheFirst) {
  ConnectQuietly();
  {
    clsMahaInterface second(ctx);
    EXPECT_TRUE(platform.Line().HostPortOpen()) << "its creation leaves the port open";
    EXPECT_TRUE(second.Connected()) << "the flag is process-wide";
    EXPECT_TRUE(second.AutoUpdateEnabled());
    EXPECT_FLOAT_EQ(second.SlaveVersion(), 3.12f);
    EXPECT_TRUE(ctx.comm->tmrUpdateReadings->Enabled()) << "the cycle runs on";
    EXPECT_EQ(second.SerialPort(), 0) << "its own fields start empty";
    EXPECT_EQ(dyne.SerialPort(), 1);
  }
  EXPECT_TRUE(dyne.Connected()) << "its end leaves the connection it did not make";
  EXPECT_TRUE(device.Commands().empty()) << "nothing went to the device";
  EXPECT_NE(ctx.comm, nullptr) << "the form stays for the first object";
  EXPECT_EQ(ctx.semaphores.Count(ctx.MahaInterfaceLock), 1);
  platform.RunFor(1500);
  const Commands polls = device.Commands();
  ASSERT_GE(polls.size(), 4u) << "the readings keep coming";
  EXPECT_EQ(Commands(polls.begin(), polls.begin() + 4), (Commands{"C", "D", "E210", "E225"}));
  EXPECT_EQ(dyne.ResetTestDistance(), gQEDRAErrNoError) << "its members still get the lock";
}

TEST_F(ConnectionTest, TheObjectThatMadeTheConnectionEndsItWhileAnotherLives) {
  {
    clsMahaInterface second(ctx);
    second.Init(true, 1, 9600, "N");
    ASSERT_TRUE(second.Connect());
    device.Clear();
  }
  EXPECT_EQ(device.Commands(), Commands{"F000=0"}) << "the device heard the disconnection";
  EXPECT_FALSE(dyne.Connected());
  EXPECT_FALSE(platform.Line().HostPortOpen());
  EXPECT_NE(ctx.comm, nullptr) << "the form stays for the first object";
  EXPECT_EQ(ctx.semaphores.Count(ctx.MahaReadingsLock), 1);
}

TEST_F(ConnectionTest, ReleasingTheObjectDisconnectsAndUnloadsTheForm) {
  ConnectQuietly();
  object.reset();
  EXPECT_EQ(device.Commands().back(), "F000=0");
  EXPECT_FALSE(platform.Line().HostPortOpen());
  EXPECT_EQ(ctx.comm, nullptr);
  auto lines = LogLines();
  EXPECT_EQ(lines.back(), "clsMahaInterface: Class_Terminate - Complete");
  EXPECT_TRUE(Logged("frmComm-UnLoading ..."));
}

}  // namespace
}  // namespace quorlex
