#include "server/start_routine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/virtual/virtual_platform.h"
#include "core/process_context.h"
#include "support/test_folder.h"

namespace quorlex {
namespace {

class StartRoutineTest : public ::testing::Test {
 protected:
  StartRoutineTest() {
    std::filesystem::create_directories(folder / "app/bin");
    TestFolder::Write(exe, "program");
    platform.SetExecutablePath(exe);
  }
  StartOutcome Start(const std::string& commandLine = "", bool otherInstance = false) {
    asked = false;
    return Main(ctx, commandLine, [&] {
      asked = true;
      return otherInstance;
    });
  }
  std::string Ini() { return TestFolder::Read(folder / "app/bin/Quorlex.INI"); }

  TestFolder folder;
  std::string exe = folder / "app/bin/quorlex-server";
  VirtualPlatform platform;
  ProcessContext ctx{platform};
  bool asked = false;
};

TEST_F(StartRoutineTest, RegistrationSwitchesEndItBeforeAnythingElse) {
  for (const char* line : {"/RegServer", "-unregserver", "x /reg", "-Embedding -REG", "/UnReg"}) {
    EXPECT_EQ(Start(line), StartOutcome::RegistrationRun) << line;
    EXPECT_FALSE(asked);
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "app/bin/Quorlex.INI"));
  EXPECT_TRUE(ctx.ProgramVersion.empty());
}

TEST_F(StartRoutineTest, SecondInstanceEndsWithoutTouchingAnything) {
  EXPECT_EQ(Start("-Embedding", true), StartOutcome::AlreadyRunning);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(std::filesystem::exists(folder / "app/bin/Quorlex.INI"));
}

TEST_F(StartRoutineTest, FirstStartWritesTheDefaultsInOrderAndNoLog) {
  std::filesystem::create_directories(folder / "app/LOGS");
  EXPECT_EQ(Start(), StartOutcome::Serve);
  // The last coastdown's results are looked for after the frame setting; their dates
  // default to 100 days after the start.
  std::string coastdown = "[CoastdownResults]\n";
  for (const char* window : {"HiWin", "LoWin"}) {
    const std::string w = window;
    coastdown += w + "Date=2026-06-10 08:30:00\n" + w + "Run=False\n" + w + "CCDT=0\n" + w + "ACDT=0\n" + w +
                 "TopSpeed=0\n" + w + "BotSpeed=0\n" + w + "HP=0\n";
  }
  EXPECT_EQ(Ini(), "[LogControl]\nRawSetting=0\n[CommControl]\nZeroFillVariableNumber=True\n" + coastdown);
  EXPECT_TRUE(std::filesystem::is_empty(folder / "app/LOGS"));
  EXPECT_EQ(ctx.ProgramVersion, "1.05.02");
  EXPECT_EQ(ctx.ModulePath, exe);
  EXPECT_EQ(ctx.ModuleFileDate.size(), 19u);
  EXPECT_TRUE(ctx.ZeroFillVarNum);
  EXPECT_NE(ctx.msgEvents, nullptr);
}

TEST_F(StartRoutineTest, ProcessStateStartsFromOneReadingOfTheClocks) {
  platform.RunFor(25000);
  const std::int32_t startTick = platform.TickCount();
  const LocalDateTime startTime = platform.Now();
  Start();
  EXPECT_EQ(ctx.TestTimeStartTicks, startTick);
  EXPECT_EQ(ctx.cycle.LastUpdateTicks, startTick - 10000);
  EXPECT_EQ(ctx.store.LastStatusTime, startTime);
  EXPECT_EQ(ctx.store.PreviousStatusTime, startTime);
  EXPECT_EQ(ctx.store.StatusCount, -1);
}

TEST_F(StartRoutineTest, ZeroFillSettingIsReadWithLoggingOff) {
  TestFolder::Write(folder / "app/bin/Quorlex.INI", "[CommControl]\nZeroFillVariableNumber=no\n");
  Start();
  EXPECT_FALSE(ctx.ZeroFillVarNum);
  TestFolder::Write(folder / "app/bin/Quorlex.INI", "[CommControl]\nZeroFillVariableNumber=\n");
  Start();
  EXPECT_TRUE(ctx.ZeroFillVarNum);
  EXPECT_NE(Ini().find("ZeroFillVariableNumber=True"), std::string::npos);
}

TEST_F(StartRoutineTest, SettingsBeyondTheirTypesRangeLeaveTheDefaultsAndTheStartGoesOn) {
  std::filesystem::create_directories(folder / "app/LOGS");
  struct Case {
    std::string raw_setting;
    std::string zero_fill;
    std::optional<bool> zero_fill_var_num;  // when it does not depend on how "&H" reads
    bool logged;
  };
  for (const Case& c : {
           Case{"9", "1e999", true, true},
           {"9", "-1e999", true, true},
           {"9", "&H1FFFFFFFF", std::nullopt, true},
           {"1e999", "no", false, false},
           {"&H1FFFFFFFF", "1e999", true, false},
       }) {
    const std::string ini = "[LogControl]\nRawSetting=" + c.raw_setting +
                            "\n[CommControl]\nZeroFillVariableNumber=" + c.zero_fill + "\n";
    TestFolder::Write(folder / "app/bin/Quorlex.INI", ini);
    std::filesystem::remove(folder / "app/LOGS/MAHA_20260302.LOG");
    ctx.log.LogFilePath.clear();
    ctx.ZeroFillVarNum = !c.zero_fill_var_num.value_or(true);

    EXPECT_EQ(Start(), StartOutcome::Serve) << ini;
    if (c.zero_fill_var_num) {
      EXPECT_EQ(ctx.ZeroFillVarNum, *c.zero_fill_var_num) << ini;
    }
    EXPECT_TRUE(Ini().starts_with(ini)) << "the stored texts stay as they were written (the coastdown results follow)";
    EXPECT_EQ(ctx.store.StatusCount, -1) << ini;
    std::string log = TestFolder::Read(folder / "app/LOGS/MAHA_20260302.LOG");
    EXPECT_EQ(log.find("Quorlex: Main - Ver:1.05.02 - Exiting ...\n") != std::string::npos, c.logged) << ini;
  }
}

TEST_F(StartRoutineTest, ZeroFillSettingTooLargeForANumberIsReportedInTheLog) {
  std::filesystem::create_directories(folder / "app/LOGS");
  TestFolder::Write(folder / "app/bin/Quorlex.INI", "[LogControl]\nRawSetting=1\n[CommControl]\nZeroFillVariableNumber=1e999\n");
  EXPECT_EQ(Start(), StartOutcome::Serve);
  const std::string stamp = "083000.00-";
  const std::string where = "modMain: Main (7)";
  std::string log = TestFolder::Read(folder / "app/LOGS/MAHA_20260302.LOG");
  EXPECT_NE(log.find(stamp + where + "-ERROR-Code:6\n" + std::string(stamp.size() + where.size() + 6, ' ') +
                     "-Desc:Overflow\n" + stamp + "Quorlex-ZeroFillVarNum:True\n"),
            std::string::npos)
      << log;
}

TEST_F(StartRoutineTest, StartUpBlockInTheDaysLog) {
  std::filesystem::create_directories(folder / "app/LOGS");
  TestFolder::Write(folder / "app/bin/Quorlex.INI", "[LogControl]\nRawSetting=9\n");
  Start();
  std::string log = TestFolder::Read(folder / "app/LOGS/MAHA_20260302.LOG");
  const std::string stamp = "083000.00-";
  EXPECT_EQ(log, "\n" + std::string(59, '-') + "\nMaha Dyne Log Data - 20260302_083000\n\n" +
                     stamp + "Quorlex: Main - Ver:1.05.02 - Logging Control[9, 0x0009]\n" +
                     stamp + "Quorlex-Log-ClsCal:T ComErr:F MisCmd:F DynTst:T RawCom:F GetVar:F\n" +
                     stamp + "Quorlex-Me:'" + exe + "'\n" +
                     stamp + "              (" + ctx.ModuleFileDate + ")\n" +
                     stamp + "Quorlex-Log:'" + (folder / "app/LOGS/MAHA_20260302.LOG") + "'\n" +
                     stamp + "Quorlex-ZeroFillVarNum:True\n" +
                     stamp + "Quorlex-LCDHi:2026-06-10 08:30:00\n" +
                     stamp + "Quorlex-LCDLo:2026-06-10 08:30:00\n" +
                     stamp + "Quorlex: Main - Ver:1.05.02 - Exiting ...\n");
}

TEST_F(StartRoutineTest, TheLastCoastdownResultsAreLoadedAndTheirDatesLogged) {
  std::filesystem::create_directories(folder / "app/LOGS");
  TestFolder::Write(folder / "app/bin/Quorlex.INI",
                    "[LogControl]\nRawSetting=9\n[CoastdownResults]\nHiWinDate=2026-02-27 14:05:09\nHiWinRun=True\n"
                    "HiWinCCDT=12.41\nHiWinACDT=12.52\nHiWinTopSpeed=30.00\nHiWinBotSpeed=20.00\nHiWinHP=0.00\n"
                    "LoWinDate=2026-02-27 14:06:40\nLoWinRun=False\n");
  Start();
  const auto& r = ctx.testControl.Coastdown.Results;
  EXPECT_TRUE(r[0].Run);
  EXPECT_FLOAT_EQ(r[0].CalcTime, 12.41f);
  EXPECT_FLOAT_EQ(r[0].ActualTime, 12.52f);
  EXPECT_FLOAT_EQ(r[0].ActualBottomSpeed, 20.0f);
  EXPECT_FALSE(r[1].Run);
  EXPECT_EQ(r[1].ActualTime, 0.0f);
  const std::string log = TestFolder::Read(folder / "app/LOGS/MAHA_20260302.LOG");
  EXPECT_NE(log.find("083000.00-Quorlex-LCDHi:2026-02-27 14:05:09\n083000.00-Quorlex-LCDLo:2026-02-27 14:06:40\n"),
            std::string::npos)
      << log;
}

TEST_F(StartRoutineTest, MissingProgramFileLeavesTheDateEmpty) {
  std::filesystem::remove(exe);
  Start();
  EXPECT_EQ(ctx.ModuleFileDate, "");
}

}  // namespace
}  // namespace quorlex
