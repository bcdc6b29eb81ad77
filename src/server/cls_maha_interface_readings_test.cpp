/*
 * Exercises the reading members of clsMahaInterface: copied values, status bits, derived torque,
 * ages and the polling switch. A test writes the shared context (the store, the test control or
 * the calibration state) or runs the virtual clock, then asks the member under test and compares.
 * The ages hang on two start ticks that SetReadingsStartValues sets, so they get their own checks
 * with counters close to the sign change and to the wrap. Those checks build their own platform
 * and context in place of the fixture's, because the start tick has to differ from case to case.
 */
#include "server/object_test_support.h"

namespace quorlex {
namespace {

using object_test::ObjectTest;

class ReadingsTest : public ObjectTest {
 protected:
  // Clears the whole set first, so a case sees exactly the bits it lists and none from the case
  // before; an empty list leaves every bit off.
  void SetBits(std::initializer_list<int> bits) {
    ctx.store.DyneStatusBits = {};
    for (int bit : bits) ctx.store.DyneStatusBits[bit] = true;
  }
};

TEST_F(ReadingsTest, StoredReadingsAreCopiedUnderTheReadingsLock) {
  // Each field gets a different value, so a member that returned its neighbour's field would fail
  // here.
  DyneStore& s = ctx.store;
  s.DistanceMiles = 12.5f;
  s.BearingTemp = 101.5f;
  s.FrameTemp = 88.25f;
  s.LeftWeight = 750.0f;
  s.RightWeight = 800.0f;
  s.ParasiticsTorque = 4.5f;
  s.PrimaryAccelMPHPerSec = -1.25f;
  s.PrimarySpeedMPH = 23.75f;
  s.MeasuringDirection = -1;
  s.LiftEnable = true;

  EXPECT_EQ(dyne.AccumulatedMiles(), 12.5f);
  EXPECT_EQ(dyne.BearingTemp(), 101.5f);
  EXPECT_EQ(dyne.FrameTemp(), 88.25f);
  EXPECT_EQ(dyne.LeftWeight(), 750.0f);
  EXPECT_EQ(dyne.RightWeight(), 800.0f);
  EXPECT_EQ(dyne.ParasiticsTorque(), 4.5f);
  EXPECT_EQ(dyne.PrimaryAccelMPHPerSec(), -1.25f);
  EXPECT_EQ(dyne.PrimarySpeedMPH(), 23.75f);
  EXPECT_EQ(dyne.MeasuringDirection(), -1);
  EXPECT_TRUE(dyne.LiftEnable());
  EXPECT_EQ(ctx.semaphores.Count(ctx.MahaReadingsLock), 1) << "every copy gives the lock back";
}

TEST_F(ReadingsTest, LiftStatusIsUpOnlyWithTheUpBitAlone) {
  struct Case {
    // Bit 0 counts as up by itself; bit 1 together with it takes the answer back to false, and so
    // does having neither.
    std::initializer_list<int> bits;
    bool up;
  } cases[] = {{{0}, true}, {{1}, false}, {{0, 1}, false}, {{}, false}};
  for (const auto& c : cases) {
    SetBits(c.bits);
    EXPECT_EQ(dyne.LiftStatus(), c.up) << "bits 0/1: " << ctx.store.DyneStatusBits[0] << ctx.store.DyneStatusBits[1];
  }
}

TEST_F(ReadingsTest, PAU1EnableNeedsTwoMphAndARegulator) {
  // The speed limit is inclusive: 2.0 mph is enough and 1.99 is not. Speed does not make up for a
  // missing regulator, as 30 mph without one shows.
  struct Case {
    float mph;
    bool regulator;
    bool enabled;
  } cases[] = {{2.0f, true, true}, {1.99f, true, false}, {30.0f, false, false}, {30.0f, true, true}};
  for (const auto& c : cases) {
    ctx.store.PrimarySpeedMPH = c.mph;
    ctx.store.RegulatorOn = c.regulator;
    EXPECT_EQ(dyne.PAU1Enable(), c.enabled) << c.mph << " mph, regulator " << c.regulator;
  }
}

TEST_F(ReadingsTest, PAUTorqueTakesOffTheLossesAndDuringASMTheGroundTorque) {
  // The losses always come off: 100 - 5 = 95. Under ASM the ground torque comes off as well: 100 -
  // 5 - 20 = 75. Vehicle simulation gives 95 although ASMGTRLTorque still holds 20.
  ctx.store.TorqueFtLb = 100.0f;
  ctx.store.ParasiticsTorque = 5.0f;
  ctx.testControl.ASMGTRLTorque = 20.0f;
  struct Case {
    std::int32_t test;
    float torque;
  } cases[] = {{gQEDRATIASM, 75.0f}, {gQEDRATINoTest, 95.0f}, {gQEDRATIVehSim, 95.0f}};
  for (const auto& c : cases) {
    ctx.testControl.CurTest = c.test;
    EXPECT_EQ(dyne.PAUTorque(), c.torque) << "test " << c.test;
  }
}

TEST_F(ReadingsTest, OverTemperatureReachesThePAUOnlyDuringASMAndVehicleSimulation) {
  SetBits({13});
  // Bit 13 stays set for all four values, so MotorOverTemp holds throughout and the selected test
  // alone decides what PAUIsOverTemp says.
  for (std::int32_t test : {gQEDRATIWarmup, gQEDRATIASM, gQEDRATIVehSim, gQEDRATINoTest}) {
    ctx.testControl.CurTest = test;
    EXPECT_TRUE(dyne.MotorOverTemp());
    EXPECT_EQ(dyne.PAUIsOverTemp(), test == gQEDRATIASM || test == gQEDRATIVehSim) << "test " << test;
  }
  // SetBits drops bit 13 here. Bit 8 is a motor fault but no over-temperature, so the PAU stays
  // clear of it even during ASM.
  SetBits({8});
  ctx.testControl.CurTest = gQEDRATIASM;
  EXPECT_TRUE(dyne.MotorFault());
  EXPECT_FALSE(dyne.MotorOverTemp());
  EXPECT_FALSE(dyne.PAUIsOverTemp());
}

TEST_F(ReadingsTest, FixedReadingsIgnoreWhatTheDeviceReports) {
  // With all sixteen bits on, a member that looked at any status bit would have something to
  // report.
  SetBits({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  ctx.store.PrimarySpeedMPH = 40.0f;
  ctx.store.PrimaryAccelMPHPerSec = 3.0f;
  EXPECT_FALSE(dyne.EStopPressed());
  EXPECT_FALSE(dyne.LiftOverride());
  EXPECT_EQ(dyne.FWDSpeedMPH(), 0.0f);
  EXPECT_EQ(dyne.AccelTorque(), 0.0f);
  EXPECT_EQ(dyne.SecondarySpeedMPH(), 0.0f);
  EXPECT_TRUE(Logged("clsMahaInterface: AccelTorque(Not Implemented)"));
  EXPECT_TRUE(Logged("clsMahaInterface: SecondarySpeedMPH(Not Implemented)"));
  // EStopPressed is fixed as well but leaves no trace line, unlike the two members above.
  EXPECT_EQ(CountLogged("clsMahaInterface: EStopPressed"), 0);
}

TEST_F(ReadingsTest, RecordedDataMembersAreFixedAndOpenNoFile) {
  // The file really exists, so the refusal below cannot come from a missing path.
  const std::string recording = folder / "recording.dat";
  TestFolder::Write(recording, "0.0,0.0\n");
  EXPECT_FALSE(dyne.StartFakeDataPlayBack(recording));
  EXPECT_TRUE(dyne.UsingLiveData());
  EXPECT_TRUE(dyne.StartUsingLiveData());
  EXPECT_EQ(dyne.LastFakeDataReadTime(), 0.0f);
  for (const char* member : {"StartFakeDataPlayBack", "UsingLiveData", "StartUsingLiveData", "LastFakeDataReadTime"}) {
    EXPECT_TRUE(Logged(std::string("clsMahaInterface: ") + member + "(Not Implemented)")) << member;
  }
}

TEST_F(ReadingsTest, TestTimeCountsFromTheStartAndFromEachReset) {
  // The virtual clock counts milliseconds and the member answers in seconds: 2500 ms read as 2.5.
  platform.RunFor(2500);
  EXPECT_FLOAT_EQ(dyne.AccumulatedTime(), 2.5f);
  EXPECT_EQ(dyne.ResetTestTime(), gQEDRAErrNoError);
  EXPECT_FLOAT_EQ(dyne.AccumulatedTime(), 0.0f);
  platform.RunFor(750);
  EXPECT_FLOAT_EQ(dyne.AccumulatedTime(), 0.75f);
}

TEST_F(ReadingsTest, TimeSinceLastUpdateStartsTenSecondsBack) {
  EXPECT_FLOAT_EQ(dyne.TimeSinceLastUpdate(), 10.0f);
  // No update comes in during these 1500 ms, so the age grows from 10 to 11.5 seconds.
  platform.RunFor(1500);
  EXPECT_FLOAT_EQ(dyne.TimeSinceLastUpdate(), 11.5f);
}

// A lane computer's counter turns negative after 24.8 days and comes round to 0 after
// 49.7: the ages go on counting across both, to the millisecond.
TEST(ReadingsAges, CountOnAcrossTheTickCountersSignChangeAndWrap) {
  // The first start is 1500 ms short of the sign change, the second 1500 ms short of 0. The 1000
  // ms before the reset stay on the near side and the 2001 ms after it cross over, so the test
  // time has its start and its end on different sides.
  for (std::int32_t startTick : {2147483647 - 1499, -1500}) {
    VirtualPlatform platform({.startTick = startTick});
    ProcessContext ctx(platform);
    ctx.msgEvents = std::make_unique<MsgEvents>(ctx.platform);
    SetReadingsStartValues(ctx, platform.TickCount());
    clsMahaInterface dyne(ctx);
    platform.RunFor(1000);
    EXPECT_EQ(dyne.ResetTestTime(), gQEDRAErrNoError);
    platform.RunFor(2001);
    // 10 s of head start plus 1.000 and 2.001 s of running; the reset restarts the test time but
    // not this age.
    EXPECT_FLOAT_EQ(dyne.TimeSinceLastUpdate(), 13.001f) << startTick;
    EXPECT_FLOAT_EQ(dyne.AccumulatedTime(), 2.001f) << startTick;
  }
}

TEST_F(ReadingsTest, AutoUpdateEnabledIsRefusedWhileATimedTestOrACalibrationRuns) {
  // Tests 1 to 3 refuse the switch and 4 to 6 do not; with no test selected, an active calibration
  // 1 or 2 refuses it too.
  struct Case {
    std::int32_t test;
    std::int32_t calibration;
    bool accepted;
  } cases[] = {{0, 0, true}, {1, 0, false}, {2, 0, false}, {3, 0, false}, {4, 0, true},
               {5, 0, true}, {6, 0, true},  {0, 1, false}, {0, 2, false}};
  for (const auto& c : cases) {
    ctx.testControl.CurTest = c.test;
    ctx.calibration.ActiveCalibration = c.calibration;
    // The flag is set directly and the member asked for the opposite, in both directions. A
    // refusal leaves the old value: starting from true it stays true, which is !accepted, and
    // starting from false it stays false.
    ctx.AutoUpdateEnabled = true;
    dyne.AutoUpdateEnabled(false);
    EXPECT_EQ(dyne.AutoUpdateEnabled(), !c.accepted) << "test " << c.test << " calibration " << c.calibration;
    ctx.AutoUpdateEnabled = false;
    dyne.AutoUpdateEnabled(true);
    EXPECT_EQ(dyne.AutoUpdateEnabled(), c.accepted);
  }
}

TEST(ReadingsStartValues, TheLastUpdateLiesTenSecondsBackUnlessTheCounterIsNotThatFar) {
  // Ten seconds are 10000 ticks: 5000000 gives 4990000 and 10001 gives 1. At 10000 the result
  // would be 0, so the start tick itself is kept, as it is for 300. Negative ticks are always
  // taken back, and the last case wraps below the smallest 32-bit value to 2147473651.
  struct Case {
    std::int32_t startTick;
    std::int32_t lastUpdate;
  } cases[] = {{5'000'000, 4'990'000}, {10'001, 1}, {10'000, 10'000}, {300, 300},
               // Past the sign change the counter has run for weeks, not milliseconds.
               {-5, -10'005}, {-2147483647 - 1 + 3, 2147473651}};
  for (const auto& c : cases) {
    VirtualPlatform platform;
    ProcessContext ctx(platform);
    SetReadingsStartValues(ctx, c.startTick);
    EXPECT_EQ(ctx.cycle.LastUpdateTicks, c.lastUpdate) << c.startTick;
    EXPECT_EQ(ctx.TestTimeStartTicks, c.startTick);
  }
}

}  // namespace
}  // namespace quorlex
