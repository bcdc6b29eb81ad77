// The coastdown against the simulated controller: the frames of both windows, the
// results and the settings file they are saved in, stops, a silent controller, and the
// results read back.
#include <gtest/gtest.h>

#include <filesystem>

#include "dynotests/coastdown.h"
#include "dynotests/mod_math.h"
#include "support/full_file_system_for_tests.h"
#include "support/runtime.h"
#include "dynotests/procedure_sim_test_support.h"

namespace quorlex {
namespace {

using procedure_test::Commands;

constexpr const char* kBrakeTarget = "F201=252.5 lbf";
constexpr const char* kRestoredTarget = "F201=0.0 lbf";

// The procedure's own frames: the cycle's polls left out, the stopwatch read kept.
Commands ProcedureFrames(const Commands& sent) { return procedure_test::WithoutPolls(sent, {"E227"}); }

// Builds the frames one window is expected to send, in order. The arguments come already formatted
// to one decimal because the comparison is on text. E227, the stopwatch read, stands after the
// loaded coast begun by "4" and before the brake target; mid lies halfway between the window's
// speeds, 25.0 for 30.0 to 20.0.
Commands Pass(const std::string& load, const std::string& mid, const std::string& top, const std::string& bottom) {
  return {"0",   "J",   "F228=" + load + " Hp", "F230=" + mid + " mph", "I", "F207=" + top + " mph",
          "F208=" + bottom + " mph", "H", "4", "E227", "0", kBrakeTarget, "2", "0", kRestoredTarget};
}

class CoastdownSimTest : public procedure_test::SimulatedDyneTest {
 protected:
  CoastdownSimTest() {
    std::filesystem::create_directories(folder / "app/bin");
    platform.SetExecutablePath(folder / "app/bin/quorlex-server");
  }
  std::string IniPath() { return folder / "app/bin/Quorlex.INI"; }
  std::string Ini() { return TestFolder::Read(IniPath()); }
  // A refused start is recorded as a failure, but the calling test carries on, since an ASSERT
  // returns from this helper alone.
  void Start() {
    ConnectAndClear();
    ASSERT_EQ(dyne.StartTest(gQEDRATICoastDown), gQEDRAErrNoError);
  }
  // Returns false if the limit passes before the stage is seen. Both windows go through the same
  // stage numbers, so a wait for the low window has to look at Pass as well.
  bool RunToStage(std::int16_t stage) {
    return platform.RunUntil([&] { return ctx.testControl.TestStage == stage; }, 900000);
  }
};

TEST_F(CoastdownSimTest, ACompleteRunTimesBothWindowsUnderLoadAndSavesTheResults) {
  // The other section and the foreign key are there to be kept: the whole-file comparison further
  // down expects both unchanged, with the saved keys placed after Foreign.
  TestFolder::Write(IniPath(), "[Other]\nKept=1\n[CoastdownResults]\nForeign=yes\n");
  Start();
  ASSERT_TRUE(RunUntilEnded(900000));
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSICompleted);

  // These two frames open the run once, ahead of both windows. With 15 frames for each window the
  // full sequence is 2 + 2 * 15 = 32 frames, so an extra, lost or reordered frame fails the
  // comparison.
  Commands expected{"F229=0.00 Hp", "b"};
  for (const Commands& pass : {Pass("8.0", "25.0", "30.0", "20.0"), Pass("12.0", "15.0", "20.0", "10.0")}) {
    expected.insert(expected.end(), pass.begin(), pass.end());
  }
  EXPECT_EQ(ProcedureFrames(Sent()), expected);

