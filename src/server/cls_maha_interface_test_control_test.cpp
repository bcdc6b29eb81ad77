// Starting and stopping tests, the completion status and the warm-up parameters,
// through the members and against a scripted controller.
#include <cmath>
#include <functional>

#include "dynotests/procedure_sim_test_support.h"
#include "server/object_test_support.h"

namespace quorlex {
namespace {

using object_test::DeviceTest;
using procedure_test::Commands;
using procedure_test::IsPoll;
using procedure_test::WithoutPolls;

// The eight lines of a refused start's trace entry, as the log shows them.
struct Conditions {
  // The defaults describe an idle controller: no status bit, no test run yet (0), and shutdown and
  // calibration both completed (3). A case names only what it changes.
  std::string status = "0000000000000000";
  std::string test = "No Test";
  std::string ltcs = "0";
  std::string pdts = "3";
  std::string lcws = "3";
  std::string motor = "Off";
  std::string lift = "Lower";
  std::string error = "False";

  // Order, spacing and labels must match the log exactly, because the lines are compared as a
  // whole.
  std::vector<std::string> Lines() const {
    return {"     Status     : " + status, "     CurrentTest: " + test, "     LTCS       : " + ltcs,
            "     PDTS_CS    : " + pdts,   "     LCWS_CS    : " + lcws, "     Motor      : " + motor,
            "     LiftTarget : " + lift,   "     DyneError  : " + error};
  }
};

// Bit 0 is the leftmost character, so Bit(15) ends in 1 and Bit(13) is 0000000000000100. The index
// must lie between 0 and 15.
std::string Bit(int bit) {
  std::string bits(16, '0');
  bits[bit] = '1';
  return bits;
}

// Helpers for reading back the log and for running virtual time until something happens. The waits
// return false when their time is up, so callers have to assert on the result.
class TestControlTest : public DeviceTest {
 protected:
  // The n lines that follow the last line equal to `first`.
  std::vector<std::string> LinesAfter(const std::string& first, std::size_t n) const {
    const std::vector<std::string> lines = LogLines();
    // Searches backwards, because the same entry may have been logged by an earlier case and the
    // latest one counts. The index is compared before it is lowered, so it stops at 0 without
    // wrapping round.
    for (std::size_t i = lines.size(); i-- > 0;) {
      if (lines[i] != first) continue;
      // Kept within the log: if fewer than n lines follow, the caller gets a shorter list and its
      // comparison fails.
      const std::size_t end = std::min(lines.size(), i + 1 + n);
      return {lines.begin() + static_cast<std::ptrdiff_t>(i + 1), lines.begin() + static_cast<std::ptrdiff_t>(end)};
    }
    // Marks the test as failed but lets it go on; the empty list then fails the caller's
    // comparison as well.
    ADD_FAILURE() << "not logged: " << first;
    return {};
  }

  // Runs the cycle until the device has seen `command` (false after a minute).
  bool RunUntilSent(const std::string& command) {
    return platform.RunUntil(
        [&] {
          const Commands c = device.Commands();
          return std::find(c.begin(), c.end(), command) != c.end();
        },
        60000);
  }

