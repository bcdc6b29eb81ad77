#pragma once

#include <string>

namespace quorlex {

class ProcessContext;

// From the five windows' coast times: each window's loss torque and power, the fitted
// curve, and the controller's coefficients and 15/25 mph losses made device-exact (whole
// hundredths of a kW), written into the stored device data. A window is timed by its
// stopwatch only when the stopwatch's read came through. False, with the window logged
// and the stored values as they were, when a window has no plausible coast time; a
// failing fit raises its RuntimeError, also leaving the stored values as they were.
bool ComputeParasiticsResults(ProcessContext& ctx);

// The results entry of the log, from the windows and the stored values.
std::string ParasiticsResultsEntry(const ProcessContext& ctx);

}  // namespace quorlex
