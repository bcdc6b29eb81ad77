#include "support/logger.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/virtual/virtual_platform.h"
#include "core/process_context.h"
#include "support/test_folder.h"

namespace quorlex {
namespace {

// A program at <folder>/app/bin/quorlex-server whose log goes to <folder>/app/LOGS.
class LoggerTest : public ::testing::Test {
 protected:
  LoggerTest() {
    platform.SetExecutablePath(folder / "app/bin/quorlex-server");
    ctx.ModulePath = platform.ExecutablePath();
    std::filesystem::create_directories(folder / "app/bin");
  }

  void OpenInLogsFolder(std::int16_t control) {
    std::filesystem::create_directories(folder / "app/LOGS");
    ctx.log.LoggingControl = control;
    ctx.log.OpenLogFile();
  }
  std::string LogText() { return TestFolder::Read(ctx.log.LogFilePath); }

  TestFolder folder;
  VirtualPlatform platform{{.start = {2026, 3, 2, 14, 30, 5, 270000}}};
  ProcessContext ctx{platform};
};

TEST_F(LoggerTest, SwitchesFollowTheBitsOfTheControlWord) {
  struct Case {
    std::string setting;
    std::int16_t control;
    std::string switches;  // ClsCal ComErr MisCmd DynTst RawCom GetVar
  } cases[] = {{"9", 9, "TFFTFF"},  {"-1", -1, "TTTTTT"}, {"64", 64, "FFFFFF"},
               {"48", 48, "FFFFTT"}, {"abc", 0, "FFFFFF"}, {"99999", 0, "FFFFFF"}};
  for (const Case& c : cases) {
    TestFolder::Write(folder / "app/bin/Quorlex.INI", "[LogControl]\nRawSetting=" + c.setting + "\n");
    ctx.log.ReadLogControl(true);
    Logger& l = ctx.log;
    std::string got;
    for (bool s : {l.ClsCal, l.ComErr, l.MisCmd, l.DynTst, l.RawCom, l.GetVar}) got += s ? 'T' : 'F';
    EXPECT_EQ(l.LoggingControl, c.control) << c.setting;
    EXPECT_EQ(got, c.switches) << c.setting;
  }
}

TEST_F(LoggerTest, MissingSettingIsAddedAsZero) {
  ctx.log.ReadLogControl(true);
  EXPECT_EQ(ctx.log.LoggingControl, 0);
  EXPECT_EQ(TestFolder::Read(folder / "app/bin/Quorlex.INI"), "[LogControl]\nRawSetting=0\n");
}

TEST_F(LoggerTest, RadixTextsInTheControlWordLeaveLoggingOff) {
  for (const char* setting : {"&H10", "&h3F", "&O20", "&HFFFF"}) {
    TestFolder::Write(folder / "app/bin/Quorlex.INI", std::string("[LogControl]\nRawSetting=") + setting + "\n");
    ctx.log.ReadLogControl(true);
    EXPECT_EQ(ctx.log.LoggingControl, 0) << setting;
    EXPECT_FALSE(ctx.log.RawCom) << setting;
    EXPECT_FALSE(ctx.log.ClsCal) << setting;
  }
}

TEST_F(LoggerTest, FileHeaderAndLinesWithMarkers) {
  OpenInLogsFolder(9);
  EXPECT_EQ(ctx.log.LogFilePath, folder / "app/LOGS/MAHA_20260302.LOG");
  ctx.log.WriteLog("first");
  ctx.log.WriteLog("~Bunder it");
  ctx.log.WriteLog("~b");
  ctx.log.WriteLog("~Rraw text");
  ctx.log.WriteLog("");
  ctx.log.WriteLog("two\r\nlines");
  EXPECT_EQ(LogText(),
            "\n" + std::string(59, '-') + "\nMaha Dyne Log Data - 20260302_143005\n\n"
            "143005.27-first\n"
            "          under it\n"
            "\n"
            "~Rraw text\n"
            "\n"
            "143005.27-two\nlines\n");
}

TEST_F(LoggerTest, HundredthsNeverShowAWholeSecond) {
  OpenInLogsFolder(1);
  platform.RunFor(994);  // 05.27 + 0.994 s = 06.264
  ctx.log.WriteLog("a");
  platform.RunFor(730);  // 06.994
  ctx.log.WriteLog("b");
  platform.Sleep(1);  // 06.995
  ctx.log.WriteLog("c");
  std::string text = LogText();
  EXPECT_NE(text.find("143006.26-a\n"), std::string::npos) << text;
  EXPECT_NE(text.find("143006.99-b\n"), std::string::npos) << text;
  EXPECT_NE(text.find("143006.00-c\n"), std::string::npos) << text;
}

TEST_F(LoggerTest, NothingIsWrittenWhileLoggingIsOff) {
  OpenInLogsFolder(1);
  std::string header = LogText();
  ctx.log.LoggingControl = 0;
  ctx.log.WriteLog("dropped");
  ctx.log.LogError(5, "Invalid procedure call", "here", 0);
  EXPECT_EQ(LogText(), header);
}

TEST_F(LoggerTest, LogsFolderInAnotherCaseIsUsed) {
  platform.SetEnv("DATA", folder / "data");
  std::filesystem::create_directories(folder / "data");
  for (const char* name : {"logs", "Logs"}) {
    std::filesystem::create_directories(folder / ("app/" + std::string(name)));
    ctx.log.LoggingControl = 1;
    ctx.log.OpenLogFile();
    EXPECT_EQ(ctx.log.LogFilePath, folder / ("app/" + std::string(name) + "/MAHA_20260302.LOG")) << name;
    EXPECT_NE(LogText().find("Maha Dyne Log Data - 20260302_143005"), std::string::npos) << name;
    std::filesystem::remove_all(folder / ("app/" + std::string(name)));
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "app/LOGS"));
  EXPECT_TRUE(std::filesystem::is_empty(folder / "data"));
}

TEST_F(LoggerTest, FolderFallsBackToDataThenTmp) {
  platform.SetEnv("DATA", folder / "data");
  std::filesystem::create_directories(folder / "data");
  ctx.log.LoggingControl = 1;
  ctx.log.OpenLogFile();
  EXPECT_EQ(ctx.log.LogFilePath, folder / "data/MAHA_20260302.LOG");

  platform.SetEnv("DATA", std::nullopt);
  const std::string tmpLog = "/tmp/MAHA_20260302.LOG";
  bool existed = std::filesystem::exists(tmpLog);
  ctx.log.OpenLogFile();
  EXPECT_EQ(ctx.log.LogFilePath, tmpLog);
  if (!existed) std::filesystem::remove(tmpLog);
  EXPECT_TRUE(platform.MessageBoxes().empty());
}

TEST_F(LoggerTest, UnwritableFolderShowsTheBoxAndTurnsLoggingOff) {
  platform.SetEnv("DATA", folder / "missing");
  ctx.log.ReadLogControl(false);
  ctx.log.LoggingControl = -1;
  ctx.log.ClsCal = true;
  ctx.log.OpenLogFile();
  ASSERT_EQ(platform.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform.MessageBoxes()[0].prompt,
            "Error Opening '" + (folder / "missing/MAHA_20260302.LOG") +
                "'  (No such file or directory)");
  EXPECT_EQ(platform.MessageBoxes()[0].buttons, vbOKOnly);
  EXPECT_EQ(ctx.log.LogFilePath, "");
  EXPECT_EQ(ctx.log.LoggingControl, 0);
  EXPECT_FALSE(ctx.log.ClsCal);
}

TEST_F(LoggerTest, ErrorReportLinesUpTheColonsAndShowsTheBoxOnFlag16) {
  OpenInLogsFolder(64);
  ctx.log.LogError(6, "Overflow", "clsMahaInterface: Connect (20)", 16);
  ctx.log.LogError(2, "Invalid Dyne Information", "x", 0);
  std::string text = LogText();
  // Line 2 follows the stamp's width of blanks, so both colons stand in one column.
  EXPECT_NE(text.find("143005.27-clsMahaInterface: Connect (20)-ERROR-Code:6\n" + std::string(46, ' ') +
                      "-Desc:Overflow\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("143005.27-x-ERROR-Code:2\n" + std::string(17, ' ') + "-Desc:Invalid Dyne Information\n"),
            std::string::npos)
      << text;
  ASSERT_EQ(platform.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform.MessageBoxes()[0].prompt,
            "clsMahaInterface: Connect (20)-ERROR-Code:6\r\n" + std::string(36, ' ') + "-Desc:Overflow");
}

}  // namespace
}  // namespace quorlex