  bool RunUntilEnded() {
    // Ten minutes of virtual time, enough for a procedure with a shutdown of its own.
    return platform.RunUntil([&] { return dyne.CurTest() == gQEDRATINoTest; }, 600000);
  }
};

TEST_F(TestControlTest, EachRefusalConditionAloneRefusesTheStartAndIsTraced) {
  struct Case {
    const char* what;
    // Puts one condition in place, directly in the context, so the device has no part in it.
    std::function<void(ProcessContext&)> set;
    Conditions shown;
  };
  std::vector<Case> cases = {
      {"test in progress", [](ProcessContext& c) { c.testControl.LTCS = gQEDRALTCSIInProgess; }, {.ltcs = "1"}},
      {"a test selected",
       [](ProcessContext& c) {
         // The status is set to completed so that the selected test alone refuses the start, and
         // not a test in progress.
         c.testControl.CurTest = gQEDRATIVehSim;
         c.testControl.LTCS = gQEDRALTCSICompleted;
       },
       {.test = "Vehicle Simulation", .ltcs = "3"}},
      {"shutdown running", [](ProcessContext& c) { c.testControl.PDTS_CS = gQEDRALTCSIInProgess; }, {.pdts = "1"}},
      {"calibration running", [](ProcessContext& c) { c.calibration.LCWS_CS = gQEDRALTCSIInProgess; }, {.lcws = "1"}},
      {"motor on", [](ProcessContext& c) { c.store.DyneStatusBits[15] = true; }, {.status = Bit(15), .motor = "On"}},
      {"lifts to be raised", [](ProcessContext& c) { c.store.LiftEnable = true; }, {.lift = "Raise"}},
  };
  // Each of these status bits counts as a device fault by itself and turns DyneError to True. The
  // bit number is captured by value because the function runs after this loop has ended.
  for (int bit : {6, 7, 8, 12, 13}) {
    cases.push_back({"device fault", [bit](ProcessContext& c) { c.store.DyneStatusBits[bit] = true; },
                     {.status = Bit(bit), .error = "True"}});
  }
  ConnectQuietly();
  // An accepted start would switch polling on, so it is off here to show that a refused one does
  // not.
  ctx.AutoUpdateEnabled = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.shown.status);
    // The state is put back after each case, or the conditions would add up and a later case could
    // be refused for an earlier one's reason.
    const TestControlState before = ctx.testControl;
    c.set(ctx);
    // Compared with the values after set() and not with the snapshot, because some cases change
    // these two fields themselves.
    const std::int32_t curTest = ctx.testControl.CurTest;
    const std::int16_t ltcs = ctx.testControl.LTCS;

    EXPECT_EQ(dyne.StartTest(gQEDRATIWarmup), gQEDRAErrCantStartTestNow);

    EXPECT_EQ(LinesAfter("clsMahaInterface: StartTest(Warm-Up) - Dev: Cant Start Test Now", 8), c.shown.Lines());
    EXPECT_EQ(ctx.testControl.CurTest, curTest);
    EXPECT_EQ(ctx.testControl.LTCS, ltcs);
    EXPECT_EQ(ctx.testControl.StartedTestIndex, 0);
    EXPECT_FALSE(ctx.AutoUpdateEnabled) << "a refused start leaves polling as it was";
    ctx.testControl = before;
    // Calibration and store are not part of the snapshot, so their idle values are restored by
    // hand.
    ctx.calibration.LCWS_CS = gQEDRALTCSICompleted;
    ctx.store.DyneStatusBits = {};
    ctx.store.LiftEnable = false;
  }
  EXPECT_TRUE(device.Commands().empty()) << "nothing is sent";
}

TEST_F(TestControlTest, AnIndexThatNamesNoTestIsAnInvalidParameterAndLocksNothingOut) {
  ConnectQuietly();
  // 65537 is 65536 + 1: cut down to 16 bits it would become 1 and start a real test. The index
  // therefore has to be checked at its full width.
  struct Case {
    std::int32_t index;
    const char* name;
  } cases[] = {{0, "No Test"}, {7, "Unknown Test[7]'"}, {-1, "Unknown Test[-1]'"}, {65537, "Unknown Test[65537]'"}};
  for (const Case& c : cases) {
    EXPECT_EQ(dyne.StartTest(c.index), gQEDRAErrInvalidParameter) << c.index;
    // All conditions are idle, which shows that the index alone was the reason for the refusal.
    EXPECT_EQ(LinesAfter(std::string("clsMahaInterface: StartTest(") + c.name + ") - Dev: Invalid Parameter", 8),
              Conditions{}.Lines());
    EXPECT_EQ(dyne.CurTest(), gQEDRATINoTest);
    EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSINotRun);
  }
  EXPECT_EQ(dyne.StartTest(gQEDRATIConstantTarget), gQEDRAErrNoError) << "a real test still starts";
}

