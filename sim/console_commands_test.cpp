#include "sim/console_commands.h"

#include <gtest/gtest.h>

#include "sim/sim_test_support.h"

namespace quorlex::sim {
namespace {

class ConsoleCommandsTest : public ::testing::Test {
 protected:
  std::string Run(const std::string& line) {
    bool quit = false;
    return commands.Execute(line, quit);
  }
  Controller controller;
  testing::CapturedLine line;
  DeviceLink link{controller, line};
  ConsoleCommands commands{controller, link};
};

TEST_F(ConsoleCommandsTest, CommandsActOnTheMachine) {
  EXPECT_EQ(Run("device fit"), "ok\n");
  EXPECT_EQ(Run("weights hang"), "ok\n");
  EXPECT_EQ(Run("tray left place"), "ok\n");
  EXPECT_EQ(Run("trayweights left load"), "ok\n");
  EXPECT_EQ(Run("restraints in"), "ok\n");
  EXPECT_EQ(Run("fault bit 8 on"), "ok\n");
  EXPECT_EQ(Run("fault nostart on"), "ok\n");
  EXPECT_EQ(Run("fault checksum next 2"), "ok\n");
  EXPECT_EQ(Run("fault lose rate 0.25"), "ok\n");
  EXPECT_EQ(Run("latency 12"), "ok\n");
  EXPECT_EQ(Run("noise force 0"), "ok\n");
  EXPECT_EQ(Run("set 88 20000"), "ok\n");
  EXPECT_EQ(Run("losses 1 2 3"), "ok\n");
  EXPECT_EQ(Run("brakes on"), "ok\n");
  controller.AdvanceTo(3'000'000);

  EXPECT_GT(controller.Operator().LoadCellForceN(), 2000);
  EXPECT_GT(controller.Operator().LeftScaleLb(), 440);
  EXPECT_TRUE(controller.StatusBits()[11]);
  EXPECT_TRUE(controller.StatusBits()[8]);
  EXPECT_TRUE(controller.Faults().motor_will_not_start);
  EXPECT_EQ(controller.Faults().damage_checksum.next, 2);
  EXPECT_EQ(controller.Faults().lose_reply.rate, 0.25);
  EXPECT_EQ(link.LatencyMicros(), 12'000);
  EXPECT_EQ(controller.Noise().force_lbf, 0);
  EXPECT_EQ(controller.Variables()[88], 20000);
  EXPECT_EQ(controller.TrueLosses().b_hp, 2);
  EXPECT_EQ(Run("get 88"), "CAL_WEIGHT = 20000\n");
  EXPECT_TRUE(controller.Car().BrakesHeld());
  EXPECT_NE(Run("status").find("brakes held"), std::string::npos);

  EXPECT_EQ(Run("fault checksum off"), "ok\n");
  EXPECT_EQ(controller.Faults().damage_checksum.next, 0);
}

// The person at the console sees when the operator's hands are free again.
TEST_F(ConsoleCommandsTest, StatusSaysWhileTheOperatorIsStillHandlingAWeight) {
  EXPECT_NE(Run("status").find("hands free"), std::string::npos);
  EXPECT_EQ(Run("device fit"), "ok\n");
  EXPECT_EQ(Run("weights hang"), "ok\n");
  controller.AdvanceTo(500'000);
  EXPECT_NE(Run("status").find("device fitted, weights hung, left tray off, right tray off, axle 0/0 lb, still handling"),
            std::string::npos);
  controller.AdvanceTo(3'000'000);
  EXPECT_NE(Run("status").find("device fitted, weights hung, left tray off, right tray off, axle 0/0 lb, hands free"),
            std::string::npos);
}

TEST_F(ConsoleCommandsTest, TheCabinetMotorSwitchDrivesTheRollsAndLetsThemCoast) {
  EXPECT_EQ(Run("motor on"), "ok\n");
  controller.AdvanceTo(20'000'000);
  const double driven = controller.TrueSpeedMph();
  EXPECT_GT(driven, 30);
  EXPECT_EQ(Run("motor off"), "ok\n");
  controller.AdvanceTo(25'000'000);
  EXPECT_LT(controller.TrueSpeedMph(), driven);
}

// The clumsy operator: a weight left behind when the weights come off the load cell
// or a tray, and a bump that loads the equipment only while it lasts.
TEST_F(ConsoleCommandsTest, AClumsyOperatorLeavesAWeightBehindAndBumpsTheEquipment) {
  const OperatorModel::Equipment kit;
  OperatorModel& op = controller.Operator();
  for (const char* line : {"device fit", "weights hang", "tray left place", "trayweights left load"}) {
    ASSERT_EQ(Run(line), "ok\n") << line;
  }
  controller.AdvanceTo(3'000'000);
  EXPECT_EQ(Run("clumsy leave-weight on"), "ok\n");
  EXPECT_NE(Run("status").find("leaves a weight behind"), std::string::npos);
  EXPECT_EQ(Run("weights remove"), "ok\n");
  EXPECT_EQ(Run("trayweights left unload"), "ok\n");
  controller.AdvanceTo(6'000'000);
  EXPECT_NEAR(op.LoadCellForceN(), kit.device_force_n + kit.weights_force_n / 3, 1e-6);
  EXPECT_NEAR(op.LeftScaleLb(), kit.tray_lb + kit.tray_weights_lb / 5, 1e-6);
  EXPECT_NE(Run("status").find("weights one left hanging"), std::string::npos);

  // Told again once the habit is gone, the last weights come off.
  EXPECT_EQ(Run("clumsy leave-weight off"), "ok\n");
  EXPECT_EQ(Run("weights remove"), "ok\n");
  EXPECT_EQ(Run("trayweights left unload"), "ok\n");
  controller.AdvanceTo(9'000'000);
  EXPECT_NEAR(op.LoadCellForceN(), kit.device_force_n, 1e-6);
  EXPECT_NEAR(op.LeftScaleLb(), kit.tray_lb, 1e-6);

  EXPECT_EQ(Run("clumsy bump 2"), "ok\n");
  EXPECT_NE(Run("status").find("leaning on the equipment"), std::string::npos);
  controller.AdvanceTo(10'000'000);
  EXPECT_NEAR(op.LoadCellForceN(), kit.device_force_n + kit.bump_force_n, 1e-6);
  EXPECT_NEAR(op.LeftScaleLb(), kit.tray_lb + kit.bump_lb, 1e-6);
  EXPECT_EQ(op.RightScaleLb(), 0.0) << "no tray on the right scale to lean on";
  controller.AdvanceTo(11'500'000);
  EXPECT_NEAR(op.LoadCellForceN(), kit.device_force_n, 1e-6) << "the bump is over";
  EXPECT_NEAR(op.LeftScaleLb(), kit.tray_lb, 1e-6);
}

// Targeted rules by command character or code and by variable, the silent controller,
// and what the status shows of them.
TEST_F(ConsoleCommandsTest, TargetedFaultsAndASilentController) {
  using Kind = TargetedFault::Kind;
  struct Case {
    const char* line;
    Kind kind;
    int next;
    char command;
    int variable;
    const char* shown;
  };
  const Case cases[] = {
      {"fault nak next 3 cmd K", Kind::Nak, 3, 'K', -1, "fault nak next 3 cmd K"},
      {"fault lose next 1 cmd 75", Kind::Lose, 1, 'K', -1, "fault lose next 1 cmd K"},
      {"fault checksum next 2 cmd 0", Kind::Checksum, 2, '0', -1, "fault checksum next 2 cmd 0"},
      {"fault lose next 3 var 227", Kind::Lose, 3, 0, 227, "fault lose next 3 var 227"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    controller.Faults().targeted.clear();
    ASSERT_EQ(Run(c.line), "ok\n");
    ASSERT_EQ(controller.Faults().targeted.size(), 1u);
    const TargetedFault& f = controller.Faults().targeted[0];
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.next, c.next);
    EXPECT_EQ(f.command, c.command);
    EXPECT_EQ(f.variable, c.variable);
    EXPECT_NE(Run("status").find(c.shown), std::string::npos);
  }
  EXPECT_EQ(Run("fault lose off"), "ok\n");
  EXPECT_TRUE(controller.Faults().targeted.empty()) << "off ends the targeted rules of that kind too";

  EXPECT_EQ(Run("fault silent on"), "ok\n");
  EXPECT_TRUE(controller.Faults().silent);
  EXPECT_NE(Run("status").find("controller silent"), std::string::npos);
  EXPECT_EQ(Run("fault silent off"), "ok\n");
  EXPECT_FALSE(controller.Faults().silent);
  EXPECT_EQ(Run("status").find("controller silent"), std::string::npos);
}

TEST_F(ConsoleCommandsTest, BadLinesSayWhatWasNotUnderstood) {
  for (const char* bad : {"fault nak next 0 cmd K", "fault nak next 2 cmd KK", "fault nak next 2 cmd 300",
                          "fault nak next 2 var 999", "fault noise next 2 cmd K", "fault nak next 2 code K",
                          "fault silent maybe", "fly", "device", "fault bit 9 on", "fault lose rate 2", "set 7 1", "speed -3",
                          "tray middle place", "latency x", "clumsy", "clumsy bump 0", "clumsy bump x",
                          "clumsy leave-weight maybe", "clumsy trip"}) {
    EXPECT_EQ(Run(bad).rfind("error:", 0), 0u) << bad;
  }
  EXPECT_EQ(Run(""), "");
}

TEST_F(ConsoleCommandsTest, QuitAndHelp) {
  bool quit = false;
  EXPECT_EQ(commands.Execute("quit", quit), "bye\n");
  EXPECT_TRUE(quit);
  EXPECT_NE(Run("help").find("fault KIND next N"), std::string::npos);
  EXPECT_NE(Run("help").find("fault nak|lose|checksum next N cmd K"), std::string::npos);
  EXPECT_NE(Run("help").find("fault nak|lose|checksum next N var V"), std::string::npos);
  EXPECT_NE(Run("help").find("fault silent on|off"), std::string::npos);
  EXPECT_NE(Run("help").find("clumsy leave-weight on|off"), std::string::npos);
  EXPECT_NE(Run("help").find("clumsy bump SECONDS"), std::string::npos);
  EXPECT_NE(Run("status").find("lifts down"), std::string::npos);
}

}  // namespace
}  // namespace quorlex::sim
