#pragma once

#include <string>

#include "maha_proxy.h"

namespace quorlex::client {

// The test that runs (from CurTest) or the calibration that runs (from the wizard's
// completion status), named for a person: "the warm-up (CurTest 1)", "the Maha
// Dynamometer Load Cell Calibration"; empty when neither runs.
std::string RunningWork(clsMahaInterface& maha);

// The words quorlexctl refuses a start with while work runs: whose it is, and what to
// do. Empty when nothing runs.
std::string BusyRefusal(clsMahaInterface& maha, const std::string& what);

// A test's name by its StartTest index: "warm-up", "parasitic-loss test", ...
std::string TestName(std::int32_t index);

}  // namespace quorlex::client
