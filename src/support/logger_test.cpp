#include "support/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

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
  platform.Sleep(1);  // 06.995, rounded up to the next second
  ctx.log.WriteLog("c");
  std::string text = LogText();
  EXPECT_NE(text.find("143006.26-a\n"), std::string::npos) << text;
  EXPECT_NE(text.find("143006.99-b\n"), std::string::npos) << text;
  EXPECT_NE(text.find("143007.00-c\n"), std::string::npos) << text;
}

TEST(LoggerStamp, AFractionRoundedToAWholeSecondIsCarriedIntoTheTime) {
  struct Case {
    LocalDateTime now;
    const char* stamp;
  } cases[] = {
      {{2026, 3, 2, 14, 30, 5, 4'999}, "143005.00-"},  {{2026, 3, 2, 14, 30, 5, 5'000}, "143005.01-"},
      {{2026, 3, 2, 14, 30, 5, 994'999}, "143005.99-"}, {{2026, 3, 2, 14, 30, 5, 995'000}, "143006.00-"},
      {{2026, 3, 2, 14, 30, 59, 999'999}, "143100.00-"}, {{2026, 3, 2, 14, 59, 59, 995'000}, "150000.00-"},
      {{2026, 3, 2, 23, 59, 59, 996'000}, "000000.00-"},
  };
  for (const Case& c : cases) {
    TestFolder folder;
    VirtualPlatform platform{{.start = c.now}};
    ProcessContext ctx{platform};
    platform.SetEnv("DATA", folder.path());
    ctx.log.LoggingControl = 1;
    ctx.log.OpenLogFile();
    ctx.log.WriteLog("x");
    const std::string text = TestFolder::Read(ctx.log.LogFilePath);
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), std::string(c.stamp) + "x\n") << c.stamp;
  }
}

TEST_F(LoggerTest, StampsNeverRunBackwards) {
  OpenInLogsFolder(1);
  platform.RunFor(720);  // 05.990, then a line every millisecond into the next second
  for (int i = 0; i < 40; ++i) {
    ctx.log.WriteLog("t");
    platform.Sleep(1);
  }
  std::istringstream lines(LogText());
  std::string previous;
  int stamped = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.ends_with("-t")) continue;
    const std::string stamp = line.substr(0, 9);
    EXPECT_GE(stamp, previous) << "after " << previous;
    previous = stamp;
    ++stamped;
  }
  EXPECT_EQ(stamped, 40);
  EXPECT_EQ(previous, "143006.03");
}

TEST_F(LoggerTest, ControlBytesOtherThanTheLineEndPairsAreShownEscaped) {
  OpenInLogsFolder(1);
  struct Case {
    std::string message, line;
  } cases[] = {
      {"lone LF\nhere", "143005.27-lone LF\\nhere\n"},
      {"lone CR\rhere", "143005.27-lone CR\\rhere\n"},
      {std::string("bell\a tab\t nul") + '\0' + " esc\x1b[2J del\x7f", "143005.27-bell\\x07 tab\\t nul\\x00 esc\\x1B[2J del\\x7F\n"},
      {"two\r\nlines\r\n\rmixed\n\r", "143005.27-two\nlines\n\\rmixed\\n\\r\n"},
      {"caf\xc3\xa9 stays", "143005.27-caf\xc3\xa9 stays\n"},
  };
  for (const Case& c : cases) {
    const std::string before = LogText();
    ctx.log.WriteLog(c.message);
    EXPECT_EQ(LogText().substr(before.size()), c.line);
  }
}

// What may hold the day log's name instead of a log file of ours, made before the
// server writes a line; the log goes on once it is gone.
struct NotALogFile {
  const char* name;
  bool needsRoot;
  void (*make)(const std::string& log, const std::string& elsewhere);
};