TEST_F(TestControlTest, AnAcceptedStartSwitchesPollingOnAndSetsTheTestState) {
  ConnectQuietly();
  dyne.AutoUpdateEnabled(false);
  ASSERT_FALSE(dyne.AutoUpdateEnabled());
  // Leftovers of an earlier run. A start has to clear them, above all the stop request, which
  // would otherwise end the new test at once.
  ctx.testControl.AbortReq = true;
  ctx.testControl.TestStage = 999;
  ctx.testControl.LastLoggedStage = 5;

  EXPECT_EQ(dyne.StartTest(gQEDRATIConstantTarget), gQEDRAErrNoError);

  EXPECT_TRUE(dyne.AutoUpdateEnabled());
  EXPECT_EQ(dyne.CurTest(), gQEDRATIConstantTarget);
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIInProgess);
  EXPECT_EQ(ctx.testControl.StartedTestIndex, gQEDRATIConstantTarget);
  EXPECT_FALSE(ctx.testControl.AbortReq);
  EXPECT_EQ(ctx.testControl.TestStage, 0);
  EXPECT_EQ(ctx.testControl.LastLoggedStage, 0);
  EXPECT_EQ(LogLines().back(), "clsMahaInterface: StartTest(Constant Target) - No Error");
  // The test that has just been accepted is itself the condition that refuses the next one.
  EXPECT_EQ(dyne.StartTest(gQEDRATIASM), gQEDRAErrCantStartTestNow) << "one test at a time";
}

TEST_F(TestControlTest, WithoutAConnectionStartAndStopChangeNothingAndLogNothing) {
  const std::size_t logged = LogLines().size();
  EXPECT_EQ(dyne.StartTest(gQEDRATIWarmup), gQEDRAErrNoLinkToDevice);
  // 9 names no test, yet the answer is the missing link: the connection is checked before the
  // index.
  EXPECT_EQ(dyne.StartTest(9), gQEDRAErrNoLinkToDevice);
  EXPECT_EQ(dyne.StopTest(), gQEDRAErrNoLinkToDevice);
  EXPECT_EQ(dyne.CurTest(), gQEDRATINoTest);
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSINotRun);
  EXPECT_EQ(LogLines().size(), logged);
  EXPECT_TRUE(device.Commands().empty());
}

TEST_F(TestControlTest, StopTestWithNoTestPutsTheDynamometerAtRestAtOnce) {
  ConnectQuietly();
  // Lets polling get going, so that the stop has to work beside it; the commands up to here are
  // then forgotten.
  platform.RunFor(1500);
  device.Clear();

  EXPECT_EQ(dyne.StopTest(), gQEDRAErrNoError);

  const Commands sent = device.Commands();
  ASSERT_GE(sent.size(), 4u);
  // The last four commands are compared with the polls left in, so no poll may come between them.
  // The second comparison shows that nothing else was sent before them.
  EXPECT_EQ(Commands(sent.end() - 4, sent.end()), (Commands{"0", "B", "b", "K"}));
  EXPECT_EQ(WithoutPolls(sent), (Commands{"0", "B", "b", "K"})) << "a poll in flight may finish first";
  EXPECT_TRUE(Logged("clsMahaInterface: StopTest(No Test)"));
  EXPECT_EQ(LogLines().back(), "clsMahaInterface: StopTest - No Error");
  // This line belongs to a stop that found a test running; without one it is left out.
  EXPECT_FALSE(Logged("clsMahaInterface: StopTest..."));
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSINotRun);
}

TEST_F(TestControlTest, EachRegulatedTestSwitchesItsRegulatorOnAfterAPoll) {
  struct Case {
    std::int32_t test;
    // Only Constant Target depends on it: the ASM row also carries the torque mode, which sends 2
    // there, but ASM sends a and 4.
    std::uint8_t mode;
    Commands sent;
    const char* name;
  } cases[] = {
      {gQEDRATIConstantTarget, gQEDRACTTMIManual, {}, "Constant"},
      {gQEDRATIConstantTarget, gQEDRACTTMITorque, {"2"}, "Constant Load"},
      {gQEDRATIConstantTarget, gQEDRACTTMISpeed, {"a", "1"}, "Constant Speed"},
      {gQEDRATIConstantTarget, gQEDRACTTMIPower, {"4"}, "Constant Power"},
      {gQEDRATIASM, gQEDRACTTMITorque, {"a", "4"}, "ASM"},
      {gQEDRATIVehSim, gQEDRACTTMIManual, {"a", "3"}, "Vehicle Simulation"},
  };
  ConnectQuietly();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must be set before the start, since the procedure picks its regulator from it once it runs.
    ctx.testControl.ConstantTargetTestMode = c.mode;
    device.Clear();
    ASSERT_EQ(dyne.StartTest(c.test), gQEDRAErrNoError);
    platform.RunFor(3000);
    const Commands sent = device.Commands();
    EXPECT_EQ(WithoutPolls(sent), c.sent);
    // Rows with two commands switch belt compensation on first; the regulator must not follow
    // directly, so the command after it has to be a poll.
    if (c.sent.size() == 2) {
      const auto belt = std::find(sent.begin(), sent.end(), "a");
      ASSERT_NE(belt + 1, sent.end());
      EXPECT_TRUE(IsPoll(*(belt + 1))) << "a poll lies between belt compensation and the regulator";
    }
    EXPECT_TRUE(Logged(std::string("**** Starting ") + c.name + " Test ****"));
    EXPECT_EQ(dyne.CurTest(), c.test) << "the device regulates until the host stops";
    EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIInProgess);

    // Every case has to end its test, or the start in the next one would be refused.
    EXPECT_EQ(dyne.StopTest(), gQEDRAErrNoError);
    ASSERT_TRUE(RunUntilEnded());
    EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSICompleted);
    EXPECT_TRUE(Logged(std::string("**** ") + c.name + " Test Completed ****"));
  }
}

