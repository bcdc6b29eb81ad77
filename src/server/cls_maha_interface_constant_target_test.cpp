// The constant-target and ASM members against a scripted controller: what goes on the
// line, what the server keeps, what the host gets back and what the log shows.
#include <cmath>
#include <functional>
#include <limits>

#include "server/mode_members_test_support.h"

namespace quorlex {
namespace {

using object_test::ModeMembersTest;
using Commands = std::vector<std::string>;
using Lines = std::vector<std::string>;

// NaN compares false with every limit, so a check written only as target > limit would let it
// through. The cases below need it refused.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Minus infinity must be refused even as a load, where finite negative targets are accepted, so an
// upper limit alone is not enough.
constexpr float kInf = std::numeric_limits<float>::infinity();

// The inherited fixture hands each test a connected dyne and a scripted device, which is why a
// test without a link calls DisConnect first. GoogleTest builds a new fixture object for each
// TEST_F, so its members do not carry over from one test to the next.
class ConstantTargetTest : public ModeMembersTest {};

TEST_F(ConstantTargetTest, TargetsAreCheckedAgainstTheirLimitsBeforeAnythingIsSent) {
  enum Kind { Load, Speed, Power };
  struct Case {
    Kind kind;
    float target;
    std::int32_t result;
    // The frames in the order they must be sent, empty for a refused target. An accepted power
    // target takes three: 228 carries the target, while 229 and 230 get the same 0.00 Hp and 15.0
    // mph for 100 hp as for 12 hp.
    Commands sent;
  } cases[] = {
      {Load, 1000.0f, 0, {"F201=2805.4 lbf"}},
      {Load, 1000.5f, 2, {}},
      {Load, 100.0f, 0, {"F201=280.5 lbf"}},
      {Load, -50.0f, 0, {"F201=738.6 lbf"}},  // no lower limit; the 200 group's offset
      {Load, kNaN, 2, {}},
      {Load, kInf, 2, {}},
      {Load, -kInf, 2, {}},
      {Load, -3e38f, 2, {}},  // no value in pounds-force: the conversion overflows
      {Speed, 100.0f, 0, {"F200=100.0 mph"}},
      {Speed, 100.01f, 2, {}},
      {Speed, 0.0f, 0, {"F200=0.0 mph"}},
      {Speed, kNaN, 2, {}},
      {Speed, -kInf, 2, {}},
      {Power, 100.0f, 0, {"F228=100.0 Hp", "F229=0.00 Hp", "F230=15.0 mph"}},
      {Power, 12.0f, 0, {"F228=12.0 Hp", "F229=0.00 Hp", "F230=15.0 mph"}},
      {Power, 100.5f, 2, {}},
      {Power, kNaN, 2, {}},
      {Power, -kInf, 2, {}},
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.kind) + " " + std::to_string(c.target);
    // 7 is no case's target, so it marks an untouched field: after a refusal the getter must still
    // give 7.
    ctx.testControl.ConstantTargetTestTorqueTarget = 7.0f;
    ctx.testControl.ConstantTargetTestSpeedTarget = 7.0f;
    ctx.testControl.ConstantTargetTestPowerTarget = 7.0f;
    // Without this the frames of the earlier cases would still be on record and the comparison
    // with c.sent would fail.
    device.Clear();
    std::int32_t result = -1;
    float stored = 0.0f;
    switch (c.kind) {
      case Load:
        // The second argument, 5.0, shows up in none of the expected frames, so it has no effect
        // on what is sent.
        result = dyne.SetConstantLoadTestParameters(c.target, 5.0f);
        stored = dyne.ConstantTargetTestTorqueTarget();
        break;
      case Speed:
        result = dyne.SetConstantSpeedTestParameters(c.target, 5.0f);
        stored = dyne.ConstantTargetTestSpeedTarget();
        break;
      case Power:
        result = dyne.SetConstantPowerTestParameters(c.target, 5.0f);
        stored = dyne.ConstantTargetTestPowerTarget();
        break;
    }
    EXPECT_EQ(result, c.result) << label;
    EXPECT_EQ(MemberCommands(), c.sent) << label;
    // The stored load is the host's own value in ft·lb, not the pounds-force that went out. A NaN
    // stored by mistake would fail here as well, since NaN does not equal 7 or itself.
    EXPECT_EQ(stored, c.result == 0 ? c.target : 7.0f) << label;
  }
}

TEST_F(ConstantTargetTest, SettersLogTheirTargetOnSuccess) {
  ASSERT_EQ(dyne.SetConstantLoadTestParameters(150.0f, 0.0f), 0);
  // The float nearest to 25.05 lies just below it, so printing it with one decimal through printf
  // would give 25.0. The 25.1 expected below therefore pins how the log rounds a half.
  ASSERT_EQ(dyne.SetConstantSpeedTestParameters(25.05f, 0.0f), 0);
  ASSERT_EQ(dyne.SetConstantPowerTestParameters(12.345f, 0.0f), 0);
  EXPECT_TRUE(Logged("clsMahaInterface: SetConstantLoadTestParameters..."));
  EXPECT_EQ(EntryAt("clsMahaInterface: SetConstantLoadTestParameters", 2),
            (Lines{"clsMahaInterface: SetConstantLoadTestParameters", "                  Load Ft-Lb: 150.00"}));
  EXPECT_TRUE(Logged("clsMahaInterface: SetConstantSpeedTestParameters - 25.1 MPH"));
  EXPECT_EQ(EntryAt("clsMahaInterface: SetConstantPowerTestParameters", 2),
            (Lines{"clsMahaInterface: SetConstantPowerTestParameters", "                  Power HP: 12.35"}));
}

TEST_F(ConstantTargetTest, AFailedWriteStopsTheSequenceAndKeepsTheStoredTarget) {
  ASSERT_EQ(dyne.SetConstantPowerTestParameters(20.0f, 0.0f), 0);
  device.Clear();
  // Three refusals use up the tries for one frame: F229 goes out three times below before the
  // setter gives up. nakOnly limits the refusals to that frame, so F228 ahead of it is accepted.
  device.nakReplies = 3;
  device.nakOnly = "F229=0.00 Hp";
  EXPECT_EQ(dyne.SetConstantPowerTestParameters(30.0f, 0.0f), gQEDRAErrCommError);
  EXPECT_EQ(MemberCommands(), (Commands{"F228=30.0 Hp", "F229=0.00 Hp", "F229=0.00 Hp", "F229=0.00 Hp"}))
      << "the power target has reached the device, the speed is not sent";
  // The target is stored only once the whole sequence has succeeded, so the server still reports
  // 20 although F228 already carried 30.
  EXPECT_EQ(dyne.ConstantTargetTestPowerTarget(), 20.0f);
  EXPECT_TRUE(Logged("clsMahaInterface: SetConstantPowerTestParameters - DI: Comm Error"));
  // A setter that fails halfway must not leave the update cycle stopped. Running the platform on
  // gives the cycle time to send its C frames.
  platform.RunFor(2000);
  EXPECT_FALSE(device.TimesOf("C").empty()) << "the update cycle runs again";
}

TEST_F(ConstantTargetTest, GettersTakeTheControllersTargets) {
  device.variables[201] = "280.5 lbf";
  device.variables[200] = "42.5 mph";
  device.variables[228] = "17.5 Hp";
  EXPECT_EQ(dyne.GetConstantLoadTestParameters(), 0);
  EXPECT_EQ(dyne.GetConstantSpeedTestParameters(), 0);
  EXPECT_EQ(dyne.GetConstantPowerTestParameters(), 0);
  EXPECT_EQ(MemberCommands(), (Commands{"E201", "E200", "E228"}));
  // The setter turns 1000 ft·lb into 2805.4 lbf, so 280.5 lbf comes back as 280.5 / 2.8054 = 99.99
  // ft·lb. The tolerance covers the one decimal on the line.
  EXPECT_NEAR(dyne.ConstantTargetTestTorqueTarget(), 100.0f, 0.05f) << "lbf at the roll back to ft·lb";
  EXPECT_EQ(dyne.ConstantTargetTestSpeedTarget(), 42.5f);
  EXPECT_EQ(dyne.ConstantTargetTestPowerTarget(), 17.5f);
  EXPECT_TRUE(Logged("clsMahaInterface: GetConstantSpeedTestParameters..."));

  device.nakReplies = 3;
  device.nakOnly = "E200";
  // The device now holds a value other than the stored 42.5, so a getter that stored something in
  // spite of the failure would be noticed.
  device.variables[200] = "10.0 mph";
  EXPECT_EQ(dyne.GetConstantSpeedTestParameters(), gQEDRAErrCommError);
  EXPECT_EQ(dyne.ConstantTargetTestSpeedTarget(), 42.5f) << "a failed read changes nothing";
}

TEST_F(ConstantTargetTest, TheTestingModeIsKeptForTheRegulatorChoice) {
  struct Case {
    std::int32_t mode;
    std::int32_t result;
    const char* logged;
  } cases[] = {
      {3, 0, "Power(HP)"}, {0, 0, "Manual"}, {1, 0, "Load(Torque FtLb)"}, {2, 0, "Speed"}, {4, 2, nullptr}, {-1, 2, nullptr},
  };
  for (const Case& c : cases) {
    // Read before the call, because a refused mode must leave the previous one in place: 4 and -1
    // follow mode 2 in the list, so the mode must still be 2 after both.
    const QEDRACTTModeIndeces before = dyne.ConstantTargetTestMode();
    EXPECT_EQ(dyne.SetConstantTargetTestingMode(static_cast<QEDRACTTModeIndeces>(c.mode)), c.result) << c.mode;
    EXPECT_EQ(dyne.ConstantTargetTestMode(), c.result == 0 ? c.mode : before) << c.mode;
    if (c.logged) {
      EXPECT_TRUE(Logged(std::string("clsMahaInterface: SetConstantTargetTestingMode - ") + c.logged));
    }
  }
  EXPECT_TRUE(MemberCommands().empty()) << "the mode is the server's own";
}

TEST_F(ConstantTargetTest, SetASMTestParametersWritesTheSelectedModeAndKeepsBoth) {
  // The arguments are the horsepower pairs for 5015 and then 2525. Only the selected pair goes to
  // the device, in 228 and 229, and 230 gets that mode's speed; the other pair is just stored.
  EXPECT_EQ(dyne.SetASMTestParameters(gQEDRAASMTMI2525, 10.0f, 2.0f, 12.0f, 3.0f), 0);
  EXPECT_EQ(MemberCommands(), (Commands{"F228=12.0 Hp", "F229=3.00 Hp", "F230=25.0 mph"}));
  EXPECT_EQ(dyne.ASMTestMode(), 1);
  EXPECT_EQ(dyne.ASM5015TRLHP(), 10.0f);
  EXPECT_EQ(dyne.ASM5015GTRLHP(), 2.0f);
  EXPECT_EQ(dyne.ASM2525TRLHP(), 12.0f);
  EXPECT_EQ(dyne.ASM2525GTRLHP(), 3.0f);
  // The torque is 133.6677 × hp / mph, here 133.6677 × 3 / 25 = 16.04. The factor is about half of
  // 375 × 8.555 / 12, that is horsepower to pounds-force times the roll radius in feet.
  EXPECT_NEAR(ctx.testControl.ASMGTRLTorque, 16.04f, 0.005f) << "3 hp at 25 mph on 8.555 in rolls";
  EXPECT_EQ(EntryAt("clsMahaInterface: SetASMTestParameters", 4),
            (Lines{"clsMahaInterface: SetASMTestParameters", "                  ASM Mode: 2525",
                   "                  5015 - TRLHP: 10 GTRLHP: 2", "                  2525 - TRLHP: 12 GTRLHP: 3"}));

  device.Clear();
  EXPECT_EQ(dyne.SetASMTestParameters(gQEDRAASMTMI5015, 9.5f, 1.25f, 12.0f, 3.0f), 0);
  EXPECT_EQ(MemberCommands(), (Commands{"F228=9.5 Hp", "F229=1.25 Hp", "F230=15.0 mph"}));
  // Selecting 5015 must use that mode's own pair and speed: 133.6677 × 1.25 / 15 = 11.14, not the
  // 16.04 left by the first call.
  EXPECT_NEAR(ctx.testControl.ASMGTRLTorque, 133.6677f * 1.25f / 15.0f, 0.005f);
}

TEST_F(ConstantTargetTest, SetASMTestParametersRefusesAnUnknownModeOrAValueThatIsNoNumber) {
  // The four seed values differ from the finite ones in the same places of the cases, so a refused
  // call that stored even one of those checked below would show.
  ASSERT_EQ(dyne.SetASMTestParameters(gQEDRAASMTMI5015, 9.0f, 1.0f, 11.0f, 2.0f), 0);
  device.Clear();
  struct Case {
    std::int32_t mode;
    float hp[4];
  } cases[] = {
      {2, {10, 2, 12, 3}}, {-1, {10, 2, 12, 3}}, {0, {kNaN, 2, 12, 3}}, {0, {10, kInf, 12, 3}}, {1, {10, 2, 12, -kInf}},
      {1, {kNaN, 2, 12, 3}},  // the other mode's values are kept, so they must be numbers too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dyne.SetASMTestParameters(static_cast<QEDRAASMTestModeIndeces>(c.mode), c.hp[0], c.hp[1], c.hp[2],
                                        c.hp[3]),
              gQEDRAErrInvalidParameter)
        << c.mode;
  }
  EXPECT_TRUE(MemberCommands().empty());
  // Checked once after the loop, which is enough because no case is allowed to change anything.
  EXPECT_EQ(dyne.ASMTestMode(), 0);
  EXPECT_EQ(dyne.ASM5015TRLHP(), 9.0f);
  EXPECT_EQ(dyne.ASM2525GTRLHP(), 2.0f);
}

