#include "readings/update_cycle.h"

#include <gtest/gtest.h>

#include "link/command_frames.h"
#include "link/frm_comm.h"
#include "link/transactions.h"
#include "readings/dyne_readings_control.h"
#include "server/object_test_support.h"
#include "platform/runtime_error.h"

namespace quorlex {
namespace {

using object_test::DeviceTest;
using Commands = std::vector<std::string>;

// Six rotations: the fast polls and one slow reading each.
Commands Rotations(const std::string& step2, const std::string& left, const std::string& right) {
  Commands commands;
  for (const std::string& slow : {std::string("E225"), left, std::string("E224"), right, std::string("E222"),
                                  std::string("E244")}) {
    for (const std::string& poll : {std::string("C"), std::string("D"), step2, slow}) commands.push_back(poll);
  }
  return commands;
}

class CycleTest : public DeviceTest {
 protected:
  Timer& UpdateTimer() { return *ctx.comm->tmrUpdateReadings; }
  // Rotations started within ms.
  int RotationsIn(int ms) {
    device.Clear();
    platform.RunFor(ms);
    return static_cast<int>(device.TimesOf("C").size());
  }
};

TEST_F(CycleTest, StandstillPollsOneRotationASecondAndTheSlowReadingsInSix) {
  ConnectQuietly();
  const std::int64_t connectedMs = platform.NowMicros() / 1000;
  platform.RunFor(6500);

  Commands expected = Rotations("E210", "E217", "E216");
  for (const char* poll : {"C", "D", "E210", "E225"}) expected.push_back(poll);
  EXPECT_EQ(device.Commands(), expected);
  const auto starts = device.TimesOf("C");
  ASSERT_EQ(starts.size(), 7u);
  // The rest of the second is waited out after the last poll's procedure tick, so the
  // rotations start a second apart.
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], 1000, 1) << i;
  EXPECT_LT(starts[0] - connectedMs, 30) << "the first tick restarts the machine, the second sends";
}

TEST_F(CycleTest, TestsAndCalibrationsSubstituteTheirPolls) {
  struct Case {
    std::int32_t test;
    std::int32_t calibration;
    const char* step2;
    const char* left;
    const char* right;
    int periodMs;
  } cases[] = {
      {gQEDRATICoastDown, 0, "C", "C", "C", 1000},  {gQEDRATIParasitics, 0, "C", "C", "C", 1000},
      {gQEDRATIConstantTarget, 0, "E210", "C", "C", 1000}, {0, 2, "C", "E217", "E216", 500},
      {gQEDRATICoastDown, 2, "C", "E217", "E216", 500}, {0, 1, "C", "E217", "E216", 500},
  };
  ConnectQuietly();
  // Only the polls are looked at: the selectors are set by hand and no procedure runs.
  ctx.cycle.TestTicks = {};
  for (const auto& c : cases) {
    SCOPED_TRACE("test " + std::to_string(c.test) + " calibration " + std::to_string(c.calibration));
    ctx.testControl.CurTest = c.test;
    ctx.calibration.ActiveCalibration = c.calibration;
    // Start from a fresh rotation.
    ASSERT_TRUE(platform.RunUntil([&] { return ctx.cycle.PollStep == 0 && ctx.cycle.PollSubStep == 0 &&
                                               ctx.cycle.UpdatePhase == 1; },
                                  10000));
    device.Clear();
    platform.RunFor(6 * c.periodMs - 50);
    EXPECT_EQ(device.Commands(), Rotations(c.step2, c.left, c.right));
    const auto times = device.log.CommandTimes();
    ASSERT_EQ(times.size(), 24u);
    for (std::size_t i = 4; i < times.size(); i += 4) EXPECT_NEAR(times[i] - times[i - 4], c.periodMs, 1) << i;
  }
  // No calibration procedure runs here to end its selector.
  ctx.testControl.CurTest = 0;
  ctx.calibration.ActiveCalibration = 0;
}

