// A coastdown whose results the settings file cannot take, with a real server, bus and
// simulator. The settings file lies on a small file system of its own, mounted in a
// folder of the program's folder and reached through a link beside the program (the
// server writes through a link only into its own folder or the installed settings
// folder), as an installed server reaches its settings; the file system is
// filled, the file made read-only, or the file system remounted read-only before the
// save; the log stays on a normal disk so it can be read.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/enumerations.h"
#include "dbus_server_fixture.h"
#include "support/full_file_system_for_tests.h"
#include "support/log_lines_for_tests.h"

namespace quorlex::e2e {
namespace {

namespace fs = std::filesystem;
using client::clsMahaInterface;

// How the settings file's disk is made to refuse the save, and mended.
struct UnwritableCase {
  const char* name;
  void (*refuse)(FullFileSystem& disk, const std::string& file);
  void (*mend)(FullFileSystem& disk, const std::string& file);
};

void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

void ReadOnly(const std::string& file, bool readOnly) {
  // Root writes where permissions forbid it, but the server honours a file that nobody may write.
  fs::permissions(file, readOnly ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
                                 : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                       fs::perms::others_read);
}
void Remount(FullFileSystem& disk, unsigned long flags) {
  ASSERT_EQ(::mount(nullptr, disk.mountPoint.c_str(), nullptr, MS_REMOUNT | flags, nullptr), 0) << disk.mountPoint;
}

const UnwritableCase kCases[] = {
    {"FullFileSystem", [](FullFileSystem& disk, const std::string&) { disk.Fill(); },
     [](FullFileSystem& disk, const std::string&) { fs::remove(disk.mountPoint + "/filler"); }},
    {"ReadOnlyFile", [](FullFileSystem&, const std::string& file) { ReadOnly(file, true); },
     [](FullFileSystem&, const std::string& file) { ReadOnly(file, false); }},
    {"ReadOnlyFileSystem", [](FullFileSystem& disk, const std::string&) { Remount(disk, MS_RDONLY); },
     [](FullFileSystem& disk, const std::string&) { Remount(disk, 0); }},
};

// A lane that has run a coastdown before and keeps a setting of another program.
constexpr const char* kSettings =
    "[LogControl]\nRawSetting=8\n"
    "[CommControl]\nZeroFillVariableNumber=True\n"
    "[CoastdownResults]\n"
    "HiWinDate=2026-01-05 10:00:00\nHiWinRun=True\nHiWinCCDT=12.17\nHiWinACDT=12.50\n"
    "HiWinTopSpeed=30.00\nHiWinBotSpeed=20.00\nHiWinHP=0.00\n"
    "LoWinDate=2026-01-05 10:01:30\nLoWinRun=True\nLoWinCCDT=11.02\nLoWinACDT=11.30\n"
    "LoWinTopSpeed=20.00\nLoWinBotSpeed=10.00\nLoWinHP=0.00\n"
    "[Lane]\nStation=3\n";
constexpr const char* kEarlierHiWinDate = "2026-01-05 10:00:00";
constexpr const char* kEarlierLoWinDate = "2026-01-05 10:01:30";
constexpr float kEarlierHiWinACDT = 12.50f;

// The shortest window the server takes, loaded enough for a short coast, and no low window.
constexpr float kTop = 14, kBottom = 10, kLoadHp = 20;

constexpr const char* kErrorLine = "modCoastdown: PerformCoastdown (999)-ERROR-Code:75";
constexpr const char* kErrorDesc = "-Desc:The coastdown results could not be written to the settings file";

// Section.key to value, and the lines with the coastdown results' values taken out,
// so that two files can be compared for everything else.
struct IniText {
  explicit IniText(const std::string& text) {
    std::istringstream in(text);
    std::string section;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with('[')) section = line;
      const std::size_t eq = line.find('=');
      if (eq != std::string::npos) values[section + line.substr(0, eq)] = line.substr(eq + 1);
      if (section == "[CoastdownResults]" && eq != std::string::npos) line.erase(eq + 1);
      masked.push_back(line);
    }
  }
  std::string Result(const std::string& key) const {
    const auto it = values.find("[CoastdownResults]" + key);
    return it == values.end() ? "(missing)" : it->second;
  }
  std::map<std::string, std::string> values;
  std::vector<std::string> masked;
};

class UnwritableSettingsTest : public DBusServer,
                               public LogLinesForTests,
                               public ::testing::WithParamInterface<UnwritableCase> {
 protected:
  UnwritableSettingsTest() {
    fs::create_directories(logs);
    settings = kSettings;
  }
  const std::string& LogPath() const override { return logPath; }

  // The one log file the server opens as it starts; on a loaded machine it may own its
  // bus name before the file is there.
  void FindLog() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (logPath.empty() && std::chrono::steady_clock::now() < end) {
      for (const fs::directory_entry& entry : fs::directory_iterator(logs)) logPath = entry.path();
      if (logPath.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(logPath.empty()) << "no log in " << logs;
  }
  std::set<std::string> OnDisk() {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(disk.mountPoint)) names.insert(entry.path().filename());
    return names;
  }
  // Runs a coastdown as a host does, polling until it ends; its completion status.
  int Coastdown(clsMahaInterface& maha) {
    EXPECT_EQ(maha.StartTest(gQEDRATICoastDown), gQEDRAErrNoError);
    const bool ended = WaitFor(
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          return maha.CurTest() == gQEDRATINoTest;
        },
        240000);
    EXPECT_TRUE(ended) << "the coastdown did not end";
    return maha.LastTestCompletionStatus();
  }
  // The line that follows the first one that is exactly line, without its indent.
  std::string LineAfter(const std::string& line) {
    const std::vector<std::string> lines = LogLines();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i] == line) return lines[i + 1].substr(lines[i + 1].find_first_not_of(' '));
    }
    return "(no line after " + line + ")";
  }

  std::string logs = folder / "site/LOGS";
  std::string logPath;
  FullFileSystem disk{"size=64k", folder / "site/bin/settings-disk"};
  std::string file = disk.mountPoint + "/Quorlex.INI";
};

