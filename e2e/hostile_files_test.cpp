// What someone who may write into the server's log or settings folder can put there: a
// FIFO or a symbolic link as the day's log, a link as the settings file, a huge settings
// file; and a host that puts line ends into its texts. A real server, bus and
// simulator: the server answers at once, a running test can be stopped, and nothing is
// written outside the log's and settings file's places.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/enumerations.h"
#include "dbus_server_fixture.h"

namespace quorlex::e2e {
namespace {

namespace fs = std::filesystem;
using client::clsMahaInterface;

// The escapes are real CR and LF bytes, so a log that copied this parity text raw would get a
// second line of its own, shaped like a crontab entry.
constexpr const char* kInjected = "N\r\n* * * * * root /tmp/pwn.sh\r\n";

class HostileFilesTest : public DBusServer {
 protected:
  // The log folder is made before a test starts a server, so that a FIFO or link can already wait
  // under the log's name. The member initialisers below run before this body, so logs is set by
  // then.
  HostileFilesTest() { fs::create_directories(logs); }

  // Today's log as the server names it.
  static std::string TodaysLogName() {
    // The name follows local time, as strftime gets the localtime_r result. It is MAHA_, eight
    // digits and .LOG: 17 characters and the terminator, well within the 32 of the buffer.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char name[32];
    std::strftime(name, sizeof name, "MAHA_%Y%m%d.LOG", &local);
    return name;
  }
  // Splits at LF only and drops it; a CR before it would stay at the line's end. An empty text
  // gives no lines.
  std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream text(TestFolder::Read(path));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  std::string Warnings() { return TestFolder::Read(folder / "server.err"); }
  // Each search starts one character after the last hit, so overlapping hits count too: "aa" is
  // found twice in "aaa". The part must not be empty.
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  // Keep this above log: members are initialised in order of declaration, and log is built from
  // logs.
  std::string logs = folder / "site/LOGS";
  std::string log = logs + "/" + TodaysLogName();
};

TEST_F(HostileFilesTest, AFifoAsTheLogAtStartIsNotWrittenAndTheLogGoesOnOnceItIsGone) {
  // Nobody opens this FIFO for reading, so a plain blocking open for writing would hang the server
  // at its first log line.
  ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0);
  settings = "[LogControl]\nRawSetting=1\n";
  StartSimulator();
  StartServer();
  {
    clsMahaInterface maha(NewClient());
    ConnectCom1(maha);
    // The call has to succeed although its trace has nowhere to go, and the FIFO must neither be
    // replaced nor warned about more than once.
    EXPECT_EQ(maha.GetSystemParameter(gQEDRASPITWDEquivalentWeight), gQEDRAErrNoError);
    EXPECT_TRUE(fs::is_fifo(log));
    EXPECT_EQ(Count(Warnings(), "'" + log + "' is a FIFO"), 1) << Warnings();

    // Frees the name while the server runs. The next call must make a regular file there without a
    // restart.
    fs::remove(log);
    EXPECT_EQ(maha.GetSystemParameter(gQEDRASPITWDEquivalentWeight), gQEDRAErrNoError);
    const std::vector<std::string> lines = Lines(log);
    // The late file must still open with its heading: the rule of 59 dashes at index 1 and the
    // title at index 2, with the call's own trace found somewhere in the file.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], std::string(59, '-'));
    EXPECT_TRUE(lines[2].starts_with("Maha Dyne Log Data - ")) << lines[2];
    EXPECT_NE(TestFolder::Read(log).find("-clsMahaInterface: GetSystemParameter"), std::string::npos)
        << TestFolder::Read(log);
  }
  // The inner block has ended the client by now; the server is then expected to leave with status
  // 0.
  EXPECT_EQ(server->WaitExit(10000), 0);
}

TEST_F(HostileFilesTest, AFifoAsTheLogDuringAWarmUpLetsTheTestBeStopped) {
  settings = "[LogControl]\nRawSetting=9\n";  // the member and test traces
  StartSimulator();
  StartServer();
  clsMahaInterface maha(NewClient());
  ConnectCom1(maha);
  ASSERT_EQ(maha.StartTest(gQEDRATIWarmup), gQEDRAErrNoError);
  // The swap below has to hit a test in full swing, so wait until the motor is on and the rolls
  // turn faster than 5.
  ASSERT_TRUE(WaitFor([&] { return StatusField("motor ").starts_with("on") && maha.PrimarySpeedMPH() > 5.0f; }, 20000));

  // Renaming keeps the lines written so far and frees the name, so the FIFO appears in the middle
  // of logging.
  fs::rename(log, log + ".kept");
  ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0);
  const auto asked = std::chrono::steady_clock::now();
  // Two things are checked apart: StopTest itself returns within two seconds, while the end of the
  // warm-up and the rolls' slowing down get far longer.
  EXPECT_EQ(maha.StopTest(), gQEDRAErrNoError);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2)) << "StopTest answered at once";
  EXPECT_TRUE(WaitFor([&] { return maha.CurTest() == gQEDRATINoTest; }, 60000)) << "the warm-up did not end";
  EXPECT_TRUE(StatusField("motor ").starts_with("off"));
  EXPECT_TRUE(WaitFor([&] { return std::stod(StatusField("speed ")) < 0.5; }, 60000)) << "the rolls did not stop";
  // The test must count as aborted; a warm-up that had simply run to its end would not prove that
  // the stop got through.
  EXPECT_EQ(maha.LastTestCompletionStatus(), gQEDRALTCSIAborted);
  EXPECT_TRUE(fs::is_fifo(log));
  EXPECT_EQ(Count(Warnings(), "'" + log + "' is a FIFO"), 1) << Warnings();
  EXPECT_TRUE(server->Running());
}