TEST_F(ConstantTargetTest, AFailedASMWriteStopsAndKeepsTheStoredValues) {
  ASSERT_EQ(dyne.SetASMTestParameters(gQEDRAASMTMI5015, 9.0f, 1.0f, 11.0f, 2.0f), 0);
  // The seed gives 133.6677 × 1 / 15 = 8.91, whereas the failing call would give 16.04. An
  // unchanged torque therefore proves that it is not worked out before the writes have succeeded.
  const float torque = ctx.testControl.ASMGTRLTorque;
  device.Clear();
  device.nakReplies = 3;
  device.nakOnly = "F228=12.0 Hp";
  EXPECT_EQ(dyne.SetASMTestParameters(gQEDRAASMTMI2525, 10.0f, 2.0f, 12.0f, 3.0f), gQEDRAErrCommError);
  EXPECT_EQ(MemberCommands(), (Commands{"F228=12.0 Hp", "F228=12.0 Hp", "F228=12.0 Hp"}));
  EXPECT_EQ(dyne.ASMTestMode(), 0);
  EXPECT_EQ(dyne.ASM2525TRLHP(), 11.0f);
  EXPECT_EQ(ctx.testControl.ASMGTRLTorque, torque);
  EXPECT_TRUE(Logged("clsMahaInterface: SetASMTestParameters - DI: Comm Error"));
}