TEST_P(UnwritableSettingsTest, ASaveTheFileCannotTakeEndsTheRunAbortedLeavesTheFileWholeAndTheNextRunSaves) {
  const UnwritableCase& c = GetParam();
  if (!disk.Mounted()) GTEST_SKIP() << "needs the right to mount a tmpfs (root, or CAP_SYS_ADMIN)";
  fs::create_symlink(file, ini);
  StartSimulator();
  StartServer();
  FindLog();
  clsMahaInterface maha(NewClient());
  ConnectCom1(maha);
  ASSERT_EQ(maha.SetCoastdownTestParameters(kTop, kBottom, kLoadHp, 20, 10, -55), gQEDRAErrNoError);
  const std::string before = TestFolder::Read(file);
  ASSERT_NE(before.find(kSettings), std::string::npos) << before;

  c.refuse(disk, file);
  EXPECT_EQ(Coastdown(maha), gQEDRALTCSIAborted) << c.name;
  EXPECT_EQ(TestFolder::Read(file), before) << c.name;
  std::set<std::string> onDisk = OnDisk();
  onDisk.erase("filler");
  EXPECT_EQ(onDisk, std::set<std::string>{"Quorlex.INI"}) << "no temporary file left behind";
  EXPECT_TRUE(Logged(kErrorLine)) << c.name;
  EXPECT_EQ(LineAfter(kErrorLine), kErrorDesc);
  // The server goes on: for this host, the controller, and a new host.
  EXPECT_TRUE(server->Running());
  EXPECT_TRUE(maha.Connected());
  EXPECT_EQ(maha.GetSystemParameter(gQEDRASPITWDEquivalentWeight), gQEDRAErrNoError);
  EXPECT_TRUE(maha.CDTestTopWindowRun()) << "the measured window stays readable until the next load";
  EXPECT_GT(maha.CDTestTopWindowActualTime(), 0.0f);
  clsMahaInterface other(NewClient());
  EXPECT_EQ(other.LastTestCompletionStatus(), gQEDRALTCSIAborted);
  // The results on file are still the earlier run's.
  EXPECT_EQ(maha.GetLastCoastdownTestResults(), gQEDRAErrNoError);
  EXPECT_EQ(maha.CDTestTopWindowActualTime(), kEarlierHiWinACDT);
  EXPECT_EQ(maha.CDTestTopWindowActualTopSpeed(), 30.0f);

  c.mend(disk, file);
  EXPECT_EQ(Coastdown(maha), gQEDRALTCSICompleted) << c.name;
  EXPECT_EQ(CountLogged(kErrorLine), 1) << "the second save went in";
  const IniText now(TestFolder::Read(file));
  EXPECT_EQ(now.masked, IniText(before).masked) << "every other line as it was, in its place";
  EXPECT_TRUE(fs::is_symlink(ini));
  EXPECT_NE(now.Result("HiWinDate"), kEarlierHiWinDate);
  EXPECT_NE(now.Result("LoWinDate"), kEarlierLoWinDate);
  EXPECT_EQ(now.Result("HiWinRun"), "True");
  EXPECT_EQ(now.Result("HiWinTopSpeed"), "14.00");
  EXPECT_EQ(now.Result("HiWinBotSpeed"), "10.00");
  EXPECT_EQ(now.Result("HiWinHP"), "0.00");
  EXPECT_EQ(now.Result("LoWinRun"), "False");
  for (const char* key : {"LoWinCCDT", "LoWinACDT", "LoWinTopSpeed", "LoWinBotSpeed", "LoWinHP"}) {
    EXPECT_EQ(now.Result(key), "0.00") << key;
  }
  // The saved times are the ones the run measured, to the hundredth.
  const float calc = maha.CDTestTopWindowCalcTime(), actual = maha.CDTestTopWindowActualTime();
  EXPECT_GT(actual, 0.0f);
  EXPECT_NEAR(std::stod(now.Result("HiWinCCDT")), calc, 0.0051);
  EXPECT_NEAR(std::stod(now.Result("HiWinACDT")), actual, 0.0051);
  EXPECT_EQ(maha.GetLastCoastdownTestResults(), gQEDRAErrNoError);
  EXPECT_NEAR(maha.CDTestTopWindowActualTime(), actual, 0.0051);
  EXPECT_TRUE(server->Running());
}

INSTANTIATE_TEST_SUITE_P(Disks, UnwritableSettingsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UnwritableCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorlex::e2e