TEST_F(CycleTest, RollsTurningWithTheLiftsDownArePolledContinuously) {
  struct Case {
    const char* bits;
    const char* speed;
    bool fast;
  } cases[] = {
      {"0000000000000000", "30.0 mph", true},
      {"1000000000000000", "30.0 mph", false},  // lifts up
      {"0000000000000000", "0.4 mph", false},
      {"0000000000000000", "0.5 mph", true},
      {"0100000000000000", "0.5 mph", true},  // lifts down
  };
  ConnectQuietly();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bits) + " " + c.speed);
    device.statusBits = c.bits;
    device.speed = c.speed;
    ctx.store.PrimarySpeedMPH = 0.0f;
    platform.RunFor(2100);
    const int rotations = RotationsIn(3000);
    if (c.fast) {
      EXPECT_GT(rotations, 9);
    } else {
      EXPECT_EQ(rotations, 3);
    }
  }
}

TEST_F(CycleTest, ALongRotationIsFollowedAtOnce) {
  device.replyDelayMs = 250;
  ConnectQuietly();
  platform.RunFor(5000);
  const auto starts = device.TimesOf("C");
  const auto acks = device.TimesOf("ACK");
  ASSERT_GE(starts.size(), 3u);
  for (std::size_t i = 1; i < starts.size(); ++i) {
    EXPECT_GT(starts[i] - starts[i - 1], 1000) << "each rotation takes longer than a second";
    // The last ACK of the rotation before.
    std::int64_t lastAck = 0;
    for (std::int64_t t : acks) {
      if (t < starts[i]) lastAck = t;
    }
    EXPECT_LT(starts[i] - lastAck, 30) << "no pause after a rotation that overran";
  }
}

TEST_F(CycleTest, ACounterOutsideTheRotationSendsNothingAndStartsAgainAtZero) {
  struct Case {
    std::int16_t step;
    std::int16_t subStep;
    Commands next;
  } cases[] = {
      {7, 2, {"C", "D", "E210", "E224"}},
      {-1, 2, {"C", "D", "E210", "E224"}},
      {3, 9, {"E225", "C", "D", "E210", "E217"}},
      {3, -4, {"E225", "C", "D", "E210", "E217"}},
  };
  ConnectQuietly();
  for (const auto& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.step) + " sub-step " + std::to_string(c.subStep));
    ASSERT_TRUE(platform.RunUntil([&] { return ctx.cycle.UpdatePhase == 1 && !ctx.cycle.CommandInProgress; }, 3000));
    ctx.cycle.PollStep = c.step;
    ctx.cycle.PollSubStep = c.subStep;
    device.Clear();
    ASSERT_TRUE(platform.RunUntil([&] { return device.Commands().size() >= c.next.size(); }, 3000));
    const Commands sent = device.Commands();
    EXPECT_EQ(Commands(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(c.next.size())), c.next);
  }
}

// Single ticks, called as the update timer's event calls them, on an object that is
// not connected (so nothing goes on the line).
class TickTest : public CycleTest {
 protected:
  TickTest() {
    UpdateTimer().SetEnabled(false);
    ctx.cycle.UpdatePhase = 3;
  }
  void Tick() { UpdateDyneReadings(ctx); }
};