  for (int w = 0; w < 2; ++w) {
    const CoastdownResult& r = ctx.testControl.Coastdown.Results[w];
    const auto& window = ctx.testControl.CoastdownWindows[w];
    EXPECT_TRUE(r.Run) << w;
    EXPECT_GT(r.StopwatchTime, 1.0f) << w;
    // TickTime is in milliseconds and StopwatchTime in seconds, hence the division. The two
    // timings are taken separately and may differ by up to 0.3 s here, while ActualTime must equal
    // the stopwatch's value exactly, not a mean of the two.
    EXPECT_NEAR(r.TickTime / 1000.0, r.StopwatchTime, 0.3) << w;
    EXPECT_EQ(r.ActualTime, r.StopwatchTime) << w << ": the ticks agree, so the stopwatch counts";
    EXPECT_FLOAT_EQ(r.CalcTime, CoastdownHP(window.TopSpeed, window.BottomSpeed, window.TargetLoadHP,
                                                ctx.store.BaseInertia))
        << w;
    // The sign matters: a coast of 9.8 s against a calculated 9.5 s gives +0.3, so a positive
    // delta means the rolls took longer than calculated.
    EXPECT_FLOAT_EQ(r.Time_Delta, r.ActualTime - r.CalcTime) << w;
    EXPECT_EQ(r.ActualHP, 0.0f) << w << ": not kept once saved";
  }
  EXPECT_TRUE(dyne.CDTestTopWindowRun());
  EXPECT_TRUE(dyne.CDTestBottomWindowRun());
  EXPECT_EQ(dyne.CDTestTopWindowActualTopSpeed(), 30.0f);
  EXPECT_EQ(dyne.CDTestBottomWindowActualBottomSpeed(), 10.0f);
  EXPECT_EQ(dyne.CDTestTopWindowActualHP(), 0.0f);
  EXPECT_GT(dyne.CDTestTopWindowCalcTime(), 0.0f);

  // The results entry still shows the measured powers, near the targets.
  EXPECT_EQ(CountLogged("**** Coastdown Results ****"), 1);
  EXPECT_EQ(CountLogged("       Hi_Window: Actual_Time: "), 1);
  EXPECT_EQ(CountLogged("                  Time_Delta: "), 1);
  EXPECT_EQ(CountLogged("                   Time_Delta: "), 1);
  // One trace line for each speed crossing: two windows, each with a top and a bottom speed, make
  // four.
  EXPECT_EQ(CountLogged("PP-Pas:"), 4);

  const CoastdownResult& hi = ctx.testControl.Coastdown.Results[0];
  const CoastdownResult& lo = ctx.testControl.Coastdown.Results[1];
  auto n = [](float v) { return FormatNumber(v, "#0.00"); };
  const std::string date = FormatDate(hi.Date, "yyyy-MM-dd HH:mm:ss");
  // The file is compared as a whole, which fixes the spelling and order of the fourteen keys, the
  // high window before the low one, two decimals for the numbers and the final line break. A
  // change to the saved form has to be made here too.
  EXPECT_EQ(Ini(), "[Other]\nKept=1\n[CoastdownResults]\nForeign=yes\nHiWinDate=" + date +
                       "\nHiWinRun=True\nHiWinCCDT=" + n(hi.CalcTime) + "\nHiWinACDT=" + n(hi.ActualTime) +
                       "\nHiWinTopSpeed=30.00\nHiWinBotSpeed=20.00\nHiWinHP=0.00\nLoWinDate=" +
                       FormatDate(lo.Date, "yyyy-MM-dd HH:mm:ss") + "\nLoWinRun=True\nLoWinCCDT=" + n(lo.CalcTime) +
                       "\nLoWinACDT=" + n(lo.ActualTime) +
                       "\nLoWinTopSpeed=20.00\nLoWinBotSpeed=10.00\nLoWinHP=0.00\n");

