// The mode members against the simulated controller: the worked settings on the wire,
// in the controller and back through the getters, and the controller's regulators
// doing with them what each mode asks, as the host reads it.
#include <gtest/gtest.h>

#include "link/command_frames.h"
#include "link/transactions.h"
#include "readings/dyne_readings_control.h"
#include "server/mode_members_test_support.h"
#include "sim/virtual_device.h"

namespace quorlex {
namespace {

using object_test::ObjectTest;
using object_test::RequestTap;
using object_test::WithoutPolls;
using Commands = std::vector<std::string>;

// A controller whose stored loss coefficients are the rolls' true losses, so that what
// it compensates is what the rolls lose.
sim::SimConfig CalibratedMachine() {
  sim::SimConfig config;
  config.true_losses = sim::LossCurve::FromRaw(134, 127, 97);  // the factory coefficients
  return config;
}

class ModesOnTheSimulatorTest : public ObjectTest {
 protected:
  ModesOnTheSimulatorTest() { dyne.Init(true, 1, 9600, "N"); }
  ~ModesOnTheSimulatorTest() override { object.reset(); }
  void SetUp() override {
    ASSERT_TRUE(dyne.Connect());
    tap.log.Clear();
  }

  Commands MemberCommands() const { return WithoutPolls(tap.log.Commands()); }
  double Var(int number) { return device.Machine().Variables()[number]; }
  // Switches a regulator on as the test control does at a start.
  void Switch(std::int32_t command) {
    SuspendDyneReadings(ctx);
    ASSERT_EQ(InterfaceMahaCommand(ctx, command, 0, 0.0f), 0);
    ResumeDyneReadings(ctx);
  }
  // The power the rolls take, as the host works it out from its readings.
  double AbsorbedHP() {
    return static_cast<double>(dyne.PAUTorque()) * dyne.PrimarySpeedMPH() / ctx.store.TorqueHPConstant;
  }