TEST_F(TickTest, TheRotationIsPacedToItsPeriodUnlessTheRollsTurnWithTheLiftsDown) {
  struct Case {
    bool polling;
    std::int16_t step;
    std::int32_t calibration;
    std::int16_t testStatus;
    std::int16_t calibrationStatus;
    bool liftsUp;
    float mph;
    std::int32_t elapsed;
    int interval;
    bool measured;
  } cases[] = {
      {true, 0, 0, 3, 3, false, 0.0f, 0, 1000, true},
      {true, 0, 0, 3, 3, false, 0.0f, 989, 11, true},
      {true, 0, 0, 3, 3, false, 0.0f, 990, 10, true},
      {true, 0, 0, 3, 3, false, 0.0f, 995, 10, true},
      {true, 0, 0, 3, 3, false, 0.0f, 1200, 10, true},
      {true, 0, 2, 3, 1, false, 0.0f, 200, 300, true},
      {true, 0, 1, 3, 1, false, 0.0f, 495, 10, true},
      {true, 0, 0, 3, 3, false, 0.5f, 200, 10, false},
      {true, 0, 0, 3, 3, false, 0.49f, 200, 800, true},
      {true, 0, 0, 3, 3, true, 30.0f, 200, 800, true},
      {true, 2, 0, 3, 3, false, 0.0f, 200, 10, false},
      {false, 0, 0, 3, 3, false, 0.0f, 200, 1000, false},
      {false, 0, 0, 1, 3, false, 0.0f, 200, 10, false},
      {false, 0, 0, 3, 1, false, 0.0f, 200, 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("polling " + std::to_string(c.polling) + " step " + std::to_string(c.step) + " calibration " +
                 std::to_string(c.calibration) + " lifts up " + std::to_string(c.liftsUp) + " " +
                 std::to_string(c.mph) + " mph, " + std::to_string(c.elapsed) + " ms");
    ctx.AutoUpdateEnabled = c.polling;
    ctx.calibration.ActiveCalibration = c.calibration;
    ctx.testControl.LTCS = c.testStatus;
    ctx.calibration.LCWS_CS = c.calibrationStatus;
    ctx.store.DyneStatusBits[0] = c.liftsUp;
    ctx.store.PrimarySpeedMPH = c.mph;
    ctx.cycle.UpdatePhase = 3;
    ctx.cycle.PollStep = c.step;
    ctx.cycle.CycleStartTicks = platform.TickCount() - c.elapsed;
    ctx.cycle.LastCycleElapsed = -1;

    Tick();

    EXPECT_TRUE(UpdateTimer().Enabled());
    EXPECT_EQ(UpdateTimer().Interval(), c.interval);
    EXPECT_EQ(ctx.cycle.LastCycleElapsed, c.measured ? c.elapsed : -1);
    UpdateTimer().SetEnabled(false);
  }
  ctx.calibration.ActiveCalibration = 0;
}

TEST_F(TickTest, TheLastPollsReplyLeavesRoomInThePeriodForItsProcedureTick) {
  // The fourth poll's reply (an ACK) is seen: the rest of the period is waited out
  // less the 10 ms step of the procedure tick still owed, so the next rotation starts
  // when the period is over.
  struct Case {
    std::int32_t calibration;
    std::int32_t elapsed;
    int interval;
  } cases[] = {{0, 200, 790}, {2, 200, 290}, {0, 979, 11}, {0, 980, 10}, {0, 1200, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE("calibration " + std::to_string(c.calibration) + ", " + std::to_string(c.elapsed) + " ms");
    ctx.AutoUpdateEnabled = true;
    ctx.calibration.ActiveCalibration = c.calibration;
    ctx.cycle.UpdatePhase = 2;
    ctx.cycle.CommandInProgress = true;
    ctx.cycle.PollStep = 0;
    ctx.cycle.CycleStartTicks = platform.TickCount() - c.elapsed;
    ctx.link.CurrentCommand = 'E';
    ctx.link.ResponseStatus = 5;

    Tick();

    EXPECT_EQ(ctx.cycle.UpdatePhase, 3);
    EXPECT_EQ(UpdateTimer().Interval(), c.interval);
    EXPECT_EQ(ctx.cycle.LastCycleElapsed, c.elapsed);
    UpdateTimer().SetEnabled(false);
  }
  ctx.calibration.ActiveCalibration = 0;
}

TEST_F(TickTest, TheSuspendTraceShowsTheCounters) {
  ctx.cycle.TestTicks[gQEDRATIConstantTarget] = [](ProcessContext& c) { c.testControl.ProcCmdIssued = true; };
  struct Case {
    std::int32_t test;
    std::int16_t step;
    std::int16_t subStep;
    int interval;
    const char* line;
  } cases[] = {
      {0, 2, 4, 5, "UpdateDyneReadings-DRSR:True DIS:02 DISS:04 CIP:False TmrInt:0005 TmrEnb:False"},
      {gQEDRATIConstantTarget, 0, 5, 1000,
       "UpdateDyneReadings-DRSR:True DIS:00 DISS:05 CIP:True TmrInt:1000 TmrEnb:False"},
  };
  ctx.DyneReadingsSuspendRequest = true;
  for (const auto& c : cases) {
    ctx.testControl.CurTest = c.test;
    ctx.cycle.UpdatePhase = 3;
    ctx.cycle.PollStep = c.step;
    ctx.cycle.PollSubStep = c.subStep;
    UpdateTimer().SetInterval(c.interval);
    UpdateTimer().SetEnabled(false);
    Tick();
    EXPECT_TRUE(Logged(c.line)) << c.line;
  }
  EXPECT_TRUE(UpdateTimer().Enabled()) << "the procedure's command is awaited";
  EXPECT_EQ(UpdateTimer().Interval(), 5);
  UpdateTimer().SetEnabled(false);

  ctx.log.RawCom = false;
  ctx.testControl.CurTest = 0;
  ctx.cycle.UpdatePhase = 3;
  Tick();
  EXPECT_EQ(CountLogged("UpdateDyneReadings-DRSR:"), 2) << "the trace belongs to the RawCom switch";
}

TEST_F(TickTest, AFailingProcedureIsReportedWithItsLocationTag) {
  struct Case {
    std::int32_t test;
    std::int32_t calibration;
    const char* where;
  } cases[] = {
      {gQEDRATIWarmup, 0, "2411"},         {gQEDRATIParasitics, 0, "2412"}, {gQEDRATICoastDown, 0, "2413"},
      {gQEDRATIConstantTarget, 0, "2414"}, {gQEDRATIASM, 0, "2414"},        {gQEDRATIVehSim, 0, "2414"},
      {0, 1, "2431"},                      {0, 2, "2432"},
  };
  // The tests' ticks; the one while no test runs is left out.
  for (std::size_t test = 1; test < ctx.cycle.TestTicks.size(); ++test) {
    ctx.cycle.TestTicks[test] = [](ProcessContext&) { throw RuntimeError::DivisionByZero(); };
  }
  for (auto& tick : ctx.cycle.CalibrationTicks) tick = [](ProcessContext&) { throw RuntimeError::Overflow(); };
  for (const auto& c : cases) {
    ctx.testControl.CurTest = c.test;
    ctx.calibration.ActiveCalibration = c.calibration;
    ctx.cycle.UpdatePhase = 3;
    Tick();
    const std::string line = std::string("modMain: UpdateDyneReadings (") + c.where + ")-ERROR-Code:" +
                             (c.calibration != 0 ? "6" : "11");
    EXPECT_TRUE(Logged(line)) << line;
    EXPECT_FALSE(UpdateTimer().Enabled());
    EXPECT_EQ(ctx.cycle.UpdatePhase, 3) << "the machine stands where it failed";
  }
}

TEST_F(CycleTest, PollingOffSendsNothingAndTicksTheProceduresEverySecond) {
  ConnectQuietly();
  int procedureTicks = 0;
  ctx.cycle.TestTicks[gQEDRATIConstantTarget] = [&](ProcessContext&) { ++procedureTicks; };
  ctx.testControl.CurTest = gQEDRATIConstantTarget;
  dyne.AutoUpdateEnabled(false);
  platform.RunFor(1500);
  device.Clear();
  procedureTicks = 0;

  platform.RunFor(10000);
  EXPECT_TRUE(device.log.requests.empty());
  EXPECT_TRUE(UpdateTimer().Enabled());
  EXPECT_EQ(UpdateTimer().Interval(), 1000);
  EXPECT_NEAR(procedureTicks, 5, 1) << "a procedure tick every other tick";

  ctx.testControl.LTCS = gQEDRALTCSIInProgess;
  platform.RunFor(1000);
  procedureTicks = 0;
  platform.RunFor(10000);
  EXPECT_TRUE(device.log.requests.empty());
  EXPECT_NEAR(procedureTicks, 500, 5) << "a test in progress keeps the 10 ms steps";
}

TEST_F(CycleTest, FirmwareVersionIsAskedOnEveryTickUntilTheDeviceReportsOne) {
  device.variables[0] = "0";
  ConnectQuietly();
  platform.RunFor(300);
  Commands commands = device.Commands();
  EXPECT_GE(std::count(commands.begin(), commands.end(), "E000"), 3);
  EXPECT_TRUE(Logged("UpdateDyneReadings-GetVersion..."));
  device.Clear();
  EXPECT_EQ(dyne.GetSlaveVersion(), gQEDRAErrNoError) << "read again, without an error";
  EXPECT_TRUE(Logged("clsMahaInterface: GetSlaveVersion..."));
  commands = device.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "E000"), commands.end());

  device.variables[0] = "3.12";
  platform.RunFor(100);
  EXPECT_FLOAT_EQ(dyne.SlaveVersion(), 3.12f);
  device.Clear();
  platform.RunFor(3000);
  commands = device.Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "E000"), 0);
  EXPECT_EQ(RotationsIn(3000), 3);
}