  // Read back over what memory holds.
  ctx.testControl.Coastdown.Results = {};
  EXPECT_EQ(dyne.GetLastCoastdownTestResults(), gQEDRAErrNoError);
  EXPECT_TRUE(dyne.CDTestTopWindowRun());
  EXPECT_FLOAT_EQ(dyne.CDTestTopWindowActualTime(), std::stof(n(hi.ActualTime)));
  EXPECT_EQ(ctx.testControl.Coastdown.Results[1].Date, ParseDate(FormatDate(lo.Date, "yyyy-MM-dd HH:mm:ss")));
  EXPECT_LT(Machine().MeasuredSpeedMph(), 0.5);
  EXPECT_FALSE(Machine().Regulator().On());
  EXPECT_FALSE(Machine().Motor().On());
}

TEST_F(CoastdownSimTest, ALowWindowLoadOfMinus55RunsTheHighWindowOnly) {
  ConnectAndClear();
  // A low load of -55 is accepted although it is no real load; it switches the low window off. The
  // neighbouring value -54 is refused, as the parameter test below shows.
  ASSERT_EQ(dyne.SetCoastdownTestParameters(30, 20, 8, 20, 10, -55), gQEDRAErrNoError);
  ASSERT_EQ(dyne.StartTest(gQEDRATICoastDown), gQEDRAErrNoError);
  ASSERT_TRUE(RunUntilEnded(900000));
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSICompleted);
  const Commands frames = ProcedureFrames(Sent());
  EXPECT_EQ(std::count(frames.begin(), frames.end(), "4"), 1) << "one loaded coast";
  EXPECT_TRUE(dyne.CDTestTopWindowRun());
  EXPECT_FALSE(dyne.CDTestBottomWindowRun());
  // A window that was not run is still written, as False with zero times, so values from an
  // earlier run cannot remain in the file. The leading line break ties the search to the start of
  // a line.
  EXPECT_NE(Ini().find("\nLoWinRun=False\nLoWinCCDT=0.00\nLoWinACDT=0.00\n"), std::string::npos) << Ini();
}

// A completed run whose results cannot be stored (the settings file on a full disk,
// or read-only) leaves the old file whole and is not reported as completed.
TEST_F(CoastdownSimTest, ResultsTheSettingsFileCannotTakeLeaveItWholeAndTheRunNotCompleted) {
  const std::string before = "[LogControl]\nRawSetting=0\n[CoastdownResults]\nHiWinDate=2026-01-05 10:00:00\nHiWinRun=True\n";
  for (const bool fullDisk : {true, false}) {
    FullFileSystem disk("size=64k");
    if (fullDisk && !disk.Mounted()) GTEST_SKIP() << "needs the right to mount a tmpfs";
    const std::string programFolder = fullDisk ? disk.mountPoint : folder / "readonly";
    std::filesystem::create_directories(programFolder);
    platform.SetExecutablePath(programFolder + "/quorlex-server");
    const std::string ini = programFolder + "/Quorlex.INI";
    // The old file has to be in place before the disk is filled or the write permission is taken
    // away, since neither case lets it be written afterwards.
    TestFolder::Write(ini, before);
    if (fullDisk) {
      disk.Fill();
    } else {
      std::filesystem::permissions(ini, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    }
    // Both laps look for the same error text, so the log is emptied to keep the first lap's entry
    // from satisfying the second.
    tap.log.Clear();
    if (!ctx.Connected) ConnectAndClear();
    ASSERT_EQ(dyne.StartTest(gQEDRATICoastDown), gQEDRAErrNoError);
    ASSERT_TRUE(RunUntilEnded(900000));
    const char* name = fullDisk ? "full disk" : "read-only file";
    EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIAborted) << name;
    EXPECT_EQ(TestFolder::Read(ini), before) << name;
    // The failed save surfaces as run-time error 75, the path or file access error, for the full
    // disk and the read-only file alike. It is this error that turns a fully measured run into an
    // aborted one.
    EXPECT_TRUE(Logged("modCoastdown: PerformCoastdown (999)-ERROR-Code:75")) << name;
    EXPECT_TRUE(dyne.CDTestTopWindowRun() && dyne.CDTestBottomWindowRun()) << name << ": the measured results stay readable";
    EXPECT_GT(dyne.CDTestTopWindowActualTime(), 0.0f) << name;
    EXPECT_EQ(dyne.StartTest(gQEDRATICoastDown), gQEDRAErrNoError) << name << ": the next run may start";
    // The run started just above only proves that a start is possible. It is stopped and run to
    // its end so that the next lap can start its own test.
    ASSERT_EQ(dyne.StopTest(), gQEDRAErrNoError);
    ASSERT_TRUE(RunUntilEnded(900000));
  }
}