const NotALogFile kNotLogFiles[] = {
    {"link to a file", false,
     [](const std::string& log, const std::string& elsewhere) {
       TestFolder::Write(elsewhere, "root cron\n");
       std::filesystem::create_symlink(elsewhere, log);
     }},
    {"link to a missing file", false,
     [](const std::string& log, const std::string& elsewhere) { std::filesystem::create_symlink(elsewhere, log); }},
    {"loop of links", false,
     [](const std::string& log, const std::string&) {
       std::filesystem::create_symlink(log + ".2", log);
       std::filesystem::create_symlink(log, log + ".2");
     }},
    {"FIFO", false, [](const std::string& log, const std::string&) { ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0); }},
    {"folder", false, [](const std::string& log, const std::string&) { std::filesystem::create_directory(log); }},
    {"device", true,
     [](const std::string& log, const std::string&) { ASSERT_EQ(::mknod(log.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); }},
    {"file of another user", true,
     [](const std::string& log, const std::string&) {
       TestFolder::Write(log, "");
       ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
     }},
};

class NotALogFileTest : public LoggerTest, public ::testing::WithParamInterface<NotALogFile> {};

TEST_P(NotALogFileTest, LosesTheLinesWithOneWarningAndGoesOnOnceARegularFileCanBeMade) {
  const NotALogFile& c = GetParam();
  if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root";
  const std::string logs = folder / "app/LOGS";
  const std::string log = logs + "/MAHA_20260302.LOG";
  const std::string elsewhere = folder / "elsewhere/crontab";
  std::filesystem::create_directories(logs);
  c.make(log, elsewhere);
  const std::string elsewhereBefore = TestFolder::Read(elsewhere);

  // A FIFO with a reader would take what is written; it must get nothing.
  const int reader = std::string(c.name) == "FIFO" ? ::open(log.c_str(), O_RDONLY | O_NONBLOCK) : -1;
  ::testing::internal::CaptureStderr();
  OpenInLogsFolder(1);
  ctx.log.WriteLog("* * * * * root /tmp/pwn.sh");
  ctx.log.LogError(5, "Invalid procedure call", "here", 0);
  const std::string warnings = ::testing::internal::GetCapturedStderr();
  if (reader >= 0) {
    char byte;
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "nothing written into the FIFO";
    ::close(reader);
  }
  EXPECT_EQ(ctx.log.LogFilePath, log);
  EXPECT_TRUE(platform.MessageBoxes().empty());
  EXPECT_EQ(TestFolder::Read(elsewhere), elsewhereBefore);
  EXPECT_EQ(std::filesystem::exists(elsewhere), !elsewhereBefore.empty()) << "no file made through a link";
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
  EXPECT_NE(warnings.find("'" + log + "'"), std::string::npos) << warnings;

  std::filesystem::remove(log);
  std::filesystem::remove(log + ".2");
  ctx.log.WriteLog("back");
  EXPECT_EQ(LogText(), "\n" + std::string(59, '-') + "\nMaha Dyne Log Data - 20260302_143005\n\n143005.27-back\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(log)));
}

INSTANTIATE_TEST_SUITE_P(Places, NotALogFileTest, ::testing::ValuesIn(kNotLogFiles),
                         [](const ::testing::TestParamInfo<NotALogFile>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST_F(LoggerTest, AFileReplacedWhileTheServerRunsLosesItsLinesUntilItIsBackAndWarnsAgainEachTime) {
  OpenInLogsFolder(1);
  const std::string log = ctx.log.LogFilePath;
  ctx.log.WriteLog("one");
  const std::string before = LogText();
  for (int round = 0; round < 2; ++round) {
    std::filesystem::rename(log, log + ".old");
    ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0);
    ::testing::internal::CaptureStderr();
    ctx.log.WriteLog("lost");
    ctx.log.WriteLog("lost too");
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
    EXPECT_NE(warnings.find("a FIFO"), std::string::npos) << warnings;
    std::filesystem::remove(log);
    std::filesystem::rename(log + ".old", log);
    ctx.log.WriteLog("back " + std::to_string(round));
  }
  EXPECT_EQ(LogText(), before + "143005.27-back 0\n143005.27-back 1\n") << "no header again, no lost line";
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
