/*
 * Turns one recording into one image. The target path is settled and its extension checked before
 * any file is read; then the samples and the optional results become charts, the charts become the
 * image, and a one-line summary goes to the stream. The image is written last, so a recording or
 * results file that is refused leaves no output.
 */
#include "client/plot/plot_command.h"

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "client/dyno_test_run.h"
#include "client/plot/chart_image.h"
#include "client/plot/recording_csv.h"
#include "client/plot/run_charts.h"
#include "client/plot/run_results.h"

namespace quorlex::client {

std::unique_ptr<QCoreApplication> NewPlotApplication(int& argc, char** argv) {
  // Has to come before the QApplication is constructed, since Qt picks its platform from this
  // variable then.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return std::make_unique<QApplication>(argc, argv);
}

std::string DefaultPlotPath(const std::string& recordingPath) {
  return std::filesystem::path(recordingPath).replace_extension(".png").string();
}

void Plot(const std::string& recordingPath, const std::string& outPath, std::ostream& out) {
  const std::string target = outPath.empty() ? DefaultPlotPath(recordingPath) : outPath;
  if (!FormatOf(target)) throw ClientError(target + ": a plot is written as .png or .svg");
  const std::vector<ReadingSample> samples = ReadRecording(recordingPath);
  const std::string resultsPath = ResultsPath(recordingPath);
  const std::optional<RunResults> results = ReadRunResults(resultsPath);
  std::string title = std::filesystem::path(recordingPath).filename().string();
  if (results) title += " (" + results->test + (results->result.empty() ? "" : ", " + results->result) + ")";
  std::vector<std::unique_ptr<QChart>> charts = RunCharts(samples, results, title);
  // Counted before the charts are moved away, as the summary needs the number afterwards.
  const std::size_t count = charts.size();
  WriteChartImage(std::move(charts), target);
  out << "Wrote " << target << ": " << count << (count == 1 ? " chart" : " charts") << " from " << samples.size()
      << " rows" << (results ? " and " + resultsPath : "") << "\n";
}

}  // namespace quorlex::client