class CoastdownStopTest : public CoastdownSimTest, public ::testing::WithParamInterface<int> {};

TEST_P(CoastdownStopTest, AStopShutsDownAndSavesNothing) {
  // The old values differ from what a run would save, and most keys are absent, so even a partial
  // save would show in the comparison.
  const std::string before = "[CoastdownResults]\nHiWinDate=2026-01-05 10:00:00\nHiWinRun=True\nHiWinACDT=12.50\n";
  TestFolder::Write(IniPath(), before);
  Start();
  ASSERT_TRUE(RunToStage(static_cast<std::int16_t>(GetParam())));
  ASSERT_EQ(dyne.StopTest(), gQEDRAErrNoError);
  ASSERT_TRUE(RunUntilEnded(900000));
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIAborted);
  EXPECT_EQ(Ini(), before);
  EXPECT_TRUE(Logged("**** Coastdown Aborted ****"));
  ExpectAllOff();
  EXPECT_LT(Machine().MeasuredSpeedMph(), 0.5);
}

// Setting up, holding above the window, the loaded coast, braking, the low window.
INSTANTIATE_TEST_SUITE_P(Stages, CoastdownStopTest, ::testing::Values(1, 5, 10, 13, 16, 18));

TEST_F(CoastdownSimTest, AStopInTheLowWindowKeepsTheHighWindowsResultsInMemoryOnly) {
  Start();
  // Stage 13 occurs in both windows, so the pass is checked too. By then the high window is
  // finished and its results are in memory.
  ASSERT_TRUE(platform.RunUntil([&] { return ctx.testControl.Coastdown.Pass == 2 && ctx.testControl.TestStage == 13; },
                                900000));
  ASSERT_EQ(dyne.StopTest(), gQEDRAErrNoError);
  ASSERT_TRUE(RunUntilEnded(900000));
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIAborted);
  EXPECT_TRUE(dyne.CDTestTopWindowRun());
  // No settings file was written beforehand, so its absence shows that the aborted run did not
  // even create one.
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
}

