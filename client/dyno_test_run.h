#pragma once

#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "client/reading_sample.h"
#include "maha_proxy.h"

namespace quorlex::client {

// How far a test has come, where its end is known.
struct TestProgress {
  double part = 0;     // 0 to 1
  std::string label;   // after the bar: "of 05:00", "2 of 5 windows"
};

// What a test with stages of its own adds to the run: it follows the readings to say
// what is happening and how far, and gives its results once it has ended.
class TestFollower {
 public:
  virtual ~TestFollower() = default;
  // Called with each sample; updateSeconds is when the readings were last updated, on
  // the sample's clock, for a sample that brings a new update, else empty.
  virtual void Follow(clsMahaInterface& maha, const ReadingSample& s, std::optional<double> updateSeconds) = 0;
  virtual std::string Stage() const = 0;
  virtual std::optional<TestProgress> Progress() const = 0;
  // After the test ended and the rolls came to rest: its rows of the results table and
  // its fields of the JSON object. completed: the test ran to its end. False when the
  // results fail the test's own check (a coastdown window out of its tolerance).
  virtual bool Results(clsMahaInterface& maha, bool completed, std::ostream& table, QJsonObject& json) = 0;
};

// What a regulated test holds, and how a sample's value of it is read.
struct TestTarget {
  double value = 0;
  std::string unit;         // "mph", "ft-lb", "lb"
  std::string explanation;  // how the target is held, where that is not plain; empty else
  std::function<double(const ReadingSample&)> measure;
};

// One dynamometer test as quorlexctl runs it.
struct TestRun {
  std::string name;   // as the person calls it: "warm-up", "constant speed", ...
  std::string key;    // the JSON's "test": "warmup", "parasitics", ...; empty: the name
  std::int32_t index = 0;  // StartTest's index
  // Writes the test's parameters; throws ClientError when a setter refuses them.
  std::function<void(clsMahaInterface&)> setParameters;
  // A regulated test holds its target until it is stopped: Ctrl-C or after seconds.
  bool regulated = false;
  std::optional<double> seconds;
  std::string recordPath;  // empty: no recording
  bool json = false;
  bool colour = false;
  std::shared_ptr<TestFollower> follower;  // none: the stage is told from the motor and speed
  // A regulated test's target: the results show it and the mean deviation from it.
  std::optional<TestTarget> target;
};

// Where a run recorded to recordPath keeps its JSON object: RUN.csv gives RUN.results.json.
std::string ResultsPath(const std::string& recordPath);

// Sets the parameters, starts the test, shows its status until it ends (or is stopped
// by SIGINT/SIGTERM, held by the caller, when it is stopped with StopTest), waits for
// the rolls to come to rest where the test turned them, and prints its results. 0 when the test
// completed (a regulated one: ran for its seconds) and its results pass their check, 1
// when it was refused, stopped, aborted or failed its check; the reason goes to err. With a recording, the JSON object is also written
// beside it (ResultsPath).
int RunTest(clsMahaInterface& maha, const TestRun& run, std::ostream& out, std::ostream& err);

// Throws ClientError naming the setter and the server's text for a status other than 0.
void RequireAccepted(clsMahaInterface& maha, const std::string& setter, std::int32_t status);

}  // namespace quorlex::client