TEST_F(ConstantTargetTest, GetASMTestParametersReadsTheModeFromTheSpeedWindow) {
  struct Case {
    // The speed read from 230 selects the mode. The cases accept 24.8 to 25.2 as 2525 and 14.8 to
    // 15.2 as 5015, and refuse 14.7 and 25.3. Outside both windows 228 and 229 are not even read.
    const char* speed;
    Commands sent;
    std::uint8_t mode;
    float trl5015, gtrl5015, trl2525, gtrl2525;
  } cases[] = {
      {"20.0 mph", {"E230"}, 0, 9, 1, 11, 2},  // neither window: nothing changes
      {"24.9 mph", {"E230", "E228", "E229"}, 1, 9, 1, 17.5, 4.25},
      {"24.8 mph", {"E230", "E228", "E229"}, 1, 9, 1, 17.5, 4.25},
      {"25.2 mph", {"E230", "E228", "E229"}, 1, 9, 1, 17.5, 4.25},
      {"25.3 mph", {"E230"}, 0, 9, 1, 11, 2},
      {"14.7 mph", {"E230"}, 0, 9, 1, 11, 2},
      {"14.8 mph", {"E230", "E228", "E229"}, 0, 17.5, 4.25, 11, 2},
      {"15.2 mph", {"E230", "E228", "E229"}, 0, 17.5, 4.25, 11, 2},
  };
  device.variables[228] = "17.5 Hp";
  device.variables[229] = "4.25 Hp";
  for (const Case& c : cases) {
    // Seeded again for each case, since a case that was taken leaves its mode and 17.5 / 4.25
    // behind and would spoil the unchanged values expected by the next.
    ASSERT_EQ(dyne.SetASMTestParameters(gQEDRAASMTMI5015, 9.0f, 1.0f, 11.0f, 2.0f), 0);
    const float torque = ctx.testControl.ASMGTRLTorque;
    device.variables[230] = c.speed;
    // Drops the seed's three writes from the record. The device variables must survive it, as 230
    // has just been set.
    device.Clear();
    EXPECT_EQ(dyne.GetASMTestParameters(), 0) << c.speed;
    EXPECT_EQ(MemberCommands(), c.sent) << c.speed;
    EXPECT_EQ(dyne.ASMTestMode(), c.mode) << c.speed;
    EXPECT_EQ(dyne.ASM5015TRLHP(), c.trl5015) << c.speed;
    EXPECT_EQ(dyne.ASM5015GTRLHP(), c.gtrl5015) << c.speed;
    EXPECT_EQ(dyne.ASM2525TRLHP(), c.trl2525) << c.speed;
    EXPECT_EQ(dyne.ASM2525GTRLHP(), c.gtrl2525) << c.speed;
    // A read replaces the mode and one horsepower pair but leaves the torque alone; it stays as
    // the last successful setter worked it out.
    EXPECT_EQ(ctx.testControl.ASMGTRLTorque, torque) << c.speed;
  }
  EXPECT_TRUE(Logged("clsMahaInterface: GetASMTestParameters..."));
}

