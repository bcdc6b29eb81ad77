/*
 * Runs the server as a child process and checks what a start leaves behind: the settings file, the
 * log, the exit code and the entries in the folders around the program. A test that needs
 * particular settings or a LOGS entry puts them in place before the child starts. The server
 * writes while the test reads, so tests that compare file contents first poll the settings file
 * through StartedUp.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "child_process.h"
#include "server_fixture.h"
#include "support/test_folder.h"

namespace quorlex::e2e {
namespace {

namespace fs = std::filesystem;

class ServerStart : public ServerFixture {
 protected:
  // Sorted because a directory iterator gives no fixed order. The sort is by byte, so capitals
  // come first: "Quorlex.INI" stands before "quorlex-server" in the expected lists. A missing
  // folder throws, which fails the test.
  static std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Start-up has finished once the last setting it reads, the low coastdown window's
  // power, is in the file.
  bool StartedUp() { return TestFolder::Read(ini).find("LoWinHP=") != std::string::npos; }
};

TEST_F(ServerStart, CreatesTheSettingsFileBesideItselfAndNoLog) {
  ChildProcess server(exe, {}, Env());
  ASSERT_TRUE(WaitFor([&] { return StartedUp(); }, 10000));
  const std::string text = TestFolder::Read(ini);
  // Only the two ends of the text are pinned; whatever lies between the first HiWinDate= and
  // LoWinRun= goes unchecked.
  EXPECT_TRUE(text.starts_with(
      "[LogControl]\nRawSetting=0\n[CommControl]\nZeroFillVariableNumber=True\n[CoastdownResults]\nHiWinDate="))
      << text;
  EXPECT_TRUE(text.ends_with("LoWinRun=False\nLoWinCCDT=0\nLoWinACDT=0\nLoWinTopSpeed=0\nLoWinBotSpeed=0\nLoWinHP=0\n"))
      << text;
  EXPECT_TRUE(server.Running());
  EXPECT_EQ(Files(folder / "site/bin"), (std::vector<std::string>{"Quorlex.INI", "quorlex-server"}));
  // With RawSetting=0 no log folder may appear beside bin either.
  EXPECT_EQ(Files(folder / "site"), (std::vector<std::string>{"bin"}));
}

TEST_F(ServerStart, RegistrationSwitchesEndItWithoutTouchingTheProgramFolderOrTheBus) {
  // The bus address leads to a socket that only the test listens on.
  const std::string trap = folder / "trap";
  // Non-blocking, so that the accept at the end returns at once with an error when nobody has
  // connected, instead of hanging the test.
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, because strcpy also writes the terminating zero into sun_path.
  ASSERT_LT(trap.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, trap.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  // BaseEnv rather than Env, which would add the address of the fixture's own bus.
  std::vector<std::string> env = BaseEnv();
  env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + trap);
  for (const char* sw : {"/RegServer", "-unregserver", "/REGSERVER", "-UnReg"}) {
    ChildProcess run(exe, {sw}, env);
    EXPECT_EQ(run.WaitExit(10000), 0) << sw;
  }
  EXPECT_EQ(Files(folder / "site/bin"), (std::vector<std::string>{"quorlex-server"}));
  // One check after all four runs is enough: a connection made by any of them would still wait in
  // the listener's queue.
  EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "a registration run connected to the bus";
  close(listener);
}

TEST_F(ServerStart, SecondInstanceEndsAtOnceAndTheFirstGoesOn) {
  ChildProcess first(exe, {}, Env());
  ASSERT_TRUE(WaitFor([&] { return StartedUp(); }, 10000));
  // Taken only after start-up, when the first server has done its writing; any later change would
  // come from the second start.
  std::string before = TestFolder::Read(ini);
  fs::file_time_type stamp = fs::last_write_time(ini);

  ChildProcess second(exe, {}, Env());
  EXPECT_EQ(second.WaitExit(10000), 0);
  EXPECT_TRUE(first.Running());
  EXPECT_EQ(TestFolder::Read(ini), before);
  // The time is compared as well as the text, since rewriting the same contents would leave the
  // text equal.
  EXPECT_EQ(fs::last_write_time(ini), stamp);
}

TEST_F(ServerStart, LogsTheStartUpBlockIntoTheLogsFolderBesideTheProgramFolder) {
  fs::create_directories(folder / "site/LOGS");
  // 9 is 8 + 1, and the flags line expected below has two flags on, the first and the fourth.
  TestFolder::Write(ini, "[LogControl]\nRawSetting=9\n");
  ChildProcess server(exe, {}, Env());
  ASSERT_TRUE(WaitFor([&] { return StartedUp(); }, 10000));
  std::vector<std::string> logs = Files(folder / "site/LOGS");
  ASSERT_EQ(logs.size(), 1u);
  std::string path = folder / ("site/LOGS/" + logs[0]);
  // 17 characters are 5 for "MAHA_", 4 for ".LOG" and 8 between them that are not checked.
  EXPECT_TRUE(logs[0].starts_with("MAHA_") && logs[0].ends_with(".LOG") && logs[0].size() == 17) << logs[0];
  std::string text;
  // The settings file can be complete before the log is, so the log is polled for its closing
  // line. The text kept is that of the last poll.
  ASSERT_TRUE(WaitFor([&] {
    text = TestFolder::Read(path);
    return text.find("Exiting ...") != std::string::npos;
  }, 10000));
  const std::vector<std::string> lines = {"-Quorlex: Main - Ver:1.05.02 - Logging Control[9, 0x0009]\n",
                           "-Quorlex-Log-ClsCal:T ComErr:F MisCmd:F DynTst:T RawCom:F GetVar:F\n",
                           std::string("-Quorlex-Me:'") + exe + "'\n", std::string("-Quorlex-Log:'") + path + "'\n",
                           "-Quorlex-ZeroFillVarNum:True\n", "-Quorlex: Main - Ver:1.05.02 - Exiting ...\n"};
  // Each line is looked up by itself, so neither their order nor other lines between them matter.
  for (const std::string& line : lines) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
}

TEST_F(ServerStart, UnwritableLogFolderGoesToStandardErrorAndTheServerRunsWithoutLog) {
  // A file named LOGS where the folder should be: the log cannot be created.
  TestFolder::Write(folder / "site/LOGS", "not a folder");
  TestFolder::Write(ini, "[LogControl]\nRawSetting=1\n");
  std::string errors = folder / "stderr.txt";
  ChildProcess server(exe, {}, Env(), errors);
  ASSERT_TRUE(WaitFor([&] { return StartedUp(); }, 10000));
  ASSERT_TRUE(WaitFor([&] { return TestFolder::Read(errors).find("Error Opening") != std::string::npos; }, 10000));
  // The path is compared only as far as "MAHA_", as the rest of the log's name is not known
  // beforehand.
  EXPECT_NE(TestFolder::Read(errors).find("Error Opening '" + (folder / "site/LOGS/MAHA_")), std::string::npos);
  EXPECT_TRUE(server.Running());
  EXPECT_EQ(TestFolder::Read(folder / "site/LOGS"), "not a folder");
}

TEST_F(ServerStart, GarbageInTheSettingsFileIsSurvived) {
  // Both keys are present but hold unusable values, 5000 digits and 300 letters, with control
  // bytes, an unclosed section and a nameless key between them.
  std::string garbage = "[LogControl]\nRawSetting=" + std::string(5000, '9') + "\n\x01\x02\xff[[[\n=\n" +
                        "[CommControl]\nZeroFillVariableNumber=" + std::string(300, 'x') + "\n";
  TestFolder::Write(ini, garbage);
  ChildProcess server(exe, {}, Env());
  ASSERT_TRUE(WaitFor([&] { return server.Running() && fs::exists(ini); }, 10000));
  // An empty result means the server was still running when the wait ran out.
  EXPECT_FALSE(server.WaitExit(1000).has_value()) << "the server ended on a bad settings file";
  ASSERT_TRUE(WaitFor([&] { return StartedUp(); }, 10000));
  EXPECT_TRUE(TestFolder::Read(ini).starts_with(garbage))
      << "the stored values were there; only the coastdown results are added";
}

}  // namespace
}  // namespace quorlex::e2e