TEST_F(CycleTest, TheVersionReadLeavesTheLineToAPollAwaitingItsReply) {
  device.variables[0] = "0";
  device.speed = "12.0 mph";
  device.variables[217] = "640 lb";
  ConnectQuietly();
  platform.RunFor(7000);

  Commands polls;
  for (const std::string& command : device.Commands()) {
    if (command != "E000") polls.push_back(command);
  }
  ASSERT_GE(polls.size(), 24u);
  EXPECT_EQ(Commands(polls.begin(), polls.begin() + 24), Rotations("E210", "E217", "E216"))
      << "every poll goes out whole, in its turn";
  EXPECT_EQ(dyne.AutoUpdateErrorCount(), 0);
  EXPECT_EQ(ctx.link.NakCount, 0);
  EXPECT_FLOAT_EQ(dyne.PrimarySpeedMPH(), 12.0f);
  EXPECT_EQ(dyne.LeftWeight(), 640.0f);
  EXPECT_FLOAT_EQ(dyne.SlaveVersion(), 0.0f) << "still asked for";
}

TEST_F(CycleTest, SuspendWaitsForTheTransactionInFlightAndTheProcedureTicksAfterIt) {
  ConnectQuietly();
  int ticksAfterRequest = 0;
  ctx.cycle.TestTicks[gQEDRATIConstantTarget] = [&](ProcessContext& c) {
    if (!c.DyneReadingsSuspendRequest) return;
    if (++ticksAfterRequest == 1) {
      c.testControl.ProcCmdIssued = true;
      IssueInternalCommand(c, DyneCmd::ResetDistance, 0, 0.0f);
    }
  };
  ctx.testControl.CurTest = gQEDRATIConstantTarget;
  platform.RunFor(1200);
  ASSERT_TRUE(platform.RunUntil([&] { return ctx.cycle.CommandInProgress; }, 2000));
  const std::size_t before = device.log.requests.size();

  SuspendDyneReadings(ctx);

  EXPECT_FALSE(ctx.DyneReadingsBusy);
  EXPECT_TRUE(ctx.DyneReadingsSuspendRequest);
  EXPECT_FALSE(UpdateTimer().Enabled());
  EXPECT_EQ(ctx.semaphores.Count(ctx.MahaInterfaceLock), 0);
  EXPECT_EQ(ticksAfterRequest, 2) << "the tick after the poll, and the one after its own command";
  const Commands after(device.log.requests.begin() + static_cast<std::ptrdiff_t>(before), device.log.requests.end());
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), "9") << "the procedure's command was the last on the line";
  EXPECT_NE(std::find(after.begin(), after.end(), "ACK"), after.end()) << "the poll in flight was completed";
  EXPECT_TRUE(Logged("SuspendDyneReadings-Waiting..."));
  EXPECT_TRUE(Logged("SuspendDyneReadings-TmrEnb:True"));
  EXPECT_GE(CountLogged("UpdateDyneReadings-DRSR:True DIS:"), 1);

  device.Clear();
  platform.RunFor(3000);
  EXPECT_TRUE(device.log.requests.empty()) << "the cycle stays off the line";

  const std::int16_t nextStep = ctx.cycle.PollStep;
  ResumeDyneReadings(ctx);
  EXPECT_EQ(ctx.semaphores.Count(ctx.MahaInterfaceLock), 1);
  EXPECT_TRUE(Logged("ResumeDyneReadings-TmrEnb:True"));
  platform.RunFor(20);
  ASSERT_FALSE(device.Commands().empty());
  const Commands firsts = {"C", "D", "E210"};
  if (nextStep < 3) {
    EXPECT_EQ(device.Commands().front(), firsts[nextStep]) << "the rotation goes on where it stopped";
  }
}

