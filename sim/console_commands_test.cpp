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

TEST_F(ConsoleCommandsTest, TheCabinetMotorSwitchDrivesTheRollsAndLetsThemCoast) {
  EXPECT_EQ(Run("motor on"), "ok\n");
  controller.AdvanceTo(20'000'000);
  const double driven = controller.TrueSpeedMph();
  EXPECT_GT(driven, 30);
  EXPECT_EQ(Run("motor off"), "ok\n");
  controller.AdvanceTo(25'000'000);
  EXPECT_LT(controller.TrueSpeedMph(), driven);
}

TEST_F(ConsoleCommandsTest, BadLinesSayWhatWasNotUnderstood) {
  for (const char* bad : {"fly", "device", "fault bit 9 on", "fault lose rate 2", "set 7 1", "speed -3",
                          "tray middle place", "latency x"}) {
    EXPECT_EQ(Run(bad).rfind("error:", 0), 0u) << bad;
  }
  EXPECT_EQ(Run(""), "");
}

TEST_F(ConsoleCommandsTest, QuitAndHelp) {
  bool quit = false;
  EXPECT_EQ(commands.Execute("quit", quit), "bye\n");
  EXPECT_TRUE(quit);
  EXPECT_NE(Run("help").find("fault KIND next N"), std::string::npos);
  EXPECT_NE(Run("status").find("lifts down"), std::string::npos);
}

}  // namespace
}  // namespace quorlex::sim