TEST_F(TestControlTest, StopTestDuringAnAsmTestSwitchesOffAtOnceAndTheTestEndsOnTheNextPass) {
  // Counts the procedure's passes that find the stop requested.
  int passesAfterStop = 0;
  // A copy of the real procedure, needed because its place in the table is taken over by the
  // counting version, which passes each call on to it.
  ProcedureTick regulated = ctx.cycle.TestTicks[gQEDRATIASM];
  ctx.cycle.TestTicks[gQEDRATIASM] = [&](ProcessContext& c) {
    // Passes made while StopTest is still sending its commands are left out; they are not yet
    // meant to end the test.
    if (c.testControl.AbortReq && !c.testControl.StopCommandsRunning) ++passesAfterStop;
    regulated(c);
  };
  ConnectQuietly();
  ASSERT_EQ(dyne.StartTest(gQEDRATIASM), gQEDRAErrNoError);
  // Command 4 is the regulator of ASM, so from here on the stop has something to switch off.
  ASSERT_TRUE(RunUntilSent("4"));
  platform.RunFor(500);
  device.Clear();

  EXPECT_EQ(dyne.StopTest(), gQEDRAErrNoError);

  const Commands sent = device.Commands();
  // Three commands and no K, which is sent when StopTest finds no test at all.
  EXPECT_EQ(WithoutPolls(sent), (Commands{"0", "B", "b"}));
  EXPECT_EQ(Commands(sent.end() - 3, sent.end()), (Commands{"0", "B", "b"}));
  const std::vector<std::string> traced = {"clsMahaInterface: StopTest(ASM)", "clsMahaInterface: StopTest...",
                                           "clsMahaInterface: StopTest - No Error"};
  for (const auto& line : traced) EXPECT_TRUE(Logged(line)) << line;

  ASSERT_TRUE(RunUntilEnded());
  EXPECT_EQ(passesAfterStop, 1) << "the first pass after StopTest's commands ends the test";
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSICompleted);
  EXPECT_TRUE(Logged("**** ASM Test Completed ****"));
  // Two more seconds after the end, in case the procedure still had switching off of its own to
  // do.
  platform.RunFor(2000);
  EXPECT_EQ(WithoutPolls(device.Commands()), (Commands{"0", "B", "b"})) << "the procedure sends nothing more";
}

TEST_F(TestControlTest, AStopBeforeTheFirstPassSwitchesNothingOnEvenAfterAnEarlierStop) {
  ConnectQuietly();
  // The second run shows that the stop request of the first neither ends nor disturbs a new start.
  // The run number is also the expected count of completion lines.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(dyne.StartTest(gQEDRATIVehSim), gQEDRAErrNoError);
    device.Clear();
    // Called straight after the start, with no time run in between, so the procedure has not had a
    // pass in which to switch anything on.
    EXPECT_EQ(dyne.StopTest(), gQEDRAErrNoError);
    ASSERT_TRUE(RunUntilEnded());
    platform.RunFor(2000);
    EXPECT_EQ(WithoutPolls(device.Commands()), (Commands{"0", "B", "b"})) << "no belt compensation, no regulator";
    EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSICompleted);
    EXPECT_EQ(CountLogged("**** Vehicle Simulation Test Completed ****"), run);
    // The start line belongs to the first working pass; a test stopped before it is completed
    // without ever having logged one.
    EXPECT_EQ(CountLogged("**** Starting"), 0);
  }
}

