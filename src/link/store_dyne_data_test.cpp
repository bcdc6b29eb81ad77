/*
 * Fills ctx.variables and ctx.parser by hand, calls StoreDyneData, and checks what reaches
 * ctx.store. A virtual clock makes tick counts, status times and the over-temperature delay exact.
 * The store carries state from one call to the next (last speed, weights, curve coefficients,
 * status count), so the tests reset it where an earlier value would change the result. The last
 * group sends reply text through the parser first, which shows how the parsed slots and the store
 * fit together.
 */
#include "link/store_dyne_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/reply_parser.h"
#include "platform/named_semaphores.h"
#include "platform/virtual/virtual_platform.h"
#include "core/process_context.h"
#include "support/test_folder.h"

namespace quorlex {
namespace {

// The three codes are the ASCII letters C, D and E; the trace line checked further down prints 69
// as "Cmd:E".
constexpr std::int32_t kGetTestValues = 67;
constexpr std::int32_t kGetStatus = 68;
constexpr std::int32_t kGetVariable = 69;

// Each test gets its own log folder, clock and context, so neither store values nor log lines leak
// from one test into the next.
class DyneStoreTest : public ::testing::Test {
 protected:
  DyneStoreTest() {
    ctx.log.LoggingControl = 2;
    ctx.log.LogFilePath = folder / "MAHA.LOG";
    // The lock starts with a count of 1, so reading 1 after a store means that the store gave back
    // what it took.
    ctx.MahaReadingsLock = ctx.semaphores.CreateSemaphore("MahaReadingsLock", 1, 1);
  }

  // Sets no variable numbers: test values are filed by slot position, in the order power, torque,
  // speed.
  void TestValues(float power, float torque, float speed) {
    auto& slots = ctx.variables.VariableSlots;
    slots[0].Value = power;
    slots[1].Value = torque;
    slots[2].Value = speed;
    StoreDyneData(ctx, kGetTestValues);
  }
  // Replaces slot 0 whole. Raw and converted value are passed separately so that a test can tell
  // which of the two a field was stored from.
  void Variable(std::uint8_t num, float raw, float value) {
    VariableSlot& s = ctx.variables.VariableSlots[0];
    s = VariableSlot{num, raw, "", value, "", true};
    StoreDyneData(ctx, kGetVariable);
  }
  // Bit 0 is set in each status as a control: it must pass through unchanged while bit 13 is being
  // held back.
  void Status(bool overTemp) {
    ctx.parser.ParsedStatusBits.fill(false);
    ctx.parser.ParsedStatusBits[0] = true;
    ctx.parser.ParsedStatusBits[13] = overTemp;
    StoreDyneData(ctx, kGetStatus);
  }
  std::string LogText() { return TestFolder::Read(ctx.log.LogFilePath); }

