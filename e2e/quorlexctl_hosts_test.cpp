// Two quorlexctl at once: the second uses the first's connection, leaves it open, and
// starts nothing while the first's test runs. The lifts, moved from quorlexctl.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorlexctl_fixture.h"

namespace quorlex::e2e {
namespace {

struct SecondHost {
  std::vector<std::string> command;
  int exit;
  const char* said;  // on standard output or standard error
};

TEST_F(QuorlexctlTest, ASecondQuorlexctlLeavesTheFirstsTestAlone) {
  auto first = Start({"test", "warmup", "--seconds", "20"});
  ASSERT_TRUE(first->ReadUntil("drive motor on", 30000).has_value());
  // The first's standard error goes elsewhere from here.
  err = folder / "second.err";
  const SecondHost cases[] = {
      {{"info"}, 0, "Using the connection another host made (it stays open when quorlexctl ends)\n"},
      {{"test", "warmup"}, 1,
       "quorlexctl: another host's work is running: the warm-up (CurTest 1); quorlexctl starts no test while it runs."},
      {{"calibrate", "loadcell"}, 1,
       "quorlexctl: another host's work is running: the warm-up (CurTest 1); quorlexctl starts no calibration while "
       "it runs."},
  };
  for (const SecondHost& c : cases) {
    const Ended e = Run(c.command);
    EXPECT_EQ(e.exit, c.exit) << c.command.front() << "\n" << e.out << e.err;
    EXPECT_NE((e.out + e.err).find(c.said), std::string::npos) << e.out << e.err;
    EXPECT_EQ(e.out.find("Disconnected"), std::string::npos) << e.out;
  }
  // The first's warm-up ran on to its end, on a connection that stayed up.
  const Ended firstEnd = Finish(*first, 60000);
  EXPECT_EQ(firstEnd.exit, 0) << firstEnd.out;
  EXPECT_NE(firstEnd.out.find("  Result                 completed\n"), std::string::npos) << firstEnd.out;
  EXPECT_NE(firstEnd.out.find("Disconnected"), std::string::npos) << firstEnd.out;
}

TEST_F(QuorlexctlTest, TheLiftsGoUpOnlyAfterAYesAndDownAtOnce) {
  struct Answered {
    const char* keys;
    int exit;
    const char* said;
  };
  const Answered answers[] = {
      {"n\r", 1, "quorlexctl: the lifts were not moved"},
      {"y\r", 0, "The lifts are up"},
  };
  for (const Answered& a : answers) {
    auto ctl = StartOnTerminal({"lifts", "up"});
    ASSERT_NE(WaitShown(*ctl, "Raise the lifts? The rolls must be at rest and nobody beside the lifts. [y/N] ", 20000),
              std::string::npos)
        << ctl->Output();
    ctl->Type(a.keys);
    EXPECT_EQ(ctl->WaitExit(20000), a.exit) << ctl->Output();
    EXPECT_NE(ctl->Output().find(a.said), std::string::npos) << ctl->Output();
  }
  const Ended liftsUp = Run({"call", "LiftStatus"});
  EXPECT_EQ(liftsUp.out, "True\n") << liftsUp.err;
  const Ended down = Run({"lifts", "down"});
  EXPECT_EQ(down.exit, 0) << down.out << down.err;
  EXPECT_NE(down.out.find("The lifts are down\n"), std::string::npos) << down.out;
  // No terminal to ask on: only --yes raises.
  const Ended unasked = Run({"lifts", "up"});
  EXPECT_EQ(unasked.exit, 1);
  EXPECT_NE(unasked.err.find("give --yes to raise without asking"), std::string::npos) << unasked.err;
}

}  // namespace
}  // namespace quorlex::e2e