// The controller switched off (nothing answered, nothing carried out) while the motor
// holds the rolls above the window, or during the loaded coast: the run ends Aborted
// within seconds, saves nothing, and the machine is brought down once it answers.
TEST_F(CoastdownSimTest, AControllerSilentDuringTheRunEndsItAbortedAndItsShutdownFollowsItsReturn) {
  for (std::int16_t stage : {10, 13}) {
    SCOPED_TRACE("silent in stage " + std::to_string(stage));
    Start();
    ASSERT_TRUE(RunToStage(stage));
    sim::FaultSwitches& faults = Machine().Faults();
    // Both faults are needed for a silent controller: one keeps commands from being carried out,
    // the other keeps replies from arriving. At a rate of 1.0 they hit each exchange.
    faults.nak_command.rate = faults.lose_reply.rate = 1.0;
    const std::int64_t silentAt = platform.NowMicros() / 1000;
    // Three seconds is short of the 5 s of silence that ends the run, so the test is still
    // current, its parameters can be read from the server's copy and a stop request is accepted.
    platform.RunFor(3000);
    EXPECT_EQ(dyne.CurTest(), gQEDRATICoastDown);
    EXPECT_EQ(dyne.CDTestHiWinTopSpeed(), 30.0f);
    EXPECT_EQ(dyne.StopTest(), gQEDRAErrNoError);
    ASSERT_TRUE(RunUntilEnded(30000));
    EXPECT_LT(platform.NowMicros() / 1000 - silentAt, 8000);
    EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIAborted);
    EXPECT_TRUE(Logged("Coastdown ended Aborted: the controller has not answered for 5 s; its shutdown is sent as "
                       "soon as the controller answers"));
    platform.RunFor(20000);

    // The log starts afresh so that the first frame found below belongs to the owed shutdown and
    // not to the run before it.
    tap.log.Clear();
    faults.nak_command.rate = faults.lose_reply.rate = 0.0;
    const std::int64_t backAt = platform.NowMicros() / 1000;
    // PDTS_CS tracks the shutdown still owed after the test has ended. It becomes Completed here
    // while the test's own completion status was Aborted.
    ASSERT_TRUE(platform.RunUntil([&] { return ctx.testControl.PDTS_CS == gQEDRALTCSICompleted; }, 60000));
    EXPECT_LT(platform.NowMicros() / 1000 - backAt, 30000) << "safe within 30 s of its return";
    EXPECT_EQ(procedure_test::WithoutPolls(Sent()).front(), "0") << "the shutdown from its first step";
    EXPECT_FALSE(std::filesystem::exists(IniPath()));
    ExpectAllOff();
    EXPECT_LT(Machine().MeasuredSpeedMph(), 0.5);
    // The next lap connects again in Start, so this one leaves the server disconnected.
    dyne.DisConnect();
    platform.RunFor(1000);
  }
}

// DisConnect on a silent controller during a test ends the test (Aborted) and returns;
// the next Connect brings the owed shutdown.
TEST_F(CoastdownSimTest, DisConnectOnASilentControllerEndsTheTestAndTheNextConnectShutsTheMachineDown) {
  Start();
  ASSERT_TRUE(RunToStage(10));
  sim::FaultSwitches& faults = Machine().Faults();
  faults.nak_command.rate = faults.lose_reply.rate = 1.0;
  // The silence is kept below 5 s so that DisConnect, not the silence limit, is what ends the
  // test.
  platform.RunFor(2000);
  dyne.DisConnect();
  EXPECT_EQ(dyne.CurTest(), gQEDRATINoTest);
  EXPECT_EQ(dyne.LastTestCompletionStatus(), gQEDRALTCSIAborted);
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
  EXPECT_TRUE(Machine().Motor().On()) << "nobody could switch it off";

  faults.nak_command.rate = faults.lose_reply.rate = 0.0;
  ASSERT_TRUE(dyne.Connect());
  ASSERT_TRUE(platform.RunUntil([&] { return ctx.testControl.PDTS_CS == gQEDRALTCSICompleted; }, 60000));
  ExpectAllOff();
  EXPECT_LT(Machine().MeasuredSpeedMph(), 0.5);
}

