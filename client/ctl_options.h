#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/coastdown_results.h"
#include "client/ctl_commands.h"
#include "client/maha_instance.h"

namespace quorlex::client {

// Everything quorlexctl was told on its command line.
struct CtlOptions {
  BusChoice bus;
  PortSettings port;
  bool portGiven = false;
  std::optional<double> seconds;
  std::string member;
  std::vector<std::string> memberArgs;
  std::string completionShell;
  // --record and --json of watch, info and the tests.
  std::string recordPath;
  bool json = false;
  // The test's parameters.
  std::string constantKind;  // torque, speed or power
  float target = 0;
  float rampRate = 0;
  std::string asmMode;  // 5015 or 2525
  float trlhp = 0;
  float gtrlhp = 0;
  float weightLb = 0;
  float trlhp50 = 0;
  float gtrlhp50 = 0;
  std::vector<float> fractions;
  // plot: the recording and the image to draw it into (empty: beside the recording).
  std::string plotRecordingPath;
  std::string plotOutPath;

  // Parasitic losses and the coastdown check.
  std::vector<float> coastHigh;  // TOP BOTTOM HP, empty: the server's
  std::vector<float> coastLow;
  bool noLow = false;
  double coastTolerancePercent = kDefaultCoastTolerancePercent;
  bool yes = false;  // save-losses and lifts up without asking
  std::string liftsWhere;  // lifts: up or down
  // calibrate: loadcell or scales.
  std::string calibration;

  // Filled in as the command line is described: the words each command's positional
  // argument takes, by command path (" lifts" -> up down), for the completion.
  std::map<std::string, std::vector<std::string>> choiceWords;
};

// The options whose value is a file and the commands whose argument is one, for the
// completion.
std::set<std::string> FileTakers();

// quorlexctl's commands and options, bound to o. The commands chosen are the app's
// parsed subcommands, in the order given.
void DescribeCommandLine(CLI::App& app, CtlOptions& o);

// After parsing: call's member and its arguments into o.
void TakeCallsMember(const CLI::App& app, CtlOptions& o);

// The test subcommand chosen ("warmup", "constant", ...), empty when none.
std::string ChosenTest(const CLI::App& app);

// The exit status of a usage error.
inline constexpr int kUsageError = 2;

}  // namespace quorlex::client
