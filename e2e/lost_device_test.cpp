#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dbus_server_fixture.h"
#include "core/enumerations.h"

namespace quorlex::e2e {
namespace {

namespace fs = std::filesystem;
using client::clsMahaInterface;

// How the controller goes away from under a connected server.
struct LostDevice {
  const char* name;
  int signal;       // SIGKILL leaves the link path behind, SIGTERM removes it like a pulled adapter
  bool duringTest;  // lost while a regulated test runs, else while only the cycle polls
};

class LostDeviceTest : public DBusServer, public ::testing::WithParamInterface<LostDevice> {
 protected:
  LostDeviceTest() {
    fs::create_directories(folder / "site/LOGS");
    settings = "[LogControl]\nRawSetting=2\n";  // the line and transaction errors
  }
  std::size_t LogLines() {
    std::size_t lines = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "site/LOGS")) {
      const std::string text = TestFolder::Read(entry.path());
      lines += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    return lines;
  }
};

TEST_P(LostDeviceTest, TheServerStaysUpCountsTheFailuresAndConnectsAgainOnceTheControllerIsBack) {
  const LostDevice& c = GetParam();
  StartSimulator();
  StartServer();
  clsMahaInterface maha(NewClient());
  ConnectCom1(maha);
  HoldRollsAt(20);
  ASSERT_TRUE(WaitFor([&] { return maha.PrimarySpeedMPH() > 19.0f; }, 10000));
  if (c.duringTest) {
    EXPECT_TRUE(WaitFor([&] { return maha.CurTest() == gQEDRATINoTest; }, 10000)) << "the stopped test did not end";
    ASSERT_EQ(maha.StartTest(gQEDRATIASM), gQEDRAErrNoError);
  }
  sim->Kill(c.signal);
  ASSERT_TRUE(sim->WaitExit(5000).has_value());
  EXPECT_EQ(fs::is_symlink(link), c.signal == SIGKILL);
  EXPECT_TRUE(maha.Connected());
  if (c.duringTest) {
    // The stop's own commands cannot reach the controller: the host is told (202), and
    // the test ends Aborted with its shutdown owed to a line that takes its frames.
    EXPECT_EQ(maha.StopTest(), gQEDRAErrCommError);
  }
  // A poll that was awaiting its reply when the controller went fails as well, and is
  // counted when it ends; the first member waits for that end, so that the counts
  // below are the members' own.
  EXPECT_EQ(maha.GetSystemParameter(gQEDRASPITWDEquivalentWeight), gQEDRAErrCommError);
  // Each member that talks to the lost controller fails and is counted.
  for (int k = 1; k <= 3; ++k) {
    const int errors = maha.AutoUpdateErrorCount();
    EXPECT_EQ(maha.GetSystemParameter(gQEDRASPITWDEquivalentWeight), gQEDRAErrCommError);
    EXPECT_EQ(maha.AutoUpdateErrorCount(), errors + 1);
  }
  // The cycle polls on into the lost line: the readings age, and the log does not
  // grow with every poll.
  const std::size_t logged = LogLines();
  const float age = maha.TimeSinceLastUpdate();
  EXPECT_GT(age, 0.0f);
  ASSERT_TRUE(WaitFor([&] { return maha.TimeSinceLastUpdate() > age + 2.0f; }, 10000)) << maha.TimeSinceLastUpdate();
  EXPECT_LE(LogLines(), logged + 3);

  // A Connect that finds no device to open fails and leaves the connection as it was;
  // the members still say the line fails. (A link left behind may name a pseudo-terminal
  // that another program has since been given, so only the removed link is tried.)
  if (!fs::is_symlink(link)) {
    EXPECT_FALSE(maha.Connect());
    EXPECT_TRUE(maha.Connected());
    EXPECT_EQ(maha.GetSystemParameter(gQEDRASPITWDEquivalentWeight), gQEDRAErrCommError);
  }

  // The controller comes back on the same link path: Connect works on the same server.
  StartSimulator();
  ASSERT_TRUE(maha.Connect());
  EXPECT_EQ(HostCode(), 4711);
  HoldRollsAt(30);
  EXPECT_TRUE(WaitFor([&] { return maha.PrimarySpeedMPH() > 29.0f; }, 10000)) << maha.PrimarySpeedMPH();
  EXPECT_EQ(maha.GetSystemParameter(gQEDRASPITWDEquivalentWeight), gQEDRAErrNoError);
  if (c.duringTest) {
    EXPECT_TRUE(WaitFor([&] { return maha.CurTest() == gQEDRATINoTest; }, 10000)) << "the stopped test did not end";
    sim->WriteLine("drive 20");
    EXPECT_EQ(maha.StartTest(gQEDRATIASM), gQEDRAErrNoError);
    EXPECT_TRUE(WaitFor([&] { return StatusField("regulator ").starts_with("asm"); }, 10000));
    EXPECT_EQ(maha.StopTest(), gQEDRAErrNoError);
    sim->WriteLine("drive off");
  }
  maha.DisConnect();
  EXPECT_EQ(HostCode(), 0);
  EXPECT_TRUE(server->Running());
}

INSTANTIATE_TEST_SUITE_P(Cases, LostDeviceTest,
                         ::testing::Values(LostDevice{"KilledMidPoll", SIGKILL, false},
                                           LostDevice{"KilledMidTest", SIGKILL, true},
                                           LostDevice{"AdapterPulledMidPoll", SIGTERM, false},
                                           LostDevice{"AdapterPulledMidTest", SIGTERM, true}),
                         [](const ::testing::TestParamInfo<LostDevice>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlex::e2e
