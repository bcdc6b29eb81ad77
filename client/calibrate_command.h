#pragma once

#include <ostream>
#include <string>

#include "maha_proxy.h"

namespace quorlex::client {

// One calibration as quorlexctl runs it.
struct CalibrationRun {
  std::string kind;  // "loadcell" or "scales"
  bool json = false;
  bool colour = false;
};

// Starts the calibration, unless a test or calibration runs already, and shows its
// wizard until it closes: Enter presses Continue, "a" Abort, "h" shows the help text;
// keys come one at a time from a terminal on standard input, else one line each.
// SIGINT or SIGTERM (held by the caller) abort it, a second one says what the abort
// waits for; Ctrl-Z stops the program with the terminal's settings restored. Ends at
// once when the server leaves the bus. Prints the result (one JSON object with
// run.json); 0 when it completed, 1 when it was refused, aborted or failed, the reason
// on err. The caller's closing of the device connection ends a calibration still
// running.
int RunCalibration(clsMahaInterface& maha, const CalibrationRun& run, std::ostream& out, std::ostream& err);

}  // namespace quorlex::client
