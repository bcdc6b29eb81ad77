// Stopping quorlexctl at a terminal (Ctrl-C, SIGTERM), and quorlexctl noticing that the
// readings have stopped under a run.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <string>

#include "quorlexctl_fixture.h"

namespace quorlex::e2e {
namespace {

int Lines(const std::string& path) {
  std::ifstream file(path);
  int lines = 0;
  for (std::string line; std::getline(file, line);) ++lines;
  return lines;
}

struct StopCase {
  const char* name;
  bool record;
  bool sigterm;  // else Ctrl-C typed on the terminal
};

// watch has nothing to bring to rest: it ends at once, however long its own waits.
TEST_F(QuorlexctlTest, WatchEndsWithinASecondOfCtrlCOrSigterm) {
  const StopCase cases[] = {
      {"watch, Ctrl-C", false, false},
      {"watch --record, Ctrl-C", true, false},
      {"watch --record, SIGTERM", true, true},
  };
  for (const StopCase& c : cases) {
    const std::string csv = folder / "watch.csv";
    std::vector<std::string> command{"watch"};
    if (c.record) command.insert(command.end(), {"--record", csv});
    auto ctl = StartOnTerminal(command);
    ASSERT_NE(WaitShown(*ctl, "Since last update (s)", 20000), std::string::npos) << c.name << "\n" << ctl->Output();
    // A few redraws, so that the recording's own wait is under way.
    ASSERT_NE(WaitShown(*ctl, "Since last update (s)", 5000, ctl->Output().rfind("Since last update") + 1),
              std::string::npos);
    if (c.sigterm) {
      kill(ctl->Pid(), SIGTERM);
    } else {
      ctl->Type("\x03");
    }
    EXPECT_EQ(ctl->WaitExit(3000), 0) << c.name << "\n" << ctl->Output();
    EXPECT_NE(ctl->Output().find("Disconnected"), std::string::npos) << c.name << "\n" << ctl->Output();
    if (c.record) {
      EXPECT_GT(Lines(csv), 1) << c.name;
    }
  }
}

TEST_F(QuorlexctlTest, ASecondCtrlCDuringTheStopSaysWhatItWaitsFor) {
  auto ctl = StartOnTerminal({"test", "warmup", "--seconds", "60"});
  // Well up to speed, so that braking takes a while.
  ASSERT_TRUE(WaitFor([&] { return SimSpeedMph() > 30; }, 60000)) << ctl->Output();
  ctl->Type("\x03");
  const std::size_t stopping = WaitShown(*ctl, "warm-up | stopping", 10000);
  ASSERT_NE(stopping, std::string::npos) << ctl->Output();
  ctl->Type("\x03");
  EXPECT_NE(WaitShown(*ctl, "quorlexctl: still stopping safely, waiting for ", 10000, stopping), std::string::npos)
      << ctl->Output();
  EXPECT_EQ(ctl->WaitExit(60000), 1) << ctl->Output();
  const std::string screen = ctl->Output();
  EXPECT_NE(screen.find("warm-up stopped by the operator; the rolls are at rest"), std::string::npos) << screen;
  // Once stopped, the bar no longer counts the warm-up's time.
  EXPECT_EQ(screen.find("of 01:00", stopping), std::string::npos) << screen;
  EXPECT_LT(SimSpeedMph(), 0.1);
}

// How the readings are lost under a running warm-up.
struct LostCase {
  const char* name;
  bool serverKilled;  // else the simulator (the controller) is
  const char* said;
};

class ReadingsLost : public QuorlexctlTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(ReadingsLost, ARunWhoseReadingsStopSaysSoAndExits1) {
  const LostCase& c = GetParam();
  auto ctl = Start({"test", "warmup", "--seconds", "60"});
  ASSERT_TRUE(ctl->ReadUntil("drive motor on", 30000).has_value()) << TestFolder::Read(err);
  if (c.serverKilled) {
    server->Kill(SIGKILL);
  } else {
    sim->Kill(SIGKILL);
  }
  const Ended e = Finish(*ctl, 20000);
  EXPECT_EQ(e.exit, 1) << e.out << e.err;
  EXPECT_NE(e.err.find(c.said), std::string::npos) << e.err;
  EXPECT_NE(e.err.find("; the drive motor may still be running"), std::string::npos) << e.err;
  EXPECT_NE(e.out.find("  Result                 failed: "), std::string::npos) << e.out;
  EXPECT_EQ(e.err.find("DisConnect failed"), std::string::npos) << e.err;
}

INSTANTIATE_TEST_SUITE_P(
    Quorlexctl, ReadingsLost,
    ::testing::Values(LostCase{"SimulatorKilled", false,
                               "quorlexctl: the readings stopped "},
                      LostCase{"ServerKilled", true,
                               "quorlexctl: the Quorlex server left the bus during the test; the drive motor may "
                               "still be running\n"}),
    [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlex::e2e
