#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorlex::client {

// One point of a loss curve: the loss power at a speed.
struct LossPoint {
  double speedMph = 0;
  double lossHp = 0;
};

// What a parasitic-loss run found.
struct LossResults {
  double hp15 = 0;
  double hp25 = 0;
  std::vector<LossPoint> curve;    // the fitted curve
  std::vector<LossPoint> windows;  // the measured windows
};

// One coastdown window that was run.
struct CoastWindow {
  std::string name;  // "high" or "low"
  double topMph = 0;
  double bottomMph = 0;
  double hp = 0;
  double calculatedSeconds = 0;
  double actualSeconds = 0;
  double deltaSeconds = 0;
  double percent = 0;
};

// What a regulated test held.
struct HeldTarget {
  double value = 0;
  std::string unit;  // "mph", "ft-lb", "lb"
};

// The results object a test writes beside its recording, as far as plots use it.
struct RunResults {
  std::string test;
  std::string result;
  std::optional<HeldTarget> target;
  std::optional<LossResults> losses;  // after a parasitic-loss run that measured them
  std::vector<CoastWindow> coastWindows;
};

// Reads the results object from its JSON text; throws ClientError naming the file (name)
// when the text is not such an object.
RunResults ParseRunResults(const std::string& json, const std::string& name);

// The results file's contents, nullopt when there is none.
std::optional<RunResults> ReadRunResults(const std::string& path);

}  // namespace quorlex::client
