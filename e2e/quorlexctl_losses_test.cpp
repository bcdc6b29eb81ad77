// quorlexctl's parasitic-loss test, coastdown check and save-losses against the server
// and the simulator.

#include <gtest/gtest.h>

#include <QJsonArray>

#include <cmath>
#include <csignal>
#include <fstream>
#include <sstream>

#include "client/coast_figures.h"
#include "client/dyno_test_run.h"
#include "client/reading_sample.h"
#include "quorlexctl_fixture.h"

namespace quorlex::e2e {
namespace {

class QuorlexctlLossesTest : public QuorlexctlTest {
 protected:
  // The JSON object a run left beside its recording.
  static QJsonObject ResultsFile(const std::string& csv) {
    return Json(TestFolder::Read(client::ResultsPath(csv)));
  }
  // Rows of a recording after its header, which must be the recording's.
  static std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
    std::ifstream file(csv);
    std::string header;
    std::getline(file, header);
    EXPECT_EQ(header, client::CsvRecording::Header());
    std::vector<std::vector<std::string>> rows;
    for (std::string row; std::getline(file, row);) {
      std::vector<std::string> fields;
      std::stringstream ss(row);
      for (std::string f; std::getline(ss, f, ',');) fields.push_back(f);
      rows.push_back(fields);
    }
    return rows;
  }
  static int RowsOfTest(const std::vector<std::vector<std::string>>& rows, const std::string& index) {
    int n = 0;
    for (const auto& r : rows) n += r.size() == 15 && r[13] == index;
    return n;
  }
};

// The simulated machine's true losses in hp at 50 mph (A, B, C): higher than the
// simulator's default machine, so that its coast from 32 mph stays short.
constexpr double kTrueA = 6.0, kTrueB = 4.5, kTrueC = 4.5;
double TrueLossHp(double mph) {
  const double x = mph / 50;
  return kTrueA * x + kTrueB * x * x + kTrueC * x * x * x;
}

TEST_F(QuorlexctlLossesTest, AParasiticLossTestFindsTheMachinesLossesAndSaveLossesWritesThemIntoTheController) {
  sim->WriteLine("losses 6 4.5 4.5");
  const double factoryA = SimVariable(51);
  const std::string csv = folder / "parasitics.csv";
  const Ended e = Run({"test", "parasitics", "--json", "--record", csv, "save-losses", "--yes"}, 300000);
  ASSERT_EQ(e.exit, 0) << e.out << e.err;
  const QJsonObject j = Json(e.out);
  EXPECT_EQ(j["test"].toString(), "parasitics");
  EXPECT_EQ(j["result"].toString(), "completed");
  EXPECT_EQ(j["completionStatus"].toInt(), 3);
  EXPECT_LT(j["finalSpeedMph"].toDouble(), 0.1);
  // The file beside the recording holds the same object.
  EXPECT_EQ(ResultsFile(csv), j);

  const QJsonObject losses = j["losses"].toObject();
  const double hp15 = losses["hp15"].toDouble();
  const double hp25 = losses["hp25"].toDouble();
  EXPECT_NEAR(hp15, TrueLossHp(15), 0.05 * TrueLossHp(15));
  EXPECT_NEAR(hp25, TrueLossHp(25), 0.05 * TrueLossHp(25));
  const QJsonArray curve = losses["curve"].toArray();
  ASSERT_EQ(curve.size(), 31);  // 0 to 30 mph
  for (int v = 0; v <= 30; ++v) EXPECT_EQ(curve[v].toObject()["speedMph"].toDouble(), v);
  EXPECT_DOUBLE_EQ(curve[15].toObject()["lossHp"].toDouble(), hp15);
  EXPECT_DOUBLE_EQ(curve[25].toObject()["lossHp"].toDouble(), hp25);
  // quorlexctl's own timing of each window agrees with the curve the server fitted.
  const QJsonArray windows = losses["windows"].toArray();
  ASSERT_EQ(windows.size(), 5);
  const double mids[] = {28, 23, 18, 13, 8};
  for (int i = 0; i < 5; ++i) {
    const QJsonObject w = windows[i].toObject();
    EXPECT_EQ(w["speedMph"].toDouble(), mids[i]);
    const double onCurve = curve[static_cast<int>(mids[i])].toObject()["lossHp"].toDouble();
    EXPECT_NEAR(w["lossHp"].toDouble(), onCurve, 0.1 * onCurve) << "window at " << mids[i] << " mph";
  }

  const auto rows = CsvRows(csv);
  EXPECT_EQ(static_cast<int>(rows.size()), j["rows"].toInt());
  EXPECT_GT(RowsOfTest(rows, "2"), 50);
  EXPECT_NE(e.err.find("parasitics | coasting, window 1 of 5 (30-26 mph) |"), std::string::npos) << e.err;
  EXPECT_NE(e.err.find("% 5 of 5 windows timed; to rest"), std::string::npos) << e.err;
  // The drive up shows its own way, to the hold speed.
  EXPECT_NE(e.err.find("% to 32 mph"), std::string::npos) << e.err;
  EXPECT_NE(e.err.find("Parasitic losses found by the test\n"), std::string::npos) << e.err;
  EXPECT_NE(e.err.find("The losses are written into the controller's flash\n"), std::string::npos) << e.err;

  // The controller now holds them: its losses at 15 and 25 mph in hundredths of a kW.
  EXPECT_NEAR(SimVariable(98), hp15 * 74.57, 1.0);
  EXPECT_NEAR(SimVariable(99), hp25 * 74.57, 1.0);
  EXPECT_NE(SimVariable(51), factoryA);
}

TEST_F(QuorlexctlLossesTest, CtrlCDuringAParasiticLossTestStopsItWaitsForRestAndExits1) {
  auto ctl = Start({"test", "parasitics"});
  ASSERT_TRUE(ctl->ReadUntil("parasitics | driving the rolls up to 32 mph", 30000).has_value());
  ctl->Kill(SIGINT);
  const Ended e = Finish(*ctl, 120000);
  EXPECT_EQ(e.exit, 1) << e.out << e.err;
  EXPECT_NE(e.out.find("  Result                 aborted: stopped by the operator\n"), std::string::npos) << e.out;
  EXPECT_NE(e.out.find("  Completion status      2 (aborted)\n"), std::string::npos) << e.out;
  EXPECT_NE(e.out.find("  Losses                 none found: the server keeps the ones it had\n"), std::string::npos)
      << e.out;
  EXPECT_NE(e.err.find("parasitics stopped by the operator; the rolls are at rest"), std::string::npos) << e.err;
  // Stopped on the way up, before any coast: the braking after the stop is no coast
  // through the windows.
  EXPECT_EQ(e.err.find("windows"), std::string::npos) << e.err;
  EXPECT_LT(SimSpeedMph(), 0.1);
}

TEST_F(QuorlexctlLossesTest, ACoastdownCheckTimesItsWindowsAgainstTheCalculatedCoasts) {
  const Ended weight = Run({"call", "TWDEquivalentWeight"});
  ASSERT_EQ(weight.exit, 0) << weight.err;
  const double weightLb = std::stod(weight.out);
  const std::string csv = folder / "coastdown.csv";
  const Ended e =
      Run({"test", "coastdown", "--high", "30", "20", "8", "--low", "20", "10", "12", "--json", "--record", csv}, 240000);
  ASSERT_EQ(e.exit, 0) << e.out << e.err;
  const QJsonObject j = Json(e.out);
  EXPECT_EQ(j["test"].toString(), "coastdown");
  EXPECT_EQ(j["result"].toString(), "completed");
  EXPECT_EQ(ResultsFile(csv), j);
  const QJsonArray windows = j["windows"].toArray();
  ASSERT_EQ(windows.size(), 2);
  struct Expected {
    const char* name;
    double top, bottom, hp;
  };
  const Expected expected[] = {{"high", 30, 20, 8}, {"low", 20, 10, 12}};
  for (int i = 0; i < 2; ++i) {
    const QJsonObject w = windows[i].toObject();
    const Expected& x = expected[i];
    EXPECT_EQ(w["name"].toString(), x.name);
    EXPECT_EQ(w["topMph"].toDouble(), x.top);
    EXPECT_EQ(w["bottomMph"].toDouble(), x.bottom);
    EXPECT_EQ(w["hp"].toDouble(), x.hp);
    // The time the rolls' inertia needs through the window at the target load.
    EXPECT_NEAR(w["calculatedSeconds"].toDouble(), client::CoastHp(x.top, x.bottom, x.hp, weightLb), 0.01) << x.name;
    const double actual = w["actualSeconds"].toDouble();
    const double delta = w["deltaSeconds"].toDouble();
    EXPECT_GT(actual, 0) << x.name;
    EXPECT_NEAR(delta, actual - w["calculatedSeconds"].toDouble(), 1e-6) << x.name;
    EXPECT_NEAR(w["percent"].toDouble(), std::fabs(delta) * 100 / w["calculatedSeconds"].toDouble(), 1e-6) << x.name;
    // The controller's factory losses are close to the simulated machine's.
    EXPECT_LT(w["percent"].toDouble(), 5) << x.name;
    EXPECT_TRUE(w["pass"].toBool()) << x.name;
  }
  EXPECT_EQ(j["tolerancePercent"].toDouble(), 7.0);
  EXPECT_TRUE(j["pass"].toBool());
  EXPECT_GT(RowsOfTest(CsvRows(csv), "3"), 20);
  EXPECT_NE(e.err.find("coastdown | high window: loaded coast 30-20 mph at 8.0 hp |"), std::string::npos) << e.err;
  EXPECT_NE(e.err.find("coastdown | low window: loaded coast 20-10 mph at 12.0 hp |"), std::string::npos) << e.err;

  // The high window alone.
  const Ended high = Run({"test", "coastdown", "--high", "25", "15", "10", "--no-low"}, 240000);
  ASSERT_EQ(high.exit, 0) << high.out << high.err;
  EXPECT_NE(high.out.find("  high    25.0-15.0  mph   10.0 hp"), std::string::npos) << high.out;
  EXPECT_NE(high.out.find(" %   PASS\n"), std::string::npos) << high.out;
  EXPECT_NE(high.out.find("  Coastdown check        PASS (tolerance 7.0 % of the calculated time)\n"), std::string::npos)
      << high.out;
  EXPECT_EQ(high.out.find("  low "), std::string::npos) << high.out;
}

struct RefusedCase {
  std::vector<std::string> command;
  int exit;
  const char* says;
};

TEST_F(QuorlexctlLossesTest, ARefusedStartOrValueSaysWhyAndExits1AndABadLineExits2) {
  const auto check = [&](const RefusedCase& c) {
    const Ended e = Run(c.command);
    EXPECT_EQ(e.exit, c.exit) << e.out << e.err;
    EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
  };
  // The drive motor runs, switched on at the cabinet: no test may start.
  sim->WriteLine("motor on");
  check({{"test", "parasitics"}, 1, "StartTest(2) was refused: "});
  check({{"test", "coastdown", "--no-low"}, 1, "StartTest(3) was refused: "});
  sim->WriteLine("motor off");
  const RefusedCase cases[] = {
      // The server takes high windows up to 60 mph only.
      {{"test", "coastdown", "--high", "70", "20", "8"}, 1, "SetCoastdownTestParameters refused the value(s): "},
      {{"test", "coastdown", "--high", "20", "30", "8"}, 2, "--high: TOP must be greater than BOTTOM"},
      {{"test", "coastdown", "--low", "20", "0", "8"}, 2, "--low: BOTTOM must be greater than 0 mph"},
      {{"test", "coastdown", "--low", "20", "10", "-1"}, 2, "--low: HP must be greater than 0"},
      {{"test", "coastdown", "--low", "20", "10", "5", "--no-low"}, 2, "--low excludes --no-low"},
  };
  for (const RefusedCase& c : cases) check(c);
}

TEST_F(QuorlexctlLossesTest, SaveLossesAsksOnATerminalAndWithoutOneRefuses) {
  // The values the connection read from the controller: its factory losses.
  const Ended noTerminal = Run({"save-losses"});
  EXPECT_EQ(noTerminal.exit, 1) << noTerminal.out << noTerminal.err;
  EXPECT_NE(noTerminal.out.find("Parasitic losses the server holds (read from the controller at connection)\n"),
            std::string::npos)
      << noTerminal.out;
  EXPECT_NE(noTerminal.out.find("  Loss at 15 mph         0.73 hp\n"), std::string::npos) << noTerminal.out;
  EXPECT_NE(noTerminal.err.find("there is no terminal to ask on: give --yes"), std::string::npos) << noTerminal.err;
  EXPECT_EQ(noTerminal.out.find("written into"), std::string::npos) << noTerminal.out;

  // On a terminal the person answers.
  struct Answer {
    const char* typed;
    int exit;
    const char* says;
  };
  const Answer answers[] = {{"n", 1, "quorlexctl: nothing written"},
                            {"y", 0, "The losses are written into the controller's flash"}};
  for (const Answer& a : answers) {
    const std::string line = std::string(QUORLEX_CTL_PATH) + " --bus '" + bus.Address() + "' --port 1 save-losses";
    PipedProcess ctl("/usr/bin/script", {"-qfec", line, "/dev/null"});
    ASSERT_TRUE(ctl.ReadUntil("Loss at 25 mph", 30000).has_value()) << a.typed;
    // The terminal echoes the answer, before or after the question.
    ctl.WriteLine(a.typed);
    const Ended e = Finish(ctl, 30000);
    EXPECT_EQ(e.exit, a.exit) << a.typed << "\n" << e.out;
    EXPECT_NE(e.out.find("Write these losses into the controller's flash? [y/N] "), std::string::npos) << e.out;
    EXPECT_NE(e.out.find(a.says), std::string::npos) << e.out;
  }
}

}  // namespace
}  // namespace quorlex::e2e
