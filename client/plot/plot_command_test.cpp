/*
 * Runs the whole path from a recording on disk to a finished image and checks what was drawn. Most
 * tests copy a fixture run into their own folder, plot it as SVG, read the SVG back, and compare
 * its lines with the points that the recording or results should give, using the labelled axes to
 * turn values into pixels. Charts are stacked, so chart n starts n times kChartHeight down the
 * image. The remaining tests decode a PNG, or feed in bad files and paths and expect a ClientError
 * with no image left behind.
 */
#include "client/plot/plot_command.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/dyno_test_run.h"
#include "client/maha_instance.h"
#include "client/plot/chart_image.h"
#include "client/plot/coast_trace.h"
#include "client/plot/recording_csv.h"
#include "client/plot/run_charts.h"
#include "client/plot/run_results.h"
#include "client/plot/svg_test_support.h"

namespace quorlex::client {
namespace {

namespace fs = std::filesystem;

// A run's files copied into a folder of the test's own, so that plots land beside them.
class PlotTest : public testing::Test {
 protected:
  PlotTest() {
    // Clears what an earlier run of the same test left; copy_file in Copy would otherwise throw on
    // a file that already exists.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  // Copies whichever of the run's two files exist and returns the path of the CSV. A run without a
  // results file, such as the warm-up, is copied as the CSV alone. Copy a run once per test, as a
  // second copy would find its files already there.
  std::string Copy(const std::string& run) {
    for (const char* end : {".csv", ".results.json"}) {
      const fs::path from = fs::path(QUORLEX_PLOT_FIXTURES) / (run + end);
      if (fs::exists(from)) fs::copy_file(from, folder / (run + end));
    }
    return folder / (run + ".csv");
  }
  // Returns the summary that Plot printed, so that a test can check the words as well as the
  // image. An exception from Plot passes through to the test.
  std::string PlotOf(const std::string& csv, const std::string& out) {
    std::ostringstream said;
    Plot(csv, out, said);
    return said.str();
  }

  // Named after the running test, so that tests do not find each other's plots. Being a member
  // initializer, it is set before the constructor body empties the folder.
  fs::path folder = fs::path(testing::TempDir()) /
                    ("plot-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
};

// The points a chart should show for one field of the samples: time across, the chosen field up.
// The member pointer lets the same code serve speed and power.
std::vector<QPointF> Series(const std::vector<ReadingSample>& samples, float ReadingSample::*value) {
  std::vector<QPointF> points;
  for (const ReadingSample& s : samples) points.emplace_back(s.seconds, s.*value);
  return points;
}

// The one line of a colour in a chart.
std::vector<QPointF> Line(const SvgContents& svg, const std::string& colour, int chart) {
  const std::vector<SvgContents::Line> lines = LinesOf(svg, colour, chart, kChartHeight);
  // EXPECT and not ASSERT, because ASSERT returns without a value and so only compiles in a void
  // function. The empty result below lets the test go on to its other checks.
  EXPECT_EQ(lines.size(), 1u) << colour << " in chart " << chart;
  return lines.empty() ? std::vector<QPointF>() : lines.front().points;
}

// An axis that is not found fails the test here, yet the caller still gets an axis from 0 to 1, so
// that it never dereferences an empty optional.
SvgAxis Axis(const SvgContents& svg, int chart, AxisSide side) {
  const std::optional<SvgAxis> axis = AxisOf(svg, chart, kChartHeight, side);
  EXPECT_TRUE(axis.has_value()) << "chart " << chart << " side " << static_cast<int>(side);
  return axis.value_or(SvgAxis{{0, 1}, {0, 1}});
}

// The axis's labels reach over the values.
void ExpectCovers(const SvgAxis& axis, const std::vector<double>& values) {
  // The values must not be empty, since both iterators would then be the end and could not be
  // dereferenced.
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  EXPECT_LE(*std::min_element(axis.values.begin(), axis.values.end()), *low);
  EXPECT_GE(*std::max_element(axis.values.begin(), axis.values.end()), *high);
}

// Checks the top chart, which each run has. The samples must come from the same recording as the
// SVG, as each of them is looked up on the drawn lines. DrawnOn answers with an empty text when
// the points match.
void ExpectSpeedAndPower(const SvgContents& svg, const std::vector<ReadingSample>& samples, const std::string& title) {
  EXPECT_TRUE(HasText(svg, "Speed and power: " + title)) << title;
  for (const char* axis : {"Time (s)", "Speed (mph)", "Power at the rolls (hp)"}) {
    EXPECT_TRUE(HasText(svg, axis)) << axis;
  }
  const SvgAxis time = Axis(svg, 0, AxisSide::Bottom);
  const SvgAxis speed = Axis(svg, 0, AxisSide::Left);
  const SvgAxis power = Axis(svg, 0, AxisSide::Right);
  // Every row, where its time and its value put it on the chart's axes.
  EXPECT_EQ(DrawnOn(Series(samples, &ReadingSample::speedMph), Line(svg, kSpeedColour, 0), time, speed, 0.75), "");
  // Power is measured against the right axis, while speed uses the left one; both share the time
  // axis.
  EXPECT_EQ(DrawnOn(Series(samples, &ReadingSample::powerHp), Line(svg, kPowerColour, 0), time, power, 0.75), "");
  std::vector<double> times, speeds;
  for (const ReadingSample& s : samples) times.push_back(s.seconds), speeds.push_back(s.speedMph);
  ExpectCovers(time, times);
  ExpectCovers(speed, speeds);
}

TEST_F(PlotTest, AWarmUpsSpeedAndPowerAreDrawnFromEveryRow) {
  const std::string csv = Copy("warmup");
  const std::string svgPath = folder / "warmup.svg";
  // The summary names no results file, because the warm-up has none, and the single chart makes
  // the word "chart" singular.
  EXPECT_EQ(PlotOf(csv, svgPath), "Wrote " + svgPath + ": 1 chart from 48 rows\n");
  const SvgContents svg = ReadSvg(svgPath);
  EXPECT_EQ(svg.width, kChartWidth);
  EXPECT_EQ(svg.height, kChartHeight);
  ExpectSpeedAndPower(svg, ReadRecording(csv), "warmup.csv");
  // Just speed and power: without results there is no target line to add.
  EXPECT_EQ(svg.lines.size(), 2u);
}

TEST_F(PlotTest, TheSpeedAndThePowerShareTheirZeroLine) {
  // The warm-up's power goes below 0 where the motor drives the rolls; its speed does not.
  const std::string csv = Copy("warmup");
  const std::string svgPath = folder / "warmup.svg";
  PlotOf(csv, svgPath);
  const SvgContents svg = ReadSvg(svgPath);
  const SvgAxis speed = Axis(svg, 0, AxisSide::Left);
  const SvgAxis power = Axis(svg, 0, AxisSide::Right);
  // Makes sure the fixture does reach below zero. With both axes starting at 0, the comparison
  // that follows would pass without any shifting.
  EXPECT_LT(*std::min_element(power.values.begin(), power.values.end()), 0);
  // The same height for 0 on both sides, give or take a pixel.
  EXPECT_NEAR(speed.Pixel(0), power.Pixel(0), 1.0);
}

TEST_F(PlotTest, TheSpeedChartShowsTheRunsWindowsAsBands) {
  // Each run with the labels its bands must carry, the higher speed first. The loss windows are
  // the fixed ones, while the coastdown's names come from its results.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"parasitics",
       {"Window 30-26 mph", "Window 25-21 mph", "Window 20-16 mph", "Window 15-11 mph", "Window 10-6 mph"}},
      {"coastdown", {"high window 30-20 mph", "low window 20-10 mph"}},
  };
  for (const auto& [run, bands] : cases) {
    const std::string csv = Copy(run);
    const std::string svgPath = folder / (std::string(run) + ".svg");
    PlotOf(csv, svgPath);
    const SvgContents svg = ReadSvg(svgPath);
    for (const std::string& band : bands) EXPECT_TRUE(HasText(svg, band)) << run << ": " << band;
  }
  // A warm-up has no windows.
  PlotOf(Copy("warmup"), folder / "warmup.svg");
  EXPECT_FALSE(HasText(ReadSvg(folder / "warmup.svg"), "Window 30-26 mph"));
}

TEST_F(PlotTest, ARegulatedTestsSpeedTargetIsALineAcrossTheRun) {
  const std::string csv = folder / "speed.csv";
  // Three rows of fifteen fields, with the time first and the speed second. The speed starts at 18
  // mph and ends at 20.1, so the target of 20 cannot be mistaken for the recorded line.
  std::ofstream(csv) << CsvRecording::Header() << "\n"
                     << "0.000,18.000,0.000,10.000,0.500,0.0,0.0,71.5,70.2,0,0,0,0,4,1\n"
                     << "1.000,19.500,0.000,10.000,0.500,0.0,0.0,71.5,70.2,0,0,0,0,4,1\n"
                     << "2.000,20.100,0.000,10.000,0.500,0.0,0.0,71.5,70.2,0,0,0,0,4,1\n";
  std::ofstream(folder / "speed.results.json")
      << R"({"test":"constant speed","result":"completed","target":{"value":20,"unit":"mph"}})";
  const std::string svgPath = folder / "speed.svg";
  PlotOf(csv, svgPath);
  const SvgContents svg = ReadSvg(svgPath);
  EXPECT_TRUE(HasText(svg, "Target 20.0 mph"));
  // The target line needs two points: from the start at 0 s to the last row at 2 s, both at 20
  // mph.
  const std::vector<QPointF> target{{0, 20}, {2, 20}};
  EXPECT_EQ(DrawnOn(target, Line(svg, kTargetColour, 0), Axis(svg, 0, AxisSide::Bottom), Axis(svg, 0, AxisSide::Left),
                    0.75),
            "");
}

TEST_F(PlotTest, AParasiticLossRunAddsTheFittedCurveWithTheMeasuredWindows) {
  const std::string csv = Copy("parasitics");
  const std::string svgPath = folder / "losses.svg";
  // Two charts, since the results hold losses but no coast windows: speed and power, then the
  // losses.
  EXPECT_EQ(PlotOf(csv, svgPath), "Wrote " + svgPath + ": 2 charts from 198 rows and " +
                                      (folder / "parasitics.results.json").string() + "\n");
  const SvgContents svg = ReadSvg(svgPath);
  EXPECT_EQ(svg.height, 2 * kChartHeight);
  ExpectSpeedAndPower(svg, ReadRecording(csv), "parasitics.csv (parasitics, completed)");

  // Read again from the copied results, so the expected points come from the file and not from
  // numbers repeated here.
  const LossResults losses = *ReadRunResults(ResultsPath(csv))->losses;
  EXPECT_TRUE(HasText(svg, "Parasitic losses: 1.29 hp at 15 mph, 2.23 hp at 25 mph"));
  EXPECT_TRUE(HasText(svg, "Loss power (hp)"));
  std::vector<QPointF> curve, windows, markers;
  for (const LossPoint& p : losses.curve) curve.emplace_back(p.speedMph, p.lossHp);
  for (const LossPoint& p : losses.windows) windows.emplace_back(p.speedMph, p.lossHp);
  for (const SvgContents::Marker& m : svg.markers) {
    // The second chart begins at kChartHeight, so this keeps the markers of the lower chart and
    // leaves out those of the same colour above it.
    if (m.colour == kLossWindowsColour && m.centre.y() >= kChartHeight) markers.push_back(m.centre);
  }
  const SvgAxis speed = Axis(svg, 1, AxisSide::Bottom);
  const SvgAxis loss = Axis(svg, 1, AxisSide::Left);
  EXPECT_EQ(DrawnOn(curve, Line(svg, kLossCurveColour, 1), speed, loss, 0.75), "");
  // A marker's centre is rounded to the pixel.
  EXPECT_EQ(DrawnOn(windows, markers, speed, loss, 1.0), "");
}

TEST_F(PlotTest, ACoastdownAddsEachWindowsCoastAgainstTheCalculatedOne) {
  const std::string csv = Copy("coastdown");
  const std::string svgPath = folder / "coastdown.svg";
  PlotOf(csv, svgPath);
  const SvgContents svg = ReadSvg(svgPath);
  // One chart for speed and power and one for each of the two coast windows.
  EXPECT_EQ(svg.height, 3 * kChartHeight);
  const std::vector<ReadingSample> samples = ReadRecording(csv);
  ExpectSpeedAndPower(svg, samples, "coastdown.csv (coastdown, completed)");
  EXPECT_TRUE(HasText(svg, "Coastdown high window 30-20 mph at 8.0 hp: calculated 8.37 s, actual 8.38 s (+0.1 %)"));
  EXPECT_TRUE(HasText(svg, "Coastdown low window 20-10 mph at 12.0 hp: calculated 3.35 s, actual 3.35 s (+0.0 %)"));
  const std::vector<CoastWindow> windows = ReadRunResults(ResultsPath(csv))->coastWindows;
  for (int chart = 1; chart <= 2; ++chart) {
    // Chart 0 is speed and power, so chart 1 shows window 0 and chart 2 shows window 1.
    const CoastWindow& w = windows[chart - 1];
    const std::vector<QPointF> recorded = RecordedCoast(samples, w);
    // The whole window in the recording's rows: from above the top to the bottom.
    ASSERT_GT(recorded.size(), 5u) << w.name;
    EXPECT_GE(recorded.front().y(), w.topMph);
    EXPECT_LE(recorded.back().y(), w.bottomMph);
    // The fall the test timed: it reaches the bottom about when the test says it did
    // (the rows are a third of a second apart), not during the braking of another pass.
    EXPECT_NEAR(recorded.back().x(), w.actualSeconds, 0.5) << w.name;
    const SvgAxis time = Axis(svg, chart, AxisSide::Bottom);
    const SvgAxis speed = Axis(svg, chart, AxisSide::Left);
    EXPECT_EQ(DrawnOn(recorded, Line(svg, kRecordedCoastColour, chart), time, speed, 0.75), "") << w.name;
    // The 100 steps equal those the chart is drawn with, so the points of both curves coincide.
    EXPECT_EQ(DrawnOn(CalculatedCoast(w, 100), Line(svg, kCalculatedCoastColour, chart), time, speed, 0.75), "")
        << w.name;
  }
}

TEST_F(PlotTest, APngBesideTheRecordingHasOneChartBelowTheOtherAndDecodes) {
  const std::string csv = Copy("parasitics");
  // An empty output path makes Plot choose parasitics.png beside the CSV.
  PlotOf(csv, "");
  const QImage png(QString::fromStdString((folder / "parasitics.png").string()), "PNG");
  ASSERT_FALSE(png.isNull());
  EXPECT_EQ(png.size(), QSize(kChartWidth, 2 * kChartHeight));
  // The speed's colour in the upper chart, the windows' in the lower one.
  auto count = [&png](const char* colour, int top) {
    int n = 0;
    for (int y = top; y < top + kChartHeight; ++y) {
      // Counts exact matches of the colour only; pixels blended with the background at a line's
      // edge are left out.
      for (int x = 0; x < png.width(); ++x) n += png.pixelColor(x, y) == QColor(colour) ? 1 : 0;
    }
    return n;
  };
  EXPECT_GT(count(kSpeedColour, 0), 500);
  // More than 100 pixels, or 20 for each of five windows.
  EXPECT_GT(count(kLossWindowsColour, kChartHeight), 5 * 20);
  // The windows' colour must stay out of the upper chart, which shows that the two charts do not
  // overlap.
  EXPECT_EQ(count(kLossWindowsColour, 0), 0);
}

struct BadRun {
  const char* csv;      // empty: the fixture's
  const char* results;  // empty: none
  const char* says;
};

TEST_F(PlotTest, ARecordingOrResultsThatAreNotARunsWriteNothing) {
  // The warm-up's text, used where the recording must be good so that the results are what gets
  // refused.
  const std::string good = [] {
    std::ifstream in(fs::path(QUORLEX_PLOT_FIXTURES) / "warmup.csv");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // The first case fails on the recording, the other two on the results. The last message stops
  // after the colon, leaving the parser's own wording out of the comparison.
  const BadRun cases[] = {
      {"time,speed\n1,2\n", "", "run.csv is not a recording: line 1 is not the header"},
      {"", "{\"test\": 7}", "run.results.json is not a test's results: \"test\" is not a text"},
      {"", "not json", "run.results.json is not a test's results: "},
  };
  for (const BadRun& c : cases) {
    // Starts each case with an empty folder, so that the results file of the case before is not
    // read with this recording.
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "run.csv") << (*c.csv ? std::string(c.csv) : good);
    if (*c.results) std::ofstream(folder / "run.results.json") << c.results;
    // Tries both ways to name the output: the default, which gives run.png, and an explicit
    // run.svg. Neither may exist afterwards.
    for (const std::string out : {"", "run.svg"}) {
      try {
        PlotOf(folder / "run.csv", out.empty() ? out : (folder / out).string());
        ADD_FAILURE() << "plotted " << c.says;
      } catch (const ClientError& e) {
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      }
    }
    EXPECT_FALSE(fs::exists(folder / "run.png")) << c.says;
    EXPECT_FALSE(fs::exists(folder / "run.svg")) << c.says;
  }
}

TEST_F(PlotTest, AnImageThatCannotBeWrittenSaysWhy) {
  const std::string csv = Copy("warmup");
  try {
    // The recording is good and the extension allowed, so the failure comes from writing the
    // image, and the message must name the full target path.
    PlotOf(csv, (folder / "no-such-folder" / "w.png").string());
    ADD_FAILURE() << "written";
  } catch (const ClientError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot write " + (folder / "no-such-folder" / "w.png").string()),
              std::string::npos)
        << e.what();
  }
  // Only .png and .svg are drawn.
  EXPECT_THROW(PlotOf(csv, (folder / "w.gif").string()), ClientError);
  // The extension is refused before the recording is read, so no file of that name appears.
  EXPECT_FALSE(fs::exists(folder / "w.gif"));
}

}  // namespace
}  // namespace quorlex::client
