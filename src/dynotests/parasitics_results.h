#pragma once

#include <string>

namespace quorlex {

class ProcessContext;

// From the five windows' coast times: each window's loss torque and power, the fitted
// curve, and the controller's coefficients and 15/25 mph losses made device-exact (whole
// hundredths of a kW), written into the stored device data. A failing fit raises its
// RuntimeError and leaves the stored values as they were.
void ComputeParasiticsResults(ProcessContext& ctx);

// The results entry of the log, from the windows and the stored values.
std::string ParasiticsResultsEntry(const ProcessContext& ctx);

}  // namespace quorlex
