#pragma once

// Healthy runs kept in a folder, one subfolder per procedure (frames, trace, results,
// settings), so that a later build can be held against them.

#include <string>
#include <vector>

#include "faults/fault_case.h"
#include "faults/procedures.h"

namespace quorlex::faults {

void WriteHealthyRuns(const std::string& dir, const std::vector<Procedure>& procedures,
                      const std::vector<Recording>& runs);

// One line per procedure: "same" or what differs; false when anything differs.
bool CompareHealthyRuns(const std::string& dir, const std::vector<Procedure>& procedures,
                        const std::vector<Recording>& runs, std::string& report);

}  // namespace quorlex::faults
