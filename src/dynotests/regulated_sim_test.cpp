// The regulated tests against the simulated controller, with a vehicle on the rolls:
// the regulator each mode switches on and what the rolls then do, read back through
// the host's members.
#include <gtest/gtest.h>

#include "dynotests/procedure_sim_test_support.h"

namespace quorlex {
namespace {

using procedure_test::BackToBack;
using procedure_test::Commands;
using procedure_test::WithoutPolls;

constexpr double kLbfPerN = 1.0 / 4.4482216152605;
constexpr double kRollDiameterIn = 8.555;
// ft·lb per (HP / mph) on these rolls: the torque that carries a horsepower at a speed.
constexpr double kTorqueHPConstant = kRollDiameterIn * 989978.64876768 / 63360.0;

// Road load in lbf of a curve in hp at v/50, (v/50)² and (v/50)³.
double RoadLoadLbf(double a, double b, double c, double mph) {
  return 375.0 * (a / 50 + b * mph / 2500 + c * mph * mph / 125000);
}

// A machine whose stored loss coefficients are its true losses, so that what the
// vehicle meets is the load the mode asks for.
sim::SimConfig CalibratedMachine() {
  sim::SimConfig config;
  config.true_losses = sim::LossCurve::FromRaw(134, 127, 97);
  return config;
}

class RegulatedSimTest : public procedure_test::SimulatedDyneTest {
 protected:
  RegulatedSimTest() : SimulatedDyneTest(CalibratedMachine()) {}

  void Start(std::int32_t test) {
    tap.log.Clear();
    ASSERT_EQ(dyne.StartTest(test), gQEDRAErrNoError);
  }

  // What the rolls put on the vehicle at their surface (lbf): the absorber's force and
  // the rolls' true losses.
  double RollsLoadLbf() {
    sim::Controller& m = Machine();
    return m.AbsorberForceLbf() + m.TrueLosses().ForceLbf(m.TrueSpeedMph());
  }

  // The torque the host reads off the load cell with the losses the dynamometer
  // compensates added back: the whole load the rolls put on the vehicle (ft·lb).
  float RollLoadFtLb() { return dyne.PAUTorque() + dyne.ParasiticsTorque(); }