TEST_F(ConstantTargetTest, AFailedASMReadChangesNothing) {
  ASSERT_EQ(dyne.SetASMTestParameters(gQEDRAASMTMI5015, 9.0f, 1.0f, 11.0f, 2.0f), 0);
  device.variables[230] = "25.0 mph";
  device.variables[228] = "17.5 Hp";
  // 25.0 mph lies in the 2525 window, so all three reads are due and each gets its turn to fail.
  // With E229 failing, 17.5 has already been read from 228 and must still not be stored.
  for (const char* failing : {"E230", "E228", "E229"}) {
    device.Clear();
    device.nakReplies = 3;
    device.nakOnly = failing;
    EXPECT_EQ(dyne.GetASMTestParameters(), gQEDRAErrCommError) << failing;
    EXPECT_EQ(MemberCommands().back(), failing);
    EXPECT_EQ(dyne.ASMTestMode(), 0) << failing;
    EXPECT_EQ(dyne.ASM2525TRLHP(), 11.0f) << failing;
  }
}

TEST_F(ConstantTargetTest, WithoutALinkEveryDeviceMemberAnswers200AndLogsNothing) {
  dyne.DisConnect();
  device.Clear();
  // Counted after DisConnect, so that whatever the disconnect itself logs does not count against
  // the members.
  const std::int64_t linesBefore = static_cast<std::int64_t>(LogLines().size());
  EXPECT_EQ(dyne.SetConstantTargetTestingMode(gQEDRACTTMIPower), gQEDRAErrNoLinkToDevice);
  EXPECT_EQ(dyne.SetConstantLoadTestParameters(10.0f, 0.0f), gQEDRAErrNoLinkToDevice);
  EXPECT_EQ(dyne.SetConstantSpeedTestParameters(1000.0f, 0.0f), gQEDRAErrNoLinkToDevice) << "before the limit";
  EXPECT_EQ(dyne.SetConstantPowerTestParameters(10.0f, 0.0f), gQEDRAErrNoLinkToDevice);
  // Mode 7 would be an invalid parameter with a link. The link is checked first, so the missing
  // link is what the host hears about.
  EXPECT_EQ(dyne.SetASMTestParameters(static_cast<QEDRAASMTestModeIndeces>(7), 1, 1, 1, 1), gQEDRAErrNoLinkToDevice);
  EXPECT_EQ(dyne.GetConstantLoadTestParameters(), gQEDRAErrNoLinkToDevice);
  EXPECT_EQ(dyne.GetConstantSpeedTestParameters(), gQEDRAErrNoLinkToDevice);
  EXPECT_EQ(dyne.GetConstantPowerTestParameters(), gQEDRAErrNoLinkToDevice);
  EXPECT_EQ(dyne.GetASMTestParameters(), gQEDRAErrNoLinkToDevice);
  EXPECT_TRUE(MemberCommands().empty());
  EXPECT_EQ(dyne.ConstantTargetTestMode(), gQEDRACTTMIManual);
  EXPECT_EQ(static_cast<std::int64_t>(LogLines().size()), linesBefore);
}