TEST_F(TestControlTest, ADeviceFaultEndsARegulatedTestWithEverythingSwitchedOff) {
  ConnectQuietly();
  ASSERT_EQ(dyne.StartTest(gQEDRATIASM), gQEDRAErrNoError);
  ASSERT_TRUE(RunUntilSent("4"));
  device.Clear();
  // The fault reaches the server through the device's own status reply, not through the store, so
  // polling has to notice it and the procedure has to act on it.
  device.statusBits = Bit(13);
  ASSERT_TRUE(RunUntilEnded());
  const Commands sent = device.Commands();
  EXPECT_EQ(WithoutPolls(sent), (Commands{"0", "B", "b"}));
  const auto off = std::find(sent.begin(), sent.end(), "0");
  EXPECT_EQ(Commands(off, off + 3), (Commands{"0", "B", "b"})) << "one after the other, no polls between";
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIAborted) << "cut short, not completed";
  EXPECT_TRUE(Logged("**** ASM Test Aborted ****"));
  // The device still reports bit 13, one of the bits that refuse a start.
  EXPECT_EQ(dyne.StartTest(gQEDRATIASM), gQEDRAErrCantStartTestNow) << "not while the fault lasts";
}

TEST_F(TestControlTest, AControllerThatStopsAnsweringDuringAWarmupLeavesEveryCallAnswered) {
  ConnectQuietly();
  ASSERT_EQ(dyne.SetWarmupTestParameters(10.0f), gQEDRAErrNoError);
  ASSERT_EQ(dyne.StartTest(gQEDRATIWarmup), gQEDRAErrNoError);
  // The procedure has sent its motor command; the device now has to play along and report a
  // running motor and turning rolls, or the test would not reach stage 3.
  ASSERT_TRUE(RunUntilSent("J"));
  device.statusBits = Bit(15);
  device.speed = "30.0 mph";
  ASSERT_TRUE(platform.RunUntil([&] { return ctx.testControl.TestStage == 3 && dyne.WarmupMotorEnable(); }, 5000));
  // From here on the device answers nothing, and every call below must still return.
  device.silent = true;
  platform.RunFor(3000);

  // A command that got no answer would have made this a communication error. The stop is only
  // requested here and the warm-up stays selected until its procedure ends it.
  EXPECT_EQ(dyne.StopTest(), gQEDRAErrNoError);
  EXPECT_EQ(dyne.CurTest(), gQEDRATIWarmup);
  // The warm-up time is kept in the server, so it can be changed during the test and without an
  // answer from the controller.
  EXPECT_EQ(dyne.SetWarmupTestParameters(60.0f), gQEDRAErrNoError);
  EXPECT_TRUE(dyne.WarmupMotorEnable()) << "the last status the controller gave";
  EXPECT_EQ(dyne.StartTest(gQEDRATIParasitics), gQEDRAErrCantStartTestNow);
  EXPECT_EQ(dyne.Update(), true);
  EXPECT_GT(dyne.AutoUpdateErrorCount(), 0);
  // The shutdown does not wait on readings that have stopped: the test ends Aborted,
  // its shutdown owed to the controller.
  platform.RunFor(30000);
  EXPECT_EQ(dyne.CurTest(), gQEDRATINoTest);
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIAborted);
  EXPECT_TRUE(Logged("Warm-Up ended Aborted: the controller has not answered for 5 s; its shutdown is sent as soon "
                     "as the controller answers"));
  // The test is over but its shutdown is not, and that alone refuses the start, since no test is
  // selected any more.
  EXPECT_EQ(dyne.StartTest(gQEDRATIParasitics), gQEDRAErrCantStartTestNow) << "not before the shutdown";

  device.Clear();
  device.silent = false;
  // The device comes back at rest: bit 15 is gone, so the motor is off, and the rolls stand still.
  // This lets the shutdown run through to its end.
  device.statusBits = Bit(1);
  device.speed = "0.0 mph";
  ASSERT_TRUE(platform.RunUntil([&] { return ctx.testControl.PDTS_CS == gQEDRALTCSICompleted; }, 60000));
  const Commands rest = WithoutPolls(device.Commands());
  // The order is part of the check: the shutdown is sent from its beginning, not taken up at the
  // step where the controller fell silent.
  EXPECT_EQ(rest, (Commands{"0", "K", "F201=252.5 lbf", "2", "0", "F201=0.0 lbf", "B", "I", "S", "b"}))
      << "the whole shutdown once the controller answers";
  EXPECT_EQ(dyne.StartTest(gQEDRATIParasitics), gQEDRAErrNoError);
}