  sim::VirtualDevice device{platform, CalibratedMachine()};
  RequestTap tap{platform, device};
};

TEST_F(ModesOnTheSimulatorTest, ConstantLoadTargetIsAbsorbedWhileTheVehicleDrives) {
  ASSERT_EQ(dyne.SetConstantLoadTestParameters(100.0f, 0.0f), 0);
  EXPECT_EQ(MemberCommands(), Commands{"F201=280.5 lbf"});
  EXPECT_EQ(Var(201), 280.5);
  ctx.testControl.ConstantTargetTestTorqueTarget = 0.0f;
  ASSERT_EQ(dyne.GetConstantLoadTestParameters(), 0);
  EXPECT_NEAR(dyne.ConstantTargetTestTorqueTarget(), 100.0f, 0.05f);

  device.Machine().Car().Drive(30);
  Switch(DyneCmd::TorqueRegulatorOn);
  platform.RunFor(20'000);
  EXPECT_NEAR(dyne.PAUTorque(), 100.0f, 1.0f);
  EXPECT_NEAR(dyne.PrimarySpeedMPH(), 30.0f, 1.5f) << "the vehicle keeps going against the load";
}

TEST_F(ModesOnTheSimulatorTest, ConstantSpeedIsHeldAgainstADrivingVehicle) {
  ASSERT_EQ(dyne.SetConstantSpeedTestParameters(30.0f, 0.0f), 0);
  EXPECT_EQ(MemberCommands(), Commands{"F200=30.0 mph"});
  ASSERT_EQ(dyne.GetConstantSpeedTestParameters(), 0);
  EXPECT_EQ(dyne.ConstantTargetTestSpeedTarget(), 30.0f);

  device.Machine().Car().Drive(50);
  Switch(DyneCmd::SpeedRegulatorOn);
  platform.RunFor(30'000);
  for (int i = 0; i < 20; ++i) {
    platform.RunFor(250);
    EXPECT_NEAR(dyne.PrimarySpeedMPH(), 30.0f, 0.2f);
  }
  EXPECT_GT(dyne.PAUTorque(), 50.0f) << "the absorber brakes the vehicle";
}

TEST_F(ModesOnTheSimulatorTest, ConstantPowerLoadsItsTargetAtFifteenMph) {
  ASSERT_EQ(dyne.SetConstantPowerTestParameters(12.0f, 0.0f), 0);
  EXPECT_EQ(MemberCommands(), (Commands{"F228=12.0 Hp", "F229=0.00 Hp", "F230=15.0 mph"}));
  EXPECT_EQ(Var(228), 12.0);
  EXPECT_EQ(Var(229), 0.0);
  EXPECT_EQ(Var(230), 15.0);
  ASSERT_EQ(dyne.GetConstantPowerTestParameters(), 0);
  EXPECT_EQ(dyne.ConstantTargetTestPowerTarget(), 12.0f);

  device.Machine().Car().Drive(15);
  Switch(DyneCmd::ASMRegulatorOn);
  platform.RunFor(20'000);
  EXPECT_NEAR(dyne.PAUTorque(), 12.0 * ctx.store.TorqueHPConstant / 15.0, 1.0);
  EXPECT_NEAR(AbsorbedHP(), 12.0 * dyne.PrimarySpeedMPH() / 15.0, 0.15);
}

TEST_F(ModesOnTheSimulatorTest, Asm5015AbsorbsItsRoadLoadAtFifteenMph) {
  ASSERT_EQ(dyne.SetASMTestParameters(gQEDRAASMTMI5015, 10.0f, 2.0f, 12.0f, 3.0f), 0);
  EXPECT_EQ(MemberCommands(), (Commands{"F228=10.0 Hp", "F229=2.00 Hp", "F230=15.0 mph"}));
  EXPECT_NEAR(ctx.testControl.ASMGTRLTorque, ctx.store.TorqueHPConstant * 2.0f / 15.0f, 1e-4f);

  device.Machine().Car().Drive(15);
  Switch(DyneCmd::ASMRegulatorOn);
  platform.RunFor(20'000);
  const double mph = dyne.PrimarySpeedMPH();
  EXPECT_NEAR(mph, 15.0, 1.0);
  EXPECT_NEAR(AbsorbedHP(), 10.0 * mph / 15.0, 0.15) << "the reading shows the whole road load, the tyres' share too";
  EXPECT_NEAR(device.Machine().ForceReadingLbf() - device.Machine().AbsorberForceLbf(),
              2.0 * 375.0 / 15.0 + sim::LossCurve::FromRaw(134, 127, 97).ForceLbf(device.Machine().MeasuredSpeedMph()),
              1.0)
      << "the absorber itself takes the road load less the GTRL share and the compensated losses";
}

TEST_F(ModesOnTheSimulatorTest, Asm2525SettingsGoThereAndComeBack) {
  ASSERT_EQ(dyne.SetASMTestParameters(gQEDRAASMTMI2525, 10.0f, 2.0f, 12.0f, 3.0f), 0);
  EXPECT_EQ(MemberCommands(), (Commands{"F228=12.0 Hp", "F229=3.00 Hp", "F230=25.0 mph"}));
  EXPECT_EQ(Var(228), 12.0);
  EXPECT_EQ(Var(229), 3.0);
  EXPECT_EQ(Var(230), 25.0);
  EXPECT_NEAR(ctx.testControl.ASMGTRLTorque, 16.04f, 0.005f);

  // Another host's 5015 values, then the controller's settings read back.
  ctx.testControl.ASMTestMode = 0;
  ctx.testControl.ASM2525TRLHP = 0.0f;
  ctx.testControl.ASM2525GTRLHP = 0.0f;
  tap.log.Clear();
  ASSERT_EQ(dyne.GetASMTestParameters(), 0);
  EXPECT_EQ(MemberCommands(), (Commands{"E230", "E228", "E229"}));
  EXPECT_EQ(dyne.ASMTestMode(), 1);
  EXPECT_EQ(dyne.ASM2525TRLHP(), 12.0f);
  EXPECT_EQ(dyne.ASM2525GTRLHP(), 3.0f);
  EXPECT_EQ(dyne.ASM5015TRLHP(), 10.0f);
}

TEST_F(ModesOnTheSimulatorTest, VehicleSimulationFollowsTheRoadLoadCurve) {
  ASSERT_EQ(dyne.SetVehSimTestParameters(false, false, 0, 0, 3000.0f, 10.0f, 0.35f, 0.1f, 0.55f, 8.0f, 0.76f, 0.04f,
                                         0.2f),
            0);
  EXPECT_EQ(MemberCommands(), (Commands{"F202=3000 lb", "F205=3.50 Hp", "F204=1.00 Hp", "F203=5.50 Hp",
                                        "F212=6.08 Hp", "F213=0.32 Hp", "F214=1.60 Hp"}));
  EXPECT_EQ(Var(202), 3000.0);
  EXPECT_EQ(Var(205), 3.5);
  EXPECT_EQ(Var(214), 1.6);

  ctx.testControl = {};
  tap.log.Clear();
  ASSERT_EQ(dyne.GetVehSimTestParameters(), 0);
  EXPECT_EQ(MemberCommands(), (Commands{"E202", "E205", "E204", "E203", "E212", "E213", "E214"}));
  EXPECT_EQ(dyne.VehSimTestVehicleWeight(), 3000.0f);
  EXPECT_EQ(dyne.VehSimTestTRLHPAt50(), 10.0f);
  EXPECT_EQ(dyne.VehSimTestGTRLHPAt50(), 8.0f);
  EXPECT_EQ(dyne.VehSimTestTRLHPAPF(), 3.5f);
  EXPECT_EQ(dyne.VehSimTestGTRLHPAPF(), 6.08f);

  const sim::LossCurve road{3.5, 1.0, 5.5};
  Switch(DyneCmd::DriveRegulatorOn);
  for (double drive : {20.0, 35.0, 50.0}) {
    device.Machine().Car().Drive(drive);
    platform.RunFor(20'000);
    const float mph = dyne.PrimarySpeedMPH();
    EXPECT_NEAR(mph, drive, 1.0);
    EXPECT_NEAR(AbsorbedHP(), road.PowerHp(mph), 0.15) << mph << " mph";
  }
  EXPECT_LT(dyne.AvgISEPercent(), 1.0f) << "the absorber had room for the simulated inertia";
}

}  // namespace
}  // namespace quorlex