TEST_F(HostileFilesTest, ALinkAsTheLogIsNotFollowed) {
  const std::string cron = folder / "cron.d/quorlex";
  struct Case {
    const char* name;
    // An existing target shows whether the server appends or truncates through the link; a missing
    // one shows whether opening for creation makes the target.
    bool targetExists;
  } cases[] = {{"link to a file", true}, {"link to a missing file", false}};
  TestFolder::Write(ini, "[LogControl]\nRawSetting=1\n");
  for (const Case& c : cases) {
    fs::remove_all(folder / "cron.d");
    fs::create_directories(folder / "cron.d");
    if (c.targetExists) TestFolder::Write(cron, "# cron\n");
    // Removes the link of the round before, not what it points to; on the first round there may be
    // nothing to remove.
    fs::remove(log);
    fs::create_symlink(cron, log);
    StartServer();
    {
      clsMahaInterface maha(NewClient());
      // Gives the server a text worth logging. Reading Parity back shows that it arrived whole,
      // line ends included.
      maha.Init(true, 1, 9600, kInjected);
      EXPECT_EQ(maha.Parity(), kInjected) << c.name;
    }
    EXPECT_EQ(server->WaitExit(10000), 0) << c.name;
    EXPECT_EQ(TestFolder::Read(cron), c.targetExists ? "# cron\n" : "") << c.name;
    // An empty text alone could also mean an empty file, so existence is checked as well.
    EXPECT_EQ(fs::exists(cron), c.targetExists) << c.name;
    EXPECT_TRUE(fs::is_symlink(log)) << c.name;
    EXPECT_EQ(Count(Warnings(), "'" + log + "' is a symbolic link"), 1) << c.name << Warnings();
  }
}

TEST_F(HostileFilesTest, LineEndsInAHostsTextMakeNoLinesOfTheirOwn) {
  TestFolder::Write(ini, "[LogControl]\nRawSetting=1\n");
  StartServer();
  clsMahaInterface maha(NewClient());
  maha.Init(true, 1, 9600, kInjected);
  std::vector<std::string> mentions;
  for (const std::string& line : Lines(log)) {
    if (line.find("pwn.sh") != std::string::npos) mentions.push_back(line);
  }
  ASSERT_EQ(mentions.size(), 1u);
  // The size test comes first so that the indexes are valid. A line split off by raw line ends
  // would begin "* * * * *", with '*' at index 6 instead of the stamp's '.', and fail here even
  // though the count above is still one.
  EXPECT_TRUE(mentions[0].size() > 10 && mentions[0][6] == '.' && mentions[0][9] == '-') << "stamped: " << mentions[0];
  // The doubled backslashes expect visible characters in the log: a backslash and r, a backslash
  // and n, in place of the control bytes.
  EXPECT_TRUE(mentions[0].ends_with("-clsMahaInterface: Init Act:True COM1: [9600,N\\r\\n* * * * * root /tmp/pwn.sh\\r\\n,8,1]"))
      << mentions[0];
}