TEST_F(CoastdownSimTest, ParametersAreCheckedAsAWhole) {
  struct Case {
    float hiTop, hiBottom, hiLoad, loTop, loBottom, loLoad;
    std::int32_t result;
  };
  // Accepted and refused values sit side by side: a low load of -55 passes and -54 fails, a window
  // 10 mph wide passes and one of 3 mph fails, a load of 100 passes and 100.5 or 0 fails. Top
  // speeds of 60.5 and a bottom speed of 4.9 are refused too.
  for (const Case& c : {Case{40, 30, 15, 25, 15, 10, 0}, Case{40, 30, 15, 25, 15, -55, 0},
                        Case{40, 30, 15, 25, 15, -54, 2}, Case{40, 37, 15, 25, 15, 10, 2},
                        Case{60.5f, 30, 15, 25, 15, 10, 2}, Case{40, 30, 15, 25, 4.9f, 10, 2},
                        Case{40, 30, 0, 25, 15, 10, 2}, Case{40, 30, 100, 25, 15, 100, 0},
                        Case{40, 30, 15, 25, 15, 100.5f, 2}, Case{40, 30, 15, 60.5f, 50, 10, 2}}) {
    SCOPED_TRACE(std::to_string(c.hiTop) + " " + std::to_string(c.loBottom) + " " + std::to_string(c.loLoad));
    // Restores a known set before each case. A refusal must leave all six values as they were:
    // with only the last value wrong, at -54, the high top speed still reads 30 and not 40.
    ASSERT_EQ(dyne.SetCoastdownTestParameters(30, 20, 8, 20, 10, 12), 0);
    EXPECT_EQ(dyne.SetCoastdownTestParameters(c.hiTop, c.hiBottom, c.hiLoad, c.loTop, c.loBottom, c.loLoad), c.result);
    const bool taken = c.result == 0;
    EXPECT_EQ(dyne.CDTestHiWinTopSpeed(), taken ? c.hiTop : 30.0f);
    EXPECT_EQ(dyne.CDTestHiWinBottomSpeed(), taken ? c.hiBottom : 20.0f);
    EXPECT_EQ(dyne.CDTestHiWinTargetLoadHP(), taken ? c.hiLoad : 8.0f);
    EXPECT_EQ(dyne.CDTestLoWinTopSpeed(), taken ? c.loTop : 20.0f);
    EXPECT_EQ(dyne.CDTestLoWinBottomSpeed(), taken ? c.loBottom : 10.0f);
    EXPECT_EQ(dyne.CDTestLoWinTargetLoadHP(), taken ? c.loLoad : 12.0f);
  }
  ASSERT_EQ(dyne.SetCoastdownTestParameters(40, 30, 15, 25, 15, 10), 0);
  // MidSpeed is derived when the parameters are set: (40 + 30) / 2 = 35 and (25 + 15) / 2 = 20.
  EXPECT_EQ(ctx.testControl.CoastdownWindows[0].MidSpeed, 35.0f);
  EXPECT_EQ(ctx.testControl.CoastdownWindows[1].MidSpeed, 20.0f);
  EXPECT_EQ(dyne.GetCoastdownTestParameters(), 0);
}

TEST_F(CoastdownSimTest, AnEmptyOrDamagedSectionGivesTheDefaults) {
  for (const std::string& text :
       {std::string(""), std::string("[CoastdownResults]\nHiWinDate=not a date\nHiWinRun=maybe\nHiWinCCDT=1e999\n"
                                     "HiWinACDT=abc\nHiWinTopSpeed=-1e400\nLoWinHP=\x01\xff\nLoWinDate=2026-13-45 99:99:99\n"),
        std::string("[Other]\nHiWinRun=True\nHiWinACDT=9.50\n")}) {
    SCOPED_TRACE(text);
    TestFolder::Write(IniPath(), text);
    // Planted so that the load has something to overwrite; a load that merely skipped bad keys
    // would leave True and 5.0 behind.
    ctx.testControl.Coastdown.Results[0].Run = true;
    ctx.testControl.Coastdown.Results[0].ActualTime = 5.0f;
    EXPECT_EQ(dyne.GetLastCoastdownTestResults(), gQEDRAErrNoError);
    EXPECT_FALSE(dyne.CDTestTopWindowRun());
    EXPECT_FALSE(dyne.CDTestBottomWindowRun());
    for (float v : {dyne.CDTestTopWindowCalcTime(), dyne.CDTestTopWindowActualTime(),
                    dyne.CDTestTopWindowActualTopSpeed(), dyne.CDTestBottomWindowActualHP(),
                    dyne.CDTestBottomWindowCalcTime()}) {
      EXPECT_EQ(v, 0.0f);
    }
    // A date that cannot be read becomes a day 100 days ahead, not a zero date. The exact
    // comparison relies on the simulated clock standing still since the load.
    EXPECT_EQ(ctx.testControl.Coastdown.Results[1].Date, AddDays(platform.Now(), 100));
  }
}

}  // namespace
}  // namespace quorlex