  TestFolder folder;
  // Must stay above ctx, which is built on a reference to it: members are constructed in this
  // order and destroyed in reverse.
  VirtualPlatform platform;
  ProcessContext ctx{platform};
};

// The average is taken when the stored speed is above 3, whatever the new one is: {20, 0} gives
// 10, while {2, 20} gives 20. Exactly 3.0 does not average. The stored average feeds the next
// step, so 10, 20, 30 gives 15 and then (15 + 30) / 2 = 22.5, with 15 as the previous speed.
TEST_F(DyneStoreTest, SpeedIsAveragedOnlyAboveThreeMph) {
  struct Case {
    std::vector<float> speeds;
    float primary;
    float previous;
  } cases[] = {{{10, 20}, 15, 10}, {{2, 20}, 20, 2},    {{3.0f, 4.0f}, 4.0f, 3.0f},
               {{3.5f, 4.0f}, 3.75f, 3.5f}, {{20, 0}, 10, 20}, {{10, 20, 30}, 22.5f, 15}};
  for (const Case& c : cases) {
    // Without a fresh store, the first speed of a case would be averaged with the last one of the
    // case before.
    ctx.store = DyneStore{};
    for (float s : c.speeds) TestValues(1.5f, 2.5f, s);
    EXPECT_EQ(ctx.store.PrimarySpeedMPH, c.primary) << c.speeds.back();
    EXPECT_EQ(ctx.store.PreviousSpeedMPH, c.previous) << c.speeds.back();
    EXPECT_EQ(ctx.store.PowerHP, 1.5f);
    EXPECT_EQ(ctx.store.TorqueFtLb, 2.5f);
  }
}

// A speed that arrives as a single variable takes the same path as one from the test values: it is
// averaged, and the old tick moves to PreviousSpeedTicks.
TEST_F(DyneStoreTest, SpeedUpdatesKeepTheirTicks) {
  const std::int32_t start = platform.TickCount();
  TestValues(0, 0, 10);
  platform.Sleep(250);
  Variable(SPEED, 20, 20);
  EXPECT_EQ(ctx.store.PreviousSpeedTicks, start);
  EXPECT_EQ(ctx.store.LastSpeedTicks, start + 250);
  EXPECT_EQ(ctx.store.PrimarySpeedMPH, 15.0f);
}

// Tests 4, 5 and 6 count as regulated. At 30 mph the curve gives 1 + 0.1 * 30 + 0.01 * 900 = 13.
TEST_F(DyneStoreTest, ParasiticsTorqueFollowsTheSpeedDuringRegulatedTests) {
  ctx.store.TWDTorqueVsMPHCurveA = 1.0f;
  ctx.store.TWDTorqueVsMPHCurveB = 0.1f;
  ctx.store.TWDTorqueVsMPHCurveC = 0.01f;
  struct Case {
    std::int32_t test;
    float expected;
  } cases[] = {{0, 0.0f}, {1, 0.0f}, {3, 0.0f}, {4, 13.0f}, {5, 13.0f}, {6, 13.0f}, {7, 0.0f}};
  for (const Case& c : cases) {
    ctx.testControl.CurTest = c.test;
    ctx.store.PrimarySpeedMPH = 0;
    TestValues(0, 0, 30);
    EXPECT_FLOAT_EQ(ctx.store.ParasiticsTorque, c.expected) << c.test;
  }
  ctx.testControl.CurTest = 4;
  // Without this reset the 2.0 below would be averaged with the stored 30 to 16 mph, and the
  // torque would not be zero.
  ctx.store.PrimarySpeedMPH = 0;
  TestValues(0, 0, 2.0f);
  EXPECT_EQ(ctx.store.ParasiticsTorque, 0.0f);
}

TEST_F(DyneStoreTest, ParasiticTorqueAtAGivenSpeed) {
  ctx.store.TWDTorqueVsMPHCurveA = 1.0f;
  ctx.store.TWDTorqueVsMPHCurveB = 0.1f;
  ctx.store.TWDTorqueVsMPHCurveC = 0.01f;
  ctx.store.PrimarySpeedMPH = 30.0f;
  struct Case {
    std::int32_t test;
    float speed;
    float expected;
  } cases[] = {{0, 1.5f, 0.0f}, {0, 2.0f, 0.0f},  {0, 30.0f, 13.0f}, {0, 2.5f, 1.3125f},
               {0, -1.0f, 0.0f}, {2, -1.0f, 0.0f}, {4, -1.0f, 13.0f}, {0, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    ctx.testControl.CurTest = c.test;
    EXPECT_FLOAT_EQ(GetParasiticTorque(ctx, c.speed), c.expected) << c.test << " " << c.speed;
  }
  ctx.testControl.CurTest = 5;
  // The 2 mph limit holds for the current speed too, even in a regulated test.
  ctx.store.PrimarySpeedMPH = 2.0f;
  EXPECT_EQ(GetParasiticTorque(ctx, -1.0f), 0.0f);
}

TEST_F(DyneStoreTest, StatusCopiesBitsTimesAndCount) {
  const LocalDateTime first = platform.Now();
  ctx.store.LastStatusTime = first;
  ctx.parser.ParsedStatusBits.fill(true);
  // Moves the clock so that the previous and the new status time differ and a mix-up would show.
  platform.Sleep(1000);
  StoreDyneData(ctx, kGetStatus);
  // The count starts at -1, so the first status brings it to 0.
  EXPECT_EQ(ctx.store.StatusCount, 0);
  EXPECT_EQ(ctx.store.PreviousStatusTime, first);
  EXPECT_EQ(ctx.store.LastStatusTime, platform.Now());
  // Bit 13 is the exception because a single set status is not enough to show it.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(ctx.store.DyneStatusBits[k], k != 13) << k;

  // The count runs up to 99999 and then goes on at 9, not at 0.
  ctx.store.StatusCount = 99998;
  std::vector<std::int32_t> counts;
  for (int i = 0; i < 3; ++i) {
    StoreDyneData(ctx, kGetStatus);
    counts.push_back(ctx.store.StatusCount);
  }
  EXPECT_EQ(counts, (std::vector<std::int32_t>{99999, 9, 10}));
}

// Status 6 comes exactly 5 s after the first set one and still reads clear; status 7, at 6 s,
// reads set. A clear status restarts the wait and shows at once, with no delay.
TEST_F(DyneStoreTest, OverTemperatureShowsAfterFiveSecondsOfSetStatuses) {
  struct Case {
    std::string name;
    std::string statuses;  // one a second: 1 = bit 13 set
    std::string seen;      // bit 13 as the readers see it after each
  } cases[] = {
      {"steady", "11111111", "00000011"},
      {"one clear restarts", "1111011111111", "0000000000011"},
      {"clear after set", "11111110", "00000010"},
      {"never", "0000", "0000"},
  };
  for (const Case& c : cases) {
    ctx.store = DyneStore{};
    std::string seen;
    for (char s : c.statuses) {
      platform.Sleep(1000);
      Status(s == '1');
      seen += ctx.store.DyneStatusBits[13] ? '1' : '0';
      EXPECT_TRUE(ctx.store.DyneStatusBits[0]);
    }
    EXPECT_EQ(seen, c.seen) << c.name;
  }
}

TEST_F(DyneStoreTest, OverTemperatureAcrossTheTickWrap) {
  // The tick counter passes its largest 32-bit value between the second and third status. The
  // elapsed time must come out as if it had not, so the expected pattern equals the steady case
  // above.
  VirtualPlatform wrapping({.startTick = 2147483647 - 2500});
  ProcessContext wctx{wrapping};
  std::string seen;
  for (int i = 0; i < 8; ++i) {
    wrapping.Sleep(1000);
    wctx.parser.ParsedStatusBits.fill(false);
    wctx.parser.ParsedStatusBits[13] = true;
    StoreDyneData(wctx, kGetStatus);
    seen += wctx.store.DyneStatusBits[13] ? '1' : '0';
  }
  EXPECT_EQ(seen, "00000011");
}

// Raw 11 and converted 22 differ on purpose: a field filled from the wrong one of the two fails.
TEST_F(DyneStoreTest, VariablesLandInTheirFields) {
  struct Case {
    std::uint8_t num;
    float DyneStore::*field;
    bool fromRaw;
  } cases[] = {
      {VERSION, &DyneStore::SlaveVersion, false},
      {ROLLDIAMETER, &DyneStore::RollDiameter, false},
      {BASEINERTIA, &DyneStore::BaseInertia, false},
      {AMPLIFICATION_SCALE1, &DyneStore::AmplificationScale1, false},
      {AMPLIFICATION_SCALE2, &DyneStore::AmplificationScale2, false},
      {CAL_WEIGHT, &DyneStore::CalWeightRaw, true},
      {SPEEDTARGET, &DyneStore::SpeedTarget, false},
      {TORQUETARGET, &DyneStore::TorqueTarget, false},
      {DSR_VEHWEIGHT, &DyneStore::DSRVehWeight, false},
      {DSR_C, &DyneStore::DSRCoefC, false},
      {DSR_B, &DyneStore::DSRCoefB, false},
      {DSR_A, &DyneStore::DSRCoefA, false},
      {ACCELERATION, &DyneStore::PrimaryAccelMPHPerSec, false},
      {POWER, &DyneStore::PowerHP, false},
      {GTRL_A, &DyneStore::GTRLCoefA, false},
      {GTRL_B, &DyneStore::GTRLCoefB, false},
      {GTRL_C, &DyneStore::GTRLCoefC, false},
      {ISE, &DyneStore::ISEPercent, false},
      {FORCETEMP, &DyneStore::FrameTemp, false},
      {BEARINGTEMP, &DyneStore::BearingTemp, false},
      {DISTANCE, &DyneStore::DistanceMiles, false},
      {STOPWATCH1, &DyneStore::Stopwatch1, false},
      {ASMPWRTARGET, &DyneStore::ASMPwrTarget, false},
      {ASMGTRL, &DyneStore::ASMGtrl, false},
      {ASMSPEED, &DyneStore::ASMSpeed, false},
      {TORQUE, &DyneStore::TorqueFtLb, false},
      {STOPWATCH2, &DyneStore::Stopwatch2, false},
      {LOSSES_15MPH, &DyneStore::RawValVar98, true},
      {LOSSES_25MPH, &DyneStore::RawValVar99, true},
  };
  for (const Case& c : cases) {
    ctx.store = DyneStore{};
    Variable(c.num, 11.0f, 22.0f);
    EXPECT_EQ(ctx.store.*c.field, c.fromRaw ? 11.0f : 22.0f) << int(c.num);
  }
  // Taken from the raw value and rounded to the nearest whole number; truncation would give 19.
  Variable(TORQUE_REG_RELEASE, 19.5f, 0.0f);
  EXPECT_EQ(ctx.store.TorqueRegRelease, 20);
  Variable(MEASURING_DIRECTION, 0.0f, -1.4f);
  EXPECT_EQ(ctx.store.MeasuringDirection, -1);
  // The raw value is divided by 74.57 to get horsepower, so 745.7 becomes 10 and 1491.4 becomes
  // 20.
  Variable(LOSSES_15MPH, 745.7f, 0.0f);
  EXPECT_FLOAT_EQ(ctx.store.ParasiticLossesHP15, 10.0f);
  Variable(LOSSES_25MPH, 1491.4f, 0.0f);
  EXPECT_FLOAT_EQ(ctx.store.ParasiticLossesHP25, 20.0f);
}

TEST_F(DyneStoreTest, UncataloguedOrUnstoredNumbersChangeNothing) {
  for (std::uint8_t num : {2, 36, 207, 219, 226, 238, 255}) {
    Variable(num, 5.0f, 5.0f);
    DyneStore fresh;
    EXPECT_EQ(ctx.store.SlaveVersion, fresh.SlaveVersion);
    EXPECT_EQ(ctx.store.PrimarySpeedMPH, 0.0f) << int(num);
    EXPECT_EQ(ctx.store.LastSpeedTicks, 0) << int(num);
  }
}

// The total is recomputed from both stored weights, not added up: the second left weight of 700
// gives 700 + 800 = 1500.
TEST_F(DyneStoreTest, WeightsAddUp) {
  Variable(LEFTWEIGHT, 0, 750);
  EXPECT_EQ(ctx.store.TotalWeight, 750.0f);
  Variable(RIGHTWEIGHT, 0, 800);
  EXPECT_EQ(ctx.store.RightWeight, 800.0f);
  EXPECT_EQ(ctx.store.TotalWeight, 1550.0f);
  Variable(LEFTWEIGHT, 0, 700);
  EXPECT_EQ(ctx.store.TotalWeight, 1500.0f);
}

// Raw 7457 is 100 HP. The torque coefficients are HP * constant divided by 50, 50 squared and 50
// cubed, so A is 100 * 133.67 / 50 = 267.34.
TEST_F(DyneStoreTest, LossCoefficientsBecomeATorqueCurve) {
  ctx.store.TorqueHPConstant = 133.67f;
  Variable(PARASITIC_LOSSES_A, 7457, 0);
  Variable(PARASITIC_LOSSES_B, 7457, 0);
  Variable(PARASITIC_LOSSES_C, 7457, 0);
  const DyneStore& s = ctx.store;
  EXPECT_EQ(s.RawValVar51, 7457.0f);
  EXPECT_EQ(s.RawValVar52, 7457.0f);
  EXPECT_EQ(s.RawValVar53, 7457.0f);
  EXPECT_FLOAT_EQ(s.ParasiticLossesAHP, 100.0f);
  EXPECT_FLOAT_EQ(s.ParasiticLossesBHP, 100.0f);
  EXPECT_FLOAT_EQ(s.ParasiticLossesCHP, 100.0f);
  EXPECT_NEAR(s.TWDTorqueVsMPHCurveA, 267.3f, 0.05f);
  EXPECT_FLOAT_EQ(s.TWDTorqueVsMPHCurveB, 100.0f * 133.67f / 2500.0f);
  EXPECT_FLOAT_EQ(s.TWDTorqueVsMPHCurveC, 100.0f * 133.67f / 125000.0f);
  // The curve is the device's loss power a(v/50) + b(v/50)^2 + c(v/50)^3 as a torque.
  const double v = 40.0;
  // At 40 mph this is 80 + 64 + 51.2 = 195.2 HP, or about 652.3 ft·lb. Dividing by the speed
  // lowers each power by one, which is why A becomes the constant term.
  const double hp = 100 * (v / 50) + 100 * (v / 50) * (v / 50) + 100 * (v / 50) * (v / 50) * (v / 50);
  EXPECT_NEAR(GetParasiticTorque(ctx, float(v)), hp * 133.67 / v, 0.01);
  // Each coefficient takes the constant of the moment its own variable arrives.
  ctx.store.TorqueHPConstant = 0.0f;
  // With the constant now 0, only B is recomputed and becomes 0; A keeps the value from its own
  // arrival.
  Variable(PARASITIC_LOSSES_B, -7457, 0);
  EXPECT_FLOAT_EQ(s.ParasiticLossesBHP, -100.0f);
  EXPECT_EQ(s.TWDTorqueVsMPHCurveB, 0.0f);
  EXPECT_NEAR(s.TWDTorqueVsMPHCurveA, 267.3f, 0.05f);
}

TEST_F(DyneStoreTest, GetVariableTraceLine) {
  ctx.log.LoggingControl = 32;
  ctx.log.GetVar = true;
  Variable(ACCELERATION, 1.0f, 2.236936f);
  EXPECT_NE(LogText().find("-Get_Variable-Cmd:E Var:210-ACCELERATION  ZorvelNum:210, Raw:1.000, Zorvel:2.237\n"),
            std::string::npos)
      << LogText();
  ctx.log.GetVar = false;
  // Emptied so that an empty log afterwards proves the second store wrote nothing.
  TestFolder::Write(ctx.log.LogFilePath, "");
  Variable(ACCELERATION, 1.0f, 2.236936f);
  EXPECT_EQ(LogText(), "");
}

TEST_F(DyneStoreTest, StoreHoldsAndReturnsTheReadingsLock) {
  TestValues(0, 0, 10);
  EXPECT_EQ(ctx.semaphores.Count(ctx.MahaReadingsLock), 1);
  // A failing step still gives the lock back; what was stored before stays.
  Variable(MEASURING_DIRECTION, 0, 1e6f);
  EXPECT_EQ(ctx.semaphores.Count(ctx.MahaReadingsLock), 1);
  const std::string log = LogText();
  // 1e6 is too large for the direction's conversion, which raises Overflow, number 6. The error is
  // logged and not passed on to the caller, and the direction stays at 0.
  EXPECT_NE(log.find("modMain: StoreDyneData (3220)-ERROR-Code:6\n"), std::string::npos) << log;
  EXPECT_NE(log.find("-Desc:Overflow\n"), std::string::npos) << log;
  EXPECT_EQ(ctx.store.MeasuringDirection, 0);
  EXPECT_EQ(ctx.store.PrimarySpeedMPH, 10.0f);
}

// Replies go through the parser into the store as the transaction layer passes them.
class ParsedReplyTest : public DyneStoreTest {
 protected:
  // Clears the slots and puts the requested number in slot 0 before parsing, so a reply without
  // records still has a number to be filed under.
  void Answer(std::int32_t command, std::uint8_t requested, const std::string& data) {
    InvalidateVariableSlots(ctx.variables);
    ctx.variables.VariableSlots[0].VarNum = requested;
    // The "00" need not match the data: the checksum is compared by the transaction layer before
    // it calls the parser, not by the parser.
    std::string reply = "\x02" + data + "00$";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(reply.data());
    const int count = static_cast<int>(reply.size());
    const std::int32_t status =
        command == kGetStatus ? ParseDyneStatusData(ctx.parser, bytes, count)
                              : ParseDyneVariableData(ctx.parser, ctx.variables, ctx.store.TorqueHPConstant, bytes, count);
    ASSERT_EQ(status, 0) << ctx.parser.LastParseError;
    StoreDyneData(ctx, command);
  }
};

// The second value arrives as a force: 150 lbf * 133.67 / 375 is about 53.47 ft·lb.
TEST_F(ParsedReplyTest, TestValuesAreFiledByPosition) {
  ctx.store.TorqueHPConstant = 133.67f;
  Answer(kGetTestValues, 0, "211=12.4 Hp\r231=150.0 lbf\r209=25.3 mph\r\x17");
  EXPECT_EQ(ctx.store.PowerHP, 12.4f);
  EXPECT_FLOAT_EQ(ctx.store.TorqueFtLb, 150.0f * 133.67f / 375.0f);
  EXPECT_EQ(ctx.store.PrimarySpeedMPH, 25.3f);
}

// The request was for speed but the reply carries 210. The reply's number wins, and neither the
// speed nor its tick is touched.
TEST_F(ParsedReplyTest, GetVariableFilesUnderTheNumberOfTheReply) {
  Answer(kGetVariable, SPEED, "210=1 m/s/s\r\x17");
  EXPECT_EQ(ctx.store.PrimaryAccelMPHPerSec, 2.236936f);
  EXPECT_EQ(ctx.store.PrimarySpeedMPH, 0.0f);
  EXPECT_EQ(ctx.store.LastSpeedTicks, 0);
}

// The second reply holds no record. Slot 0 still has the 80 of the first one, so that value is
// written again; zeroing the field in between makes this visible.
TEST_F(ParsedReplyTest, EmptyReplyStoresTheRequestedSlotAgain) {
  Answer(kGetVariable, BEARINGTEMP, "224=80 F\r\x17");
  ctx.store.BearingTemp = 0.0f;
  Answer(kGetVariable, BEARINGTEMP, "\x17");
  EXPECT_EQ(ctx.store.BearingTemp, 80.0f);
}

// Character k becomes bit k. The pattern is not symmetrical, so a reversed order would fail.
TEST_F(ParsedReplyTest, StatusReplyReachesTheReaders) {
  Answer(kGetStatus, 0, "1000000100000001");
  std::string bits;
  for (bool b : ctx.store.DyneStatusBits) bits += b ? '1' : '0';
  EXPECT_EQ(bits, "1000000100000001");
}

// Slot 0 and the status bits are filled first, so that a command that stored by mistake would
// leave a trace.
TEST_F(DyneStoreTest, OtherCommandsStoreNothing) {
  ctx.variables.VariableSlots[0].Value = 5.0f;
  ctx.parser.ParsedStatusBits.fill(true);
  for (std::int32_t cmd : {48, 70, 74, 32}) StoreDyneData(ctx, cmd);
  EXPECT_EQ(ctx.store.PowerHP, 0.0f);
  EXPECT_EQ(ctx.store.StatusCount, -1);
  EXPECT_FALSE(ctx.store.DyneStatusBits[0]);
}

}  // namespace
}  // namespace quorlex