TEST_F(ConstantTargetTest, PlaceholdersGiveTheirFixedResultsAndSayTheyAreNotImplemented) {
  dyne.DisConnect();  // the manual members answer the same without a link
  struct Case {
    const char* member;
    std::function<float()> get;
  } properties[] = {
      {"ConstantTargetTestManualRampRate", [&] { return dyne.ConstantTargetTestManualRampRate(); }},
      {"ConstantTargetTestManualTarget", [&] { return dyne.ConstantTargetTestManualTarget(); }},
      {"ConstantTargetTestPowerRampRate", [&] { return dyne.ConstantTargetTestPowerRampRate(); }},
      {"ConstantTargetTestSpeedRampRate", [&] { return dyne.ConstantTargetTestSpeedRampRate(); }},
      {"ConstantTargetTestTorqueRampRate", [&] { return dyne.ConstantTargetTestTorqueRampRate(); }},
  };
  for (const Case& c : properties) {
    EXPECT_EQ(c.get(), 0.0f) << c.member;
    EXPECT_TRUE(Logged(std::string("clsMahaInterface: ") + c.member + "(Not Implemented)")) << c.member;
  }
  // Unlike the ramp rates, which give a plain 0, the manual members report an unknown command. The
  // same calls are repeated after Connect to show that the link makes no difference.
  EXPECT_EQ(dyne.SetManualLoadTestParameters(50.0f, 1.0f), gQEDRAErrUnknownCommand);
  EXPECT_EQ(dyne.GetManualLoadTestParameters(), gQEDRAErrUnknownCommand);
  EXPECT_TRUE(Logged("clsMahaInterface: SetManualLoadTestParameters(Not Implemented)"));
  EXPECT_TRUE(Logged("clsMahaInterface: GetManualLoadTestParameters(Not Implemented)"));
  ASSERT_TRUE(dyne.Connect());
  // NaN gets the same answer as 50.0, so the argument is not looked at.
  EXPECT_EQ(dyne.SetManualLoadTestParameters(kNaN, 1.0f), gQEDRAErrUnknownCommand);
  EXPECT_EQ(dyne.GetManualLoadTestParameters(), gQEDRAErrUnknownCommand);

  SetLogging(false);
  ctx.log.LoggingControl = 63;  // the log is open, only the ClsCal switch is off
  // Counted after logging is switched off: the placeholders must keep their results and add no
  // line.
  const std::size_t lines = LogLines().size();
  EXPECT_EQ(dyne.ConstantTargetTestTorqueRampRate(), 0.0f);
  EXPECT_EQ(dyne.SetManualLoadTestParameters(1.0f, 1.0f), gQEDRAErrUnknownCommand);
  EXPECT_EQ(LogLines().size(), lines);
}

}  // namespace
}  // namespace quorlex
