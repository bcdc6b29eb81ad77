// quorlexctl's test commands against the server and the simulator on a pseudo-terminal.

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

#include "client/plot/chart_image.h"
#include "client/plot/recording_csv.h"
#include "client/plot/run_charts.h"
#include "client/plot/svg_test_support.h"
#include "client/reading_sample.h"
#include "quorlexctl_fixture.h"

namespace quorlex::e2e {
namespace {

// Runs the built quorlexctl once per command and judges it by exit status, standard output,
// standard error and the files it leaves. The fixture gives each test a fresh bus, simulator and
// server, so a vehicle or motor switched on through sim lasts for that test's later runs but not
// into the next test. Run waits for the end in one step. The tests that interrupt a run use Start,
// wait for a status line, send SIGINT and then collect the rest with Finish. Exit 0 means done, 1
// refused or stopped, 2 a bad command line.
struct RegulatedCase {
  std::vector<std::string> command;
  const char* name;
};

TEST_F(QuorlexctlTest, EachRegulatedTestRunsForItsSecondsAndEndsWithItsResults) {
  // A vehicle holds 25 mph, so each regulator has something to hold against.
  sim->WriteLine("drive 25");
  // Each name must match what quorlexctl prints, because the loop looks for it both in the
  // result's heading and at the start of the status line.
  const RegulatedCase cases[] = {
      {{"test", "constant", "torque", "40", "--seconds", "2"}, "constant torque"},
      {{"test", "constant", "speed", "20", "--ramp", "5", "--seconds", "2"}, "constant speed"},
      {{"test", "constant", "power", "8", "--seconds", "2"}, "constant power"},
      {{"test", "asm", "5015", "--trlhp", "9.5", "--gtrlhp", "1.2", "--seconds", "2"}, "ASM 5015"},
      {{"test", "asm", "2525", "--trlhp", "8", "--gtrlhp", "1", "--seconds", "2"}, "ASM 2525"},
      {{"test", "vehsim", "--weight", "3000", "--trlhp50", "12", "--fractions", "0.3", "0.3", "0.4", "--seconds", "2"},
       "vehicle simulation"},
  };
  for (const RegulatedCase& c : cases) {
    const Ended e = Run(c.command);
    EXPECT_EQ(e.exit, 0) << c.name << "\n" << e.out << e.err;
    EXPECT_NE(e.out.find(std::string("Result of ") + c.name + "\n  Result                 completed"),
              std::string::npos)
        << e.out;
    // Without --json the status line is on standard output, so it is looked for in e.out here and
    // in e.err in the runs that ask for JSON.
    EXPECT_NE(e.out.find(c.name + std::string(" | holding the target |")), std::string::npos) << e.out;
  }
  // The constant tests show what they held and how closely.
  const Ended power = Run({"test", "constant", "power", "8", "--seconds", "2"});
  // Power in hp is force in lb times speed in mph over 375, so 8 hp at 15 mph is 8 * 375 / 15 =
  // 200 lb. The text after "Mean deviation" is left open because the measured figure varies from
  // run to run.
  EXPECT_NE(power.out.find("  Target                 200.0 lb\n                         the force of 8.0 hp at 15 mph, "
                           "held at every speed\n  Mean deviation         "),
            std::string::npos)
      << power.out;
  const Ended speedRun = Run({"test", "constant", "speed", "20", "--seconds", "2", "--json"});
  const QJsonObject target = Json(speedRun.out)["target"].toObject();
  EXPECT_EQ(target["value"].toDouble(), 20);
  EXPECT_EQ(target["unit"].toString(), "mph");
  EXPECT_TRUE(target["meanDeviation"].isDouble()) << speedRun.out;
  // The target was written through the setter and read back by the server.
  const Ended speed = Run({"call", "ConstantTargetTestSpeedTarget"});
  // This is a new quorlexctl process, so the 20 can only come from the server. It outlives the run
  // that set it because the fixture's keeper holds the server between runs.
  EXPECT_EQ(speed.out, "20\n") << speed.err;
}

TEST_F(QuorlexctlTest, AWarmUpRunsToCompletionWithItsRecordingAndJson) {
  const std::string csv = folder / "warmup.csv";
  // The timeout applies to each wait for a line, and with --json nothing reaches standard output
  // until the end. The first wait therefore has to cover connecting, the 10 s warm-up and the
  // braking to rest.
  const Ended e = Run({"test", "warmup", "--seconds", "10", "--record", csv, "--json"}, 120000);
  ASSERT_EQ(e.exit, 0) << e.out << e.err;
  const QJsonObject j = Json(e.out);
  EXPECT_EQ(j["test"].toString(), "warmup");
  EXPECT_EQ(j["result"].toString(), "completed");
  EXPECT_EQ(j["completionStatus"].toInt(), 3);
  // The peak shows that the rolls really turned, and the final speed that the run waited for them
  // to stop before it reported.
  EXPECT_GT(j["peakSpeedMph"].toDouble(), 10);
  EXPECT_LT(j["finalSpeedMph"].toDouble(), 0.1);
  // The status line goes to standard error, so standard output holds the JSON alone.
  EXPECT_NE(e.err.find("warm-up | drive motor on |"), std::string::npos) << e.err;

  std::ifstream file(csv);
  std::string header;
  std::getline(file, header);
  EXPECT_EQ(header, client::CsvRecording::Header());
  int rows = 0;
  int warmupRows = 0;
  // Starts below zero so that a first row stamped 0 s still passes the strictly-greater check.
  double lastTime = -1;
  for (std::string row; std::getline(file, row); ++rows) {
    std::vector<std::string> fields;
    std::stringstream ss(row);
    for (std::string f; std::getline(ss, f, ',');) fields.push_back(f);
    // Stops the test before fields[0] and fields[13] are read from a short row. Splitting with
    // getline drops an empty field after a last comma, so the fifteenth column must also hold
    // something.
    ASSERT_EQ(fields.size(), 15u) << row;
    // Each row is a new update, later than the one before.
    EXPECT_GT(std::stod(fields[0]), lastTime) << row;
    lastTime = std::stod(fields[0]);
    // Column 13 is the number of the test running at that update, 1 for the warm-up. Rows with
    // another number still count in rows, which has to equal the total that quorlexctl reports.
    if (fields[13] == "1") ++warmupRows;
  }
  EXPECT_EQ(rows, j["rows"].toInt());
  EXPECT_GT(warmupRows, 10);
}

TEST_F(QuorlexctlTest, CtrlCDuringAWarmUpStopsItWaitsForRestAndExits1) {
  auto ctl = Start({"test", "warmup", "--seconds", "60"});
  ASSERT_TRUE(ctl->ReadUntil("drive motor on", 30000).has_value());
  // The signal reaches quorlexctl itself and not a shell around it, because Start's shell line
  // uses exec. Waiting for "drive motor on" first makes sure there is a running test to stop.
  ctl->Kill(SIGINT);
  const Ended e = Finish(*ctl, 60000);
  EXPECT_EQ(e.exit, 1) << e.out << e.err;
  EXPECT_NE(e.out.find("  Result                 aborted: stopped by the operator\n"), std::string::npos) << e.out;
  EXPECT_NE(e.out.find("  Completion status      2 (aborted)\n"), std::string::npos) << e.out;
  EXPECT_NE(e.out.find("  Final speed            0.0"), std::string::npos) << e.out;
  EXPECT_NE(e.err.find("warm-up stopped by the operator; the rolls are at rest"), std::string::npos) << e.err;
  // The rolls are still.
  EXPECT_LT(SimSpeedMph(), 0.1);
}

// The word after "Result" and the one in the completion status's brackets.
std::pair<std::string, std::string> ResultWords(const std::string& out) {
  const std::string result = "  Result                 ";
  const std::string status = "  Completion status      ";
  const std::size_t r = out.find(result);
  const std::size_t c = out.find(status);
  // Two empty words would compare equal, so a caller must also check that the first is not empty.
  if (r == std::string::npos || c == std::string::npos) return {};
  // The word ends at a colon or at the line's end, since a plain "completed" has no explanation
  // after it. "aborted: stopped by the operator" gives "aborted", and "2 (aborted)" gives the same
  // word from its brackets.
  const std::size_t rEnd = out.find_first_of(":\n", r + result.size());
  const std::size_t open = out.find('(', c);
  return {out.substr(r + result.size(), rEnd - r - result.size()), out.substr(open + 1, out.find(')', open) - open - 1)};
}

TEST_F(QuorlexctlTest, ARegulatedTestStoppedWhileTheVehicleDrivesSaysWhoTurnsTheRolls) {
  sim->WriteLine("drive 25");
  // No --seconds, so the test holds its target until the signal. The vehicle goes on driving
  // afterwards, so this run must end without waiting for the rolls to come to rest.
  auto ctl = Start({"test", "constant", "speed", "20"});
  ASSERT_TRUE(ctl->ReadUntil("constant speed | holding the target", 30000).has_value());
  ctl->Kill(SIGINT);
  const Ended e = Finish(*ctl, 30000);
  EXPECT_EQ(e.exit, 1) << e.out << e.err;
  EXPECT_NE(e.err.find("constant speed stopped by the operator; the rolls turn at "), std::string::npos) << e.err;
  EXPECT_NE(e.err.find(" mph: the vehicle drives them, the dynamometer's regulator is off\n"), std::string::npos)
      << e.err;
  EXPECT_NE(e.out.find(" mph (the vehicle drives the rolls)\n"), std::string::npos) << e.out;
  // The result is the test's own completion status, with how it ended beside it.
  const auto [result, status] = ResultWords(e.out);
  EXPECT_FALSE(result.empty()) << e.out;
  // Which word it is stays open; what matters is that the result and the completion status agree.
  EXPECT_EQ(result, status) << e.out;
  EXPECT_NE(e.out.find(result + ": stopped by the operator\n"), std::string::npos) << e.out;
}

TEST_F(QuorlexctlTest, ACallsErrorConstantIsPrintedWithItsTextAndAnErrorExits1) {
  const Ended refused = Run({"call", "StartTest", "9"});
  EXPECT_EQ(refused.exit, 1) << refused.out << refused.err;
  // The output has the form "number (text)", so everything before the first space is the number,
  // and the server is asked for that number's text to compare.
  const Ended text = Run({"call", "ErrorConstantToString", refused.out.substr(0, refused.out.find(' '))});
  // An empty answer must end the test here, because the next line takes one off its size to drop
  // the newline.
  ASSERT_FALSE(text.out.empty());
  EXPECT_EQ(refused.out, refused.out.substr(0, refused.out.find(' ')) + " (" + text.out.substr(0, text.out.size() - 1) +
                             ")\n");
  // rfind with position 0 matches only at the very start. A plain find would also take "10 (" for
  // success.
  EXPECT_NE(refused.out.rfind("0 (", 0), 0u) << refused.out;
  // The start before this was refused, so no test is running, and StopTest must still answer with
  // success.
  const Ended stopped = Run({"call", "StopTest"});
  EXPECT_EQ(stopped.exit, 0) << stopped.out << stopped.err;
  EXPECT_EQ(stopped.out.rfind("0 (", 0), 0u) << stopped.out;
  // A count is no error constant.
  const Ended count = Run({"call", "AutoUpdateErrorCount"});
  EXPECT_EQ(count.exit, 0);
  EXPECT_EQ(count.out.find('('), std::string::npos) << count.out;
}

TEST_F(QuorlexctlTest, InfoPrintsRoundedValuesWithUnitsAndJsonWithNumbers) {
  const Ended text = Run({"info"});
  ASSERT_EQ(text.exit, 0) << text.out << text.err;
  for (const char* line : {"Firmware version       3.12\n", "Base inertia           2205 lb\n",
                           "Roll diameter          8.555 in\n", "Last coastdown         none completed\n"}) {
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
  }
  EXPECT_NE(text.out.find("Loss at 15 mph         "), std::string::npos) << text.out;
  // Checks the unit of the 15 mph loss and that the 25 mph line follows directly, without fixing
  // either value.
  EXPECT_NE(text.out.find(" hp\nLoss at 25 mph         "), std::string::npos) << text.out;

  const Ended json = Run({"info", "--json"});
  ASSERT_EQ(json.exit, 0) << json.err;
  const QJsonObject j = Json(json.out);
  // JSON keeps the precision that the text rounds away: 2204.62 against 2205 lb, and 8.555119
  // against 8.555 in.
  EXPECT_NEAR(j["baseInertiaLb"].toDouble(), 2204.62, 0.01);
  EXPECT_NEAR(j["rollDiameterIn"].toDouble(), 8.555119, 1e-5);
  EXPECT_NEAR(j["firmwareVersion"].toDouble(), 3.12, 1e-5);
  EXPECT_TRUE(j["lossHp15"].isDouble());
  EXPECT_GT(j["lossHp25"].toDouble(), j["lossHp15"].toDouble());
  EXPECT_TRUE(j["lossCurveFtLb"].toObject()["a"].isDouble());
  EXPECT_TRUE(j["lastCoastdown"].isArray());
  for (const QString& key : j.keys()) EXPECT_TRUE(key.front().isLower() && !key.contains(' ')) << key.toStdString();
}

TEST_F(QuorlexctlTest, ARefusedStartSaysWhyAndExits1) {
  // The drive motor runs, switched on at the cabinet: no test may start.
  sim->WriteLine("motor on");
  const Ended refused = Run({"test", "warmup", "--json"});
  EXPECT_EQ(refused.exit, 1);
  // Even a run that never started prints its JSON object, so a script can read the outcome from
  // standard output while the reason goes to standard error.
  EXPECT_EQ(Json(refused.out)["result"].toString(), "refused");
  EXPECT_NE(refused.err.find("StartTest(1) was refused: "), std::string::npos) << refused.err;
  // The cause read from the machine, with what clears it.
  EXPECT_NE(refused.err.find(", because the drive motor is on: switch it off at the cabinet"), std::string::npos)
      << refused.err;
  // A value the server does not take.
  const Ended tooShort = Run({"test", "warmup", "--seconds", "5"});
  // The motor is still on, yet the complaint is about the value, so the parameters have to be sent
  // before the start is tried. The server turns down 5 s, while the 10 s of the other warm-ups is
  // accepted.
  EXPECT_EQ(tooShort.exit, 1);
  EXPECT_NE(tooShort.err.find("SetWarmupTestParameters refused the value(s): "), std::string::npos) << tooShort.err;
  // One quorlexctl does not take.
  const Ended usage = Run({"test", "asm", "4040", "--trlhp", "1", "--gtrlhp", "1"});
  // A mode outside the list fails while the command line is parsed, hence 2 and not the 1 of a
  // server's refusal.
  EXPECT_EQ(usage.exit, 2);
  EXPECT_NE(usage.err.find("MODE: 4040 not in {5015,2525}"), std::string::npos) << usage.err;
}

TEST_F(QuorlexctlTest, AWarmUpsRecordingIsPlottedAsPngAndSvgFromItsRows) {
  const std::string csv = folder / "warmup.csv";
  const Ended run = Run({"test", "warmup", "--seconds", "10", "--record", csv}, 120000);
  ASSERT_EQ(run.exit, 0) << run.out << run.err;
  // The expected points come from the same recording that quorlexctl plots, so the drawing is
  // checked against the file and not against fixed numbers.
  const std::vector<client::ReadingSample> samples = client::ReadRecording(csv);

  const std::string svgPath = folder / "warmup.svg";
  const Ended svgPlot = Run({"plot", csv, "--out", svgPath});
  ASSERT_EQ(svgPlot.exit, 0) << svgPlot.out << svgPlot.err;
  EXPECT_NE(svgPlot.out.find("Wrote " + svgPath + ": "), std::string::npos) << svgPlot.out;
  const client::SvgContents svg = client::ReadSvg(svgPath);
  std::vector<QPointF> speed, power;
  for (const client::ReadingSample& s : samples) {
    speed.emplace_back(s.seconds, s.speedMph);
    power.emplace_back(s.seconds, s.powerHp);
  }
  const auto speedLines = client::LinesOf(svg, client::kSpeedColour, 0, client::kChartHeight);
  const auto powerLines = client::LinesOf(svg, client::kPowerColour, 0, client::kChartHeight);
  // There must be exactly one line of each colour, and the checks below take front(), which needs
  // at least one.
  ASSERT_EQ(speedLines.size(), 1u);
  ASSERT_EQ(powerLines.size(), 1u);
  const auto time = client::AxisOf(svg, 0, client::kChartHeight, client::AxisSide::Bottom);
  const auto speedAxis = client::AxisOf(svg, 0, client::kChartHeight, client::AxisSide::Left);
  const auto powerAxis = client::AxisOf(svg, 0, client::kChartHeight, client::AxisSide::Right);
  ASSERT_TRUE(time && speedAxis && powerAxis);
  // Every row of the run, drawn where its time and values put it on the chart's axes.
  EXPECT_EQ(client::DrawnOn(speed, speedLines.front().points, *time, *speedAxis, 0.75), "");
  // DrawnOn gives an empty string when the points fit, so on a mismatch its text appears in the
  // failure message. Speed is read against the left axis and power against the right.
  EXPECT_EQ(client::DrawnOn(power, powerLines.front().points, *time, *powerAxis, 0.75), "");
  EXPECT_TRUE(client::HasText(svg, "Speed (mph)"));

  // Without --out: a PNG beside the recording.
  const Ended pngPlot = Run({"plot", csv});
  ASSERT_EQ(pngPlot.exit, 0) << pngPlot.out << pngPlot.err;
  const QImage png(QString::fromStdString(folder / "warmup.png"), "PNG");
  // An image that cannot be loaded has size 0 by 0, so this also proves that the file exists and
  // is a readable PNG.
  EXPECT_EQ(png.size(), QSize(client::kChartWidth, client::kChartHeight));

  // A file that is not a recording, and an image quorlexctl does not draw.
  TestFolder::Write(folder / "notes.csv", "speed\n12\n");
  const Ended bad = Run({"plot", folder / "notes.csv"});
  EXPECT_EQ(bad.exit, 1);
  EXPECT_NE(bad.err.find("notes.csv is not a recording: line 1 is not the header"), std::string::npos) << bad.err;
  // A refused recording must leave no image behind under the default name.
  EXPECT_FALSE(std::filesystem::exists(folder / "notes.png"));
  const Ended usage = Run({"plot", csv, "--out", folder / "warmup.gif"});
  EXPECT_EQ(usage.exit, 2);
  EXPECT_NE(usage.err.find("--out: names a .png or .svg file"), std::string::npos) << usage.err;
}

}  // namespace
}  // namespace quorlex::e2e
