#pragma once

#include <QChart>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/plot/run_results.h"
#include "client/reading_sample.h"

namespace quorlex::client {

// Each series in a colour of its own within its chart.
inline constexpr const char* kSpeedColour = "#1f77b4";
inline constexpr const char* kPowerColour = "#d62728";
inline constexpr const char* kLossCurveColour = "#1f77b4";
inline constexpr const char* kLossWindowsColour = "#ff7f0e";
inline constexpr const char* kRecordedCoastColour = "#1f77b4";
inline constexpr const char* kCalculatedCoastColour = "#ff7f0e";
inline constexpr const char* kBandColour = "#2ca02c";
inline constexpr const char* kTargetColour = "#9467bd";

// The charts of one run, top to bottom: speed and power over time (sharing their zero,
// with the speed windows of a parasitic-loss run or a coastdown as bands and a speed
// target as a line of its own colour); with the results of
// a parasitic-loss run the loss power over speed; with those of a coastdown one chart
// per window, the recorded coast against the calculated one. title names the run.
std::vector<std::unique_ptr<QChart>> RunCharts(const std::vector<ReadingSample>& samples,
                                               const std::optional<RunResults>& results, const std::string& title);

}  // namespace quorlex::client
