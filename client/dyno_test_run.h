#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "maha_proxy.h"

namespace quorlex::client {

// One dynamometer test as quorlexctl runs it.
struct TestRun {
  std::string name;   // as the person calls it: "warmup", "constant speed", ...
  std::int32_t index = 0;  // StartTest's index
  // Writes the test's parameters; throws ClientError when a setter refuses them.
  std::function<void(clsMahaInterface&)> setParameters;
  // A regulated test holds its target until it is stopped: Ctrl-C or after seconds.
  bool regulated = false;
  std::optional<double> seconds;
  std::string recordPath;  // empty: no recording
  bool json = false;
  bool colour = false;
};

// Sets the parameters, starts the test, shows its status until it ends (or is stopped
// by SIGINT/SIGTERM, held by the caller, when it is stopped with StopTest), waits for
// the rolls to come to rest where the test turned them, and prints its results. 0 when the test
// completed (a regulated one: ran for its seconds), 1 when it was refused, stopped or
// aborted; the reason goes to err.
int RunTest(clsMahaInterface& maha, const TestRun& run, std::ostream& out, std::ostream& err);

// Throws ClientError naming the setter and the server's text for a status other than 0.
void RequireAccepted(clsMahaInterface& maha, const std::string& setter, std::int32_t status);

}  // namespace quorlex::client