// A test's step and a calibration's step that both want a command in the same pass:
// the calibration's waits for the pass after the test's has been answered, so no reply
// is taken for another command's.
TEST_F(CycleTest, ACalibrationsCommandWaitsForThePassAfterATestsCommand) {
  ConnectQuietly();
  ctx.log.MisCmd = true;
  int testCommands = 0;
  int calibrationCommands = 0;
  auto issue = [](ProcessContext& c, std::int32_t command) {
    c.testControl.ProcCmdIssued = true;
    IssueInternalCommand(c, command, 0, 0.0f);
  };
  ctx.cycle.TestTicks[gQEDRATIConstantTarget] = [&](ProcessContext& c) {
    c.testControl.ProcCmdIssued = false;
    if (testCommands < 2) {
      ++testCommands;
      issue(c, DyneCmd::MotorOff);
    }
  };
  ctx.cycle.CalibrationTicks[1] = [&](ProcessContext& c) {
    // As the calibrations do on entry.
    c.testControl.ProcCmdIssued = false;
    if (calibrationCommands < 1) {
      ++calibrationCommands;
      issue(c, DyneCmd::RaiseLifts);
    }
  };
  ctx.testControl.CurTest = gQEDRATIConstantTarget;
  ctx.calibration.ActiveCalibration = 1;
  platform.RunFor(3000);

  Commands commands;
  for (const std::string& c : device.Commands()) {
    if (c == "K" || c == "5") commands.push_back(c);
  }
  EXPECT_EQ(commands, (Commands{"K", "K", "5"}));
  EXPECT_EQ(CountLogged("Internal Dyne Cmd[K-Motor Off]"), 2) << "each answer taken for its own command";
  EXPECT_EQ(CountLogged("Internal Dyne Cmd[5-Raise Lifts]"), 1);
  EXPECT_TRUE(ctx.store.LiftEnable);
  ctx.calibration.ActiveCalibration = 0;
}