  void StopAndExpectCompleted() {
    tap.log.Clear();
    EXPECT_EQ(dyne.StopTest(), gQEDRAErrNoError);
    EXPECT_EQ(WithoutPolls(Sent()), (Commands{"0", "B", "b"}));
    ExpectAllOff();
    ASSERT_TRUE(RunUntilEnded(5000));
    EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSICompleted);
  }
};

TEST_F(RegulatedSimTest, ConstantSpeedHoldsItsTargetWhileTheVehicleDrives) {
  ConnectAndClear();
  ASSERT_EQ(dyne.SetConstantSpeedTestParameters(30.0f, 0.0f), gQEDRAErrNoError);
  ASSERT_EQ(dyne.SetConstantTargetTestingMode(gQEDRACTTMISpeed), gQEDRAErrNoError);
  Machine().Car().Drive(50);
  Start(gQEDRATIConstantTarget);
  platform.RunFor(30000);

  EXPECT_EQ(WithoutPolls(Sent()), (Commands{"a", "1"}));
  EXPECT_FALSE(BackToBack(Sent(), {"a", "1"})) << "a poll between belt compensation and the regulator";
  for (int i = 0; i < 20; ++i) {
    platform.RunFor(500);
    EXPECT_NEAR(dyne.PrimarySpeedMPH(), 30.0f, 0.2f) << "after " << 30 + i * 0.5 << " s";
  }
  EXPECT_GT(RollLoadFtLb(), 50.0f) << "the absorber holds the vehicle back";
  StopAndExpectCompleted();
  platform.RunFor(10000);
  EXPECT_GT(dyne.PrimarySpeedMPH(), 40.0f) << "released, the vehicle speeds up";
}

TEST_F(RegulatedSimTest, ConstantTorqueAbsorbsItsTarget) {
  ConnectAndClear();
  ASSERT_EQ(dyne.SetConstantLoadTestParameters(100.0f, 0.0f), gQEDRAErrNoError);
  ASSERT_EQ(dyne.SetConstantTargetTestingMode(gQEDRACTTMITorque), gQEDRAErrNoError);
  Machine().Car().Drive(30);
  Start(gQEDRATIConstantTarget);
  platform.RunFor(20000);

  EXPECT_EQ(WithoutPolls(Sent()), (Commands{"2"}));
  EXPECT_NEAR(RollLoadFtLb(), 100.0f, 1.5f);
  const double targetLbf = 100.0 * 24.0 / kRollDiameterIn;
  EXPECT_NEAR(RollsLoadLbf(), targetLbf, 0.03 * targetLbf) << "the vehicle meets the target and no more";
  StopAndExpectCompleted();
}

TEST_F(RegulatedSimTest, Asm5015AbsorbsItsRoadLoadAtFifteenMph) {
  constexpr float kTRLHP = 10.0f, kGTRLHP = 2.0f;
  ConnectAndClear();
  ASSERT_EQ(dyne.SetASMTestParameters(gQEDRAASMTMI5015, kTRLHP, kGTRLHP, 12.0f, 3.0f), gQEDRAErrNoError);
  EXPECT_NEAR(ctx.testControl.ASMGTRLTorque, kTorqueHPConstant * kGTRLHP / 15.0, 1e-3);
  // The driver holds about 15 mph against the load.
  Machine().Car().Drive(15.45);
  Start(gQEDRATIASM);
  platform.RunFor(20000);

  EXPECT_EQ(WithoutPolls(Sent()), (Commands{"a", "4"}));
  EXPECT_NEAR(dyne.PrimarySpeedMPH(), 15.0f, 0.5f);
  // The load is the one the mode's horsepowers give at 15 mph. The host sees the whole
  // road load: the absorber's part, the losses and the tyres'.
  const float trlTorque = RollLoadFtLb() + ctx.testControl.ASMGTRLTorque;
  EXPECT_NEAR(trlTorque * 15.0f / kTorqueHPConstant, kTRLHP, 0.1f);
  EXPECT_NEAR(RollLoadFtLb() * 15.0f / kTorqueHPConstant, kTRLHP - kGTRLHP, 0.1f) << "PAUTorque leaves the GTRL out";
  const double rollsLbf = (kTRLHP - kGTRLHP) * 375.0 / 15.0;
  EXPECT_NEAR(RollsLoadLbf(), rollsLbf, 0.03 * rollsLbf) << "the tyres' share stays with the vehicle";
  StopAndExpectCompleted();
}

TEST_F(RegulatedSimTest, VehicleSimulationFollowsTheRoadLoadCurve) {
  constexpr float kA = 3.5f, kB = 1.0f, kC = 5.5f, kWeightLb = 3500.0f;
  ConnectAndClear();
  // 10 HP at 50 mph shared 0.35, 0.1 and 0.55 over the three terms; no GTRL.
  ASSERT_EQ(dyne.SetVehSimTestParameters(false, false, 0.0f, 0.0f, kWeightLb, 10.0f, 0.35f, 0.1f, 0.55f, 0.0f, 0.0f,
                                         0.0f, 0.0f),
            gQEDRAErrNoError);
  Machine().Car().Drive(40);
  Start(gQEDRATIVehSim);
  platform.RunFor(30000);

  EXPECT_EQ(WithoutPolls(Sent()), (Commands{"a", "3"}));
  const double mph = dyne.PrimarySpeedMPH();
  EXPECT_NEAR(mph, 40.0, 1.0);
  const double roadLbf = RoadLoadLbf(kA, kB, kC, mph);
  EXPECT_NEAR(RollsLoadLbf(), roadLbf, 0.03 * roadLbf) << "at a steady speed the vehicle meets the road load";
  EXPECT_NEAR(RollLoadFtLb(), roadLbf * kRollDiameterIn / 24.0, 0.03 * roadLbf * kRollDiameterIn / 24.0);

  // Throttle off: the rolls coast down as the vehicle would on the road, under the
  // road load and with the vehicle's inertia.
  Machine().Car().Drive(0);
  platform.RunFor(1000);
  const double from = dyne.PrimarySpeedMPH();
  platform.RunFor(5000);
  const double to = dyne.PrimarySpeedMPH();
  const double decelMphPerS = RoadLoadLbf(kA, kB, kC, (from + to) / 2) / kLbfPerN / (kWeightLb / 2.20462) / 0.44704;
  EXPECT_NEAR((from - to) / 5.0, decelMphPerS, 0.05 * decelMphPerS);
  StopAndExpectCompleted();
}

TEST_F(RegulatedSimTest, StopTestDuringAnAsmTestSwitchesEverythingOffAtOnce) {
  ConnectAndClear();
  ASSERT_EQ(dyne.SetASMTestParameters(gQEDRAASMTMI5015, 8.0f, 0.0f, 0.0f, 0.0f), gQEDRAErrNoError);
  Machine().Car().Drive(20);
  Start(gQEDRATIASM);
  platform.RunFor(5000);
  ASSERT_TRUE(Machine().Regulator().On());
  ASSERT_TRUE(Machine().BeltCompensation());
  StopAndExpectCompleted();
  EXPECT_TRUE(Logged("**** ASM Test Completed ****"));
}

TEST_F(RegulatedSimTest, AStopBetweenBeltCompensationAndTheRegulatorLeavesNothingOn) {
  ConnectAndClear();
  Machine().Car().Drive(20);
  Start(gQEDRATIVehSim);
  ASSERT_TRUE(platform.RunUntil([&] { return !tap.log.TimesOf("a").empty(); }, 5000));
  StopAndExpectCompleted();
  platform.RunFor(3000);
  EXPECT_TRUE(tap.log.TimesOf("3").empty()) << "the regulator never came on";
  ExpectAllOff();
}

}  // namespace
}  // namespace quorlex
