// quorlexctl calibrate at a terminal (a pseudo-terminal), driven by the operator's
// keys, with the operator's hands on quorlex-sim's console.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/enumerations.h"
#include "dbus_server_fixture.h"
#include "maha_proxy.h"
#include "pty_process.h"
#include "wizard_operator.h"

namespace quorlex::e2e {
namespace {

using client::clsMahaInterface;

constexpr int kCalibrationMs = 180000;
constexpr int kEndMs = 20000;

bool Canonical(const termios& t) { return (t.c_lflag & ICANON) != 0 && (t.c_lflag & ECHO) != 0; }

// The one child of a process (the job a shell runs), 0 while there is none.
pid_t ChildOf(pid_t parent) {
  const std::string self = std::to_string(parent);
  std::ifstream children("/proc/" + self + "/task/" + self + "/children");
  pid_t child = 0;
  children >> child;
  return child;
}

// A process's state letter ('T' stopped), 0 once it has gone.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream text;
  text << stat.rdbuf();
  // The state follows the program's name, which may hold anything, in parentheses.
  const std::string line = text.str();
  const std::size_t end = line.rfind(')');
  return end == std::string::npos || end + 2 >= line.size() ? 0 : line[end + 2];
}

bool Shows(PtyProcess& terminal, const std::string& part, std::size_t from = 0) {
  return terminal.Output().find(part, from) != std::string::npos;
}

class CalibrateCommand : public DBusServer {
 protected:
  void SetUp() override {
    StartSimulator();
    StartServer();
    watcher = std::make_unique<clsMahaInterface>(NewClient());
  }
  std::unique_ptr<PtyProcess> Calibrate(const std::string& what, const std::vector<std::string>& extraArgs,
                                        const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env{"TERM=xterm-256color"};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return std::make_unique<PtyProcess>(QUORLEX_CTL_PATH, CalibrateArgs(what, extraArgs), env);
  }
  std::vector<std::string> CalibrateArgs(const std::string& what, const std::vector<std::string>& extraArgs) {
    std::vector<std::string> args{"--bus", bus.Address(), "calibrate", what};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return args;
  }