TEST_F(CycleTest, SuspendDuringThePauseStopsAfterTheProcedureTick) {
  ConnectQuietly();
  platform.RunFor(1500);  // in the pause after a rotation
  ASSERT_FALSE(ctx.cycle.CommandInProgress);
  device.Clear();
  const std::int64_t asked = platform.NowMicros();
  SuspendDyneReadings(ctx);
  EXPECT_FALSE(ctx.DyneReadingsBusy);
  EXPECT_TRUE(device.Commands().empty()) << "the tick at the end of the pause is the procedures'";
  EXPECT_LT(platform.NowMicros() - asked, 1'000'000);
  ResumeDyneReadings(ctx);
}

TEST_F(CycleTest, SuspendAndResumeDoNothingWhileNotConnected) {
  SuspendDyneReadings(ctx);
  EXPECT_EQ(ctx.semaphores.Count(ctx.MahaInterfaceLock), 1);
  EXPECT_FALSE(ctx.DyneReadingsSuspendRequest);
  ResumeDyneReadings(ctx);
  EXPECT_FALSE(ctx.DyneReadingsBusy);
  EXPECT_FALSE(UpdateTimer().Enabled());
  EXPECT_EQ(CountLogged("SuspendDyneReadings"), 0);
  EXPECT_EQ(CountLogged("ResumeDyneReadings"), 0);
}

TEST_F(CycleTest, ARunTimeErrorInATickIsLoggedAndLeavesTheCycleStanding) {
  ConnectQuietly();
  ctx.cycle.TestTicks[gQEDRATIWarmup] = [](ProcessContext&) { throw RuntimeError::DivisionByZero(); };
  ctx.testControl.CurTest = gQEDRATIWarmup;
  platform.RunFor(500);
  EXPECT_TRUE(Logged("modMain: UpdateDyneReadings (2411)-ERROR-Code:11"));
  EXPECT_FALSE(UpdateTimer().Enabled());
  device.Clear();
  platform.RunFor(3000);
  EXPECT_TRUE(device.log.requests.empty());

  ctx.testControl.CurTest = 0;
  ctx.cycle.TestTicks[gQEDRATIWarmup] = nullptr;
  const std::int64_t asked = platform.NowMicros();
  EXPECT_EQ(dyne.ResetTestDistance(), gQEDRAErrNoError) << "the next resume starts it again";
  EXPECT_TRUE(Logged("SuspendDyneReadings-Timeout waiting for DyneReadingsBusy to be False."))
      << "a standing cycle never reports itself stopped";
  EXPECT_GE(platform.NowMicros() - asked, 20'000'000);
  EXPECT_LT(platform.NowMicros() - asked, 21'000'000);
  EXPECT_EQ(RotationsIn(3000), 3);
}

}  // namespace
}  // namespace quorlex
