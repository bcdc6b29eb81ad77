#pragma once

// The procedures the fault matrix runs: each test with its shutdown, StopTest in each
// stage of each test, both calibrations with the simulated operator, the lifts, the
// setup members and the save of the losses into the controller.

#include <functional>
#include <string>
#include <vector>

#include "faults/bench.h"

namespace quorlex::faults {

struct Procedure {
  enum class Kind { Test, Calibration, Members };
  std::string name;  // one per procedure, e.g. "warm-up" or "warm-up: StopTest in stage 2"
  std::string row;   // the table's row it counts in
  Kind kind = Kind::Members;
  std::int32_t testIndex = 0;  // StartTest's index of a test
  sim::SimConfig config;
  // Connects and sets the parameters; not recorded and never faulted.
  std::function<void(Bench&)> setup;
  // The procedure itself, from the host's first call to its end.
  std::function<void(Bench&)> run;
  // Only the exchanges from this host call on are faulted (those before it are the
  // cases of another procedure); empty for all.
  std::string faultedFrom;
};

// The tests' and the other procedures' own runs.
std::vector<Procedure> BaseProcedures();

// A test's procedure stopped by StopTest once it has reached `stage`.
Procedure StoppedInStage(const Procedure& test, int stage);

}  // namespace quorlex::faults