TEST_F(TestControlTest, TheCompletionStatusIsTheCalibrationsWhileOneRuns) {
  // The two statuses differ in every check, so the answer shows which of them was taken.
  ctx.testControl.LTCS = gQEDRALTCSICompleted;
  ctx.calibration.LCWS_CS = gQEDRALTCSIInProgess;
  ctx.calibration.ActiveCalibration = 1;
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIInProgess);
  ctx.calibration.ActiveCalibration = 2;
  ctx.calibration.LCWS_CS = gQEDRALTCSIAborted;
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIAborted);
  // With no calibration active the test's own status shows again, although the calibration's still
  // says aborted.
  ctx.calibration.ActiveCalibration = 0;
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSICompleted);
}

TEST_F(TestControlTest, WarmupTimeIsTakenToTheNearestSecondWithinItsRange) {
  // Halves go to the even second: 9.5 and 10.5 both give 10, and 11.5 gives 12. The lower limit of
  // 10 applies after rounding, so 9.4 becomes 9 and is refused while 9.5 is accepted. Values that
  // are too large are held at 99999 without an error. A refused value leaves the stored time
  // alone, as the 12 after -20 shows.
  struct Case {
    float given;
    std::int32_t result;
    float stored;
    // Null for the value that is not a number: its refusal is checked, but not how the trace
    // writes it.
    const char* trace;
  } cases[] = {
      {9.4f, gQEDRAErrInvalidParameter, 300, "SetWarmupTestParameters[9.4 seconds] - Dev: Invalid Parameter"},
      {9.5f, gQEDRAErrNoError, 10, "SetWarmupTestParameters[9.5 seconds] - No Error"},
      {10.5f, gQEDRAErrNoError, 10, "SetWarmupTestParameters[10.5 seconds] - No Error"},
      {11.5f, gQEDRAErrNoError, 12, "SetWarmupTestParameters[11.5 seconds] - No Error"},
      {-20.0f, gQEDRAErrInvalidParameter, 12, "SetWarmupTestParameters[-20 seconds] - Dev: Invalid Parameter"},
      {250000.0f, gQEDRAErrNoError, 99999, "SetWarmupTestParameters[250000 seconds] - No Error"},
      {99999.5f, gQEDRAErrNoError, 99999, "SetWarmupTestParameters[99999.5 seconds] - No Error"},
      {std::nanf(""), gQEDRAErrInvalidParameter, 99999, nullptr},
      {300.0f, gQEDRAErrNoError, 300, "SetWarmupTestParameters[300 seconds] - No Error"},
  };
  // Gives the first, refused case a known value to leave untouched.
  ctx.testControl.WarmupTestTimeSeconds = 300;
  for (const Case& c : cases) {
    EXPECT_EQ(dyne.SetWarmupTestParameters(c.given), c.result) << c.given;
    EXPECT_EQ(dyne.WarmupTestTimeSeconds(), c.stored) << c.given;
    if (c.trace) {
      EXPECT_EQ(LogLines().back(), std::string("clsMahaInterface: ") + c.trace);
    }
  }
  EXPECT_EQ(dyne.GetWarmupTestParameters(), gQEDRAErrNoError);
  EXPECT_TRUE(device.Commands().empty()) << "the warm-up time lives only in the server";
}

TEST_F(TestControlTest, WarmupMotorEnableIsTheMotorRunningBit) {
  EXPECT_FALSE(dyne.WarmupMotorEnable());
  // Set in the store with no connection, since the member only reports the last status stored.
  ctx.store.DyneStatusBits[15] = true;
  EXPECT_TRUE(dyne.WarmupMotorEnable());
  // The lock is free again after both reads.
  EXPECT_EQ(ctx.semaphores.Count(ctx.MahaReadingsLock), 1);
}

}  // namespace
}  // namespace quorlex