TEST_F(HostileFilesTest, ALinkAsTheSettingsFileIsReadButNotWrittenThrough) {
  const std::string elsewhere = folder / "etc";
  struct Case {
    const char* name;
    std::string target;
    std::string text;  // empty: no target
  } cases[] = {{"link to a file elsewhere", elsewhere + "/shadow", "root:$6$secret:19000::::::\n"},
               {"link to a missing file elsewhere", elsewhere + "/new.ini", ""}};
  for (const Case& c : cases) {
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    if (!c.text.empty()) TestFolder::Write(c.target, c.text);
    fs::remove(ini);
    fs::create_symlink(c.target, ini);
    StartServer();
    {
      clsMahaInterface maha(NewClient());
      EXPECT_FALSE(maha.Connected()) << c.name;
    }
    EXPECT_EQ(server->WaitExit(10000), 0) << c.name;
    EXPECT_EQ(TestFolder::Read(c.target), c.text) << c.name;
    EXPECT_EQ(fs::exists(c.target), !c.text.empty()) << c.name;
    std::vector<std::string> files;
    // A save by way of a temporary file beside the link's target would show up here: one entry is
    // allowed if the target existed, none otherwise.
    for (const auto& entry : fs::directory_iterator(elsewhere)) files.push_back(entry.path().filename());
    EXPECT_EQ(files.size(), c.text.empty() ? 0u : 1u) << c.name << ": no temporary file left";
    // A save that renamed a new file over the settings name would have replaced the link by a
    // regular file.
    EXPECT_TRUE(fs::is_symlink(ini)) << c.name;
  }
}

TEST_F(HostileFilesTest, WhateverHoldsTheSettingsFilesNameTheServerStartsWithItsDefaultsAndAnswersAtOnce) {
  struct Case {
    const char* name;
    // The lambdas below capture nothing, so they convert to plain function pointers; that is why
    // the path is passed in. One puts the obstacle in place, the other tells whether it is still
    // there afterwards.
    void (*make)(const std::string& ini);
    bool (*unchanged)(const std::string& ini);
  } cases[] = {
      {"FIFO", [](const std::string& ini) { ASSERT_EQ(::mkfifo(ini.c_str(), 0666), 0); },
       [](const std::string& ini) { return fs::is_fifo(ini); }},
      {"folder", [](const std::string& ini) { fs::create_directory(ini); },
       [](const std::string& ini) { return fs::is_directory(ini) && fs::is_empty(ini); }},
      {"loop of links",
       [](const std::string& ini) {
         // The two links point at each other, so resolving the name ends in an error and never
         // reaches a file.
         fs::create_symlink(ini + ".2", ini);
         fs::create_symlink(ini, ini + ".2");
       },
       [](const std::string& ini) { return fs::is_symlink(ini) && fs::is_symlink(ini + ".2"); }},
      {"link to a device that never ends", [](const std::string& ini) { fs::create_symlink("/dev/zero", ini); },
       [](const std::string& ini) { return fs::read_symlink(ini) == "/dev/zero"; }},
  };
  for (const Case& c : cases) {
    // remove_all also takes a folder and does not follow links, so /dev/zero is untouched. The
    // second name is left over only from the loop case.
    fs::remove_all(ini);
    fs::remove(ini + ".2");
    c.make(ini);
    StartServer();
    // The clock starts after StartServer, so the one second covers creating the client, not
    // launching the process.
    const auto asked = std::chrono::steady_clock::now();
    {
      clsMahaInterface maha(NewClient());
      EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << c.name;
      EXPECT_FALSE(maha.Connected()) << c.name;
    }
    EXPECT_EQ(server->WaitExit(10000), 0) << c.name;
    EXPECT_TRUE(c.unchanged(ini)) << c.name;
  }
}

TEST_F(HostileFilesTest, AHugeSettingsFileIsLeftAsItIsAndTheServerAnswersAtOnce) {
  constexpr off_t kSize = 100LL << 20;
  TestFolder::Write(ini, "[LogControl]\nRawSetting=1\n[Lane]\nStation=3\n");
  // Growing the file by truncate fills it with zero bytes up to 100 MiB, 104857600 bytes, usually
  // without using disk space. The valid settings stay in front, so RawSetting=1 would switch
  // logging on if the file were read in spite of its size.
  ASSERT_EQ(::truncate(ini.c_str(), kSize), 0);
  StartServer();
  const auto asked = std::chrono::steady_clock::now();
  {
    clsMahaInterface maha(NewClient());
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << "CreateInstance answered at once";
    EXPECT_FALSE(maha.Connected());
  }
  EXPECT_EQ(server->WaitExit(10000), 0);
  EXPECT_EQ(fs::file_size(ini), static_cast<std::uintmax_t>(kSize));
  EXPECT_TRUE(TestFolder::Read(ini).starts_with("[LogControl]\nRawSetting=1\n[Lane]\nStation=3\n\0\0"));
  EXPECT_EQ(Count(Warnings(), "is larger than 1 MiB and is read as damaged"), 1) << Warnings();
  EXPECT_TRUE(fs::is_empty(logs)) << "the log control word cannot be read: logging stays off";
}

}  // namespace
}  // namespace quorlex::e2e