  // Holds an instance of its own, so that the server outlives each quorlexctl, and
  // watches the wizard.
  std::unique_ptr<clsMahaInterface> watcher;
};

TEST_F(CalibrateCommand, EnterKeysAtTheTerminalCompleteTheLoadCellCalibration) {
  std::unique_ptr<PtyProcess> ctl = Calibrate("loadcell", {}, {});
  PtyProcess& terminal = *ctl;
  WizardOperator op(watcher->Bus(), *sim, [&] { terminal.Type("\r"); });
  op.reads = true;
  bool rawWhileOpen = true;
  op.beforePress = [&](const QVariantMap&) { rawWhileOpen = rawWhileOpen && !Canonical(terminal.Settings()); };
  ASSERT_TRUE(op.FollowToTheEnd(kCalibrationMs)) << terminal.Output() << TestFolder::Read(folder / "server.err");
  EXPECT_EQ(ctl->WaitExit(kEndMs), 0) << terminal.Output();

  EXPECT_EQ(op.state.value("CompletionStatus").toInt(), gQEDRALTCSICompleted);
  // A key takes longer through the terminal than a call on the bus: a reading that
  // leaves its band and comes back meanwhile shows the prompt again, and the operator
  // presses again; so the presses are not counted here, the screens are, each in its
  // order.
  EXPECT_EQ(op.screens, kLoadCellScreens);
  EXPECT_TRUE(rawWhileOpen) << "keys were read a line at a time";
  EXPECT_TRUE(Canonical(terminal.Settings())) << "the terminal's settings did not come back";
  const std::string shown = terminal.Output();
  for (const char* part : {"Maha Dynamometer Load Cell Calibration", "Compensate calibration device",
                           "Place 3 calibration", "[Enter] Continue", "Reading:", "Nominal: ",
                           "\x1b[48;2;0;255;0m", "The load cell calibration completed.",
                           // The screens where the server works count their time.
                           "Working on this screen: 00:00", "Working on this screen: 00:01"}) {
    EXPECT_NE(shown.find(part), std::string::npos) << part;
  }
}

// Each way the operator at the terminal ends a calibration early.
TEST_F(CalibrateCommand, AbortCtrlCOrAKilledQuorlexctlEndTheCalibrationAborted) {
  enum class Ending { AbortKey, CtrlC, Killed };
  struct Case {
    const char* what;
    Ending ending;
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* shows;
  };
  const std::vector<Case> cases = {
      {"a key", Ending::AbortKey, {}, {"NO_COLOR=1"}, "The weight scale calibration aborted."},
      {"Ctrl-C", Ending::CtrlC, {"--json"}, {},
       R"({"calibration":"scales","completionStatus":2,"interrupted":true,"result":"aborted"})"},
      {"killed", Ending::Killed, {}, {}, "Maha Dynamometer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<PtyProcess> ctl = Calibrate("scales", c.args, c.env);
    PtyProcess& terminal = *ctl;
    WizardOperator op(watcher->Bus(), *sim, [] {});
    op.pressing = false;
    op.reads = true;
    ASSERT_TRUE(op.FollowUntil([&] { return op.state.value("ContinueVisible").toBool() &&
                                            op.state.value("Open").toBool(); },
                               kEndMs))
        << terminal.Output();
    // The wizard is on the screen before the key that ends it.
    ASSERT_TRUE(WaitFor([&] { return terminal.Output().find("[Enter] Continue") != std::string::npos; }, kEndMs))
        << terminal.Output();
    terminal.Type("h");
    EXPECT_TRUE(WaitFor([&] { return terminal.Output().find("Help: Refer to your Operator's Manual") !=
                                     std::string::npos; },
                        kEndMs));
    switch (c.ending) {
      case Ending::AbortKey: terminal.Type("a"); break;
      case Ending::CtrlC: terminal.Type("\x03"); break;
      case Ending::Killed: kill(ctl->Pid(), SIGKILL); break;
    }
    ASSERT_TRUE(op.FollowToTheEnd(kEndMs)) << terminal.Output();
    EXPECT_EQ(op.state.value("CompletionStatus").toInt(), gQEDRALTCSIAborted);
    EXPECT_EQ(ctl->WaitExit(kEndMs), c.ending == Ending::Killed ? -SIGKILL : 1) << terminal.Output();
    EXPECT_NE(terminal.Output().find(c.shows), std::string::npos) << terminal.Output();
    const bool coloured = terminal.Output().find("\x1b[48;2;") != std::string::npos;
    EXPECT_EQ(coloured, c.env.empty()) << "colours only without NO_COLOR";
    if (c.ending != Ending::Killed) {
      EXPECT_TRUE(Canonical(terminal.Settings())) << "settings not restored";
    }
    EXPECT_EQ(watcher->CurTest(), 0) << "the server goes on answering";
  }
}

// A person at a shell with job control presses Ctrl-Z while the wizard shows, looks at
// the shell, and takes the wizard up again with fg.
TEST_F(CalibrateCommand, CtrlZStopsWithTheTerminalsSettingsBackAndTheWizardGoesOnAfterTheContinue) {
  std::vector<std::string> args = CalibrateArgs("scales", {});
  args.insert(args.begin(), QUORLEX_CTL_PATH);
  PtyProcess terminal(QUORLEX_FOREGROUND_JOB_PATH, args, {"TERM=xterm-256color", "NO_COLOR=1"});
  ASSERT_TRUE(WaitFor([&] { return Shows(terminal, "[Enter] Continue"); }, kEndMs)) << terminal.Output();
  const pid_t job = ChildOf(terminal.Pid());
  ASSERT_GT(job, 0);
  ASSERT_FALSE(Canonical(terminal.Settings())) << "the wizard does not take single keys";

  terminal.Type("\x1a");
  ASSERT_TRUE(WaitFor([&] { return ProcessState(job) == 'T'; }, kEndMs)) << "Ctrl-Z did not stop quorlexctl";
  EXPECT_TRUE(Canonical(terminal.Settings())) << "stopped with the terminal in single-key mode";

  const std::size_t beforeContinue = terminal.Output().size();
  // As the shell's fg does.
  kill(-job, SIGCONT);
  EXPECT_TRUE(WaitFor([&] { return ProcessState(job) != 'T' && !Canonical(terminal.Settings()); }, kEndMs))
      << "the terminal did not come back to single keys";
  EXPECT_TRUE(WaitFor([&] { return Shows(terminal, "Maha Dynamometer", beforeContinue); }, kEndMs))
      << "the wizard was not drawn again: " << terminal.Output().substr(beforeContinue);
  // Single keys act at once again: no Enter after them.
  terminal.Type("h");
  EXPECT_TRUE(WaitFor([&] { return Shows(terminal, "Help: Refer to your Operator's Manual", beforeContinue); },
                      kEndMs))
      << terminal.Output().substr(beforeContinue);
  terminal.Type("a");
  EXPECT_EQ(terminal.WaitExit(kEndMs), 1) << terminal.Output();
  EXPECT_TRUE(Shows(terminal, "The weight scale calibration aborted.", beforeContinue)) << terminal.Output();
  EXPECT_TRUE(Canonical(terminal.Settings()));
  EXPECT_EQ(watcher->CurTest(), 0) << "the server goes on answering";
}

// The server killed, or the bus taken away, while the wizard shows and no key is
// pressed: quorlexctl ends by itself, each output saying why.
struct GoneCase {
  const char* name;
  bool bus;
  std::vector<std::string> args;
  const char* shows;
  const char* why;
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class CalibrateServerGone : public CalibrateCommand, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(CalibrateServerGone, QuorlexctlEndsAtOnceWithTheTerminalRestored) {
  const GoneCase& c = GetParam();
  std::unique_ptr<PtyProcess> ctl = Calibrate("loadcell", c.args, {});
  PtyProcess& terminal = *ctl;
  ASSERT_TRUE(WaitFor([&] { return Shows(terminal, "[Enter] Continue"); }, kEndMs)) << terminal.Output();
  ASSERT_FALSE(Canonical(terminal.Settings()));
  kill(c.bus ? bus.Pid() : server->Pid(), SIGKILL);
  EXPECT_EQ(ctl->WaitExit(kEndMs), 1) << terminal.Output();
  EXPECT_TRUE(Shows(terminal, c.shows)) << terminal.Output();
  EXPECT_TRUE(Shows(terminal, std::string("quorlexctl: the load cell calibration failed: ") + c.why))
      << terminal.Output();
  EXPECT_TRUE(Canonical(terminal.Settings())) << "settings not restored";
}

INSTANTIATE_TEST_SUITE_P(
    Output, CalibrateServerGone,
    ::testing::Values(
        GoneCase{"Text", false, {}, "The load cell calibration failed.", "the Quorlex server left the bus"},
        GoneCase{"Json", false, {"--json"},
                 R"({"calibration":"loadcell","error":"the Quorlex server left the bus","result":"failed"})",
                 "the Quorlex server left the bus"},
        GoneCase{"BusLost", true, {}, "The load cell calibration failed.", "the connection to the bus was lost"}),
    [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlex::e2e
