// quorlexctl: a command-line host of the Quorlex server.

#include <QCoreApplication>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/bash_completion.h"
#include "client/calibrate_command.h"
#include "client/ctl_commands.h"
#include "client/ctl_options.h"
#include "client/device_connection.h"
#include "client/device_info.h"
#include "client/dyno_test_run.h"
#include "client/lifts_command.h"
#include "client/loss_tests.h"
#include "client/member_signature.h"
#include "client/plot/plot_command.h"
#include "client/reading_sample.h"
#include "client/readings_watchdog.h"
#include "client/save_losses.h"
#include "client/stop_signals.h"
#include "core/enumerations.h"

namespace {

using quorlex::client::ClientError;
using quorlex::client::CtlOptions;
using quorlex::client::ConnectKeepingSignalsOffItsThread;
using quorlex::client::Interrupted;

constexpr int kRecordPollMs = 50;

// A command line that parses but asks for something quorlexctl does not do.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Shows the live readings until Ctrl-C or SIGTERM (held by the caller) or the seconds
// given; 1 when the readings stopped on the way (said on err), else 0.
int Watch(quorlex::client::clsMahaInterface& maha, std::optional<double> seconds, const std::string& recordPath,
          std::ostream& err) {
  const bool terminal = isatty(STDOUT_FILENO) != 0;
  // A terminal is redrawn in place; a log gets one line a second.
  const int periodMs = terminal ? 250 : 1000;
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<quorlex::client::CsvRecording> recording;
  if (!recordPath.empty()) recording = std::make_unique<quorlex::client::CsvRecording>(recordPath);
  const float rollDiameter = recording ? maha.RollDiameter() : 0;
  float lastAge = -1;
  std::size_t drawn = 0;
  quorlex::client::ReadingsWatchdog readings;
  while (!quorlex::client::StopAsked()) {
    if (const std::string why = readings.Check(maha); !why.empty()) {
      err << "quorlexctl: " << why << "; the numbers above are the last ones read\n";
      return 1;
    }
    const auto readings = quorlex::client::LiveReadings(maha);
    if (terminal && drawn > 0) std::cout << "\x1b[" << drawn << "A";
    for (const auto& [name, value] : readings) {
      std::cout << (terminal ? "\x1b[2K" : "") << name << ": " << value << (terminal ? "\n" : "  ");
    }
    if (!terminal) std::cout << "\n";
    std::cout.flush();
    drawn = readings.size();
    if (seconds && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= *seconds) break;
    // Until the next redraw the readings are sampled often enough to see every update.
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(periodMs);
    do {
      if (!recording) {
        quorlex::client::Interrupted(periodMs);
        break;
      }
      const float age = maha.TimeSinceLastUpdate();
      if (lastAge < 0 || age < lastAge) {
        recording->Add(quorlex::client::TakeSample(
            maha, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), rollDiameter));
      }
      lastAge = age;
    } while (std::chrono::steady_clock::now() < due && !quorlex::client::Interrupted(kRecordPollMs));
  }
  return 0;
}

// Colours only for a person at a terminal who has not asked for none.
bool UseColour() { return isatty(STDOUT_FILENO) != 0 && std::getenv("NO_COLOR") == nullptr; }

// What a constant-target test holds. A constant power is held as the force that power
// gives at 15 mph, so the absorbed power follows the speed.
quorlex::client::TestTarget ConstantTarget(const CtlOptions& o) {
  using quorlex::client::ReadingSample;
  if (o.constantKind == "torque") {
    return {o.target, "ft-lb", "", [](const ReadingSample& s) { return double{s.torqueFtLb}; }};
  }
  if (o.constantKind == "speed") return {o.target, "mph", "", [](const ReadingSample& s) { return double{s.speedMph}; }};
  constexpr double kPowerModeMph = 15;
  const double forceLb = o.target * 375.0 / kPowerModeMph;
  char explanation[160];
  std::snprintf(explanation, sizeof explanation, "the force of %.1f hp at 15 mph, held at every speed",
                double{o.target});
  // The force at the roll surface from the torque and the speed's power.
  return {forceLb, "lb", explanation, [](const ReadingSample& s) {
            return s.speedMph > 0.1f ? double{s.powerHp} * 375.0 / double{s.speedMph} : 0.0;
          }};
}

quorlex::client::TestRun DescribeTestRun(const CLI::App& app, const CtlOptions& o) {
  using quorlex::client::clsMahaInterface;
  using quorlex::client::RequireAccepted;
  const std::string test = quorlex::client::ChosenTest(app);
  quorlex::client::TestRun run;
  // Parasitic losses and the coastdown check.
  if (test == "parasitics") run = quorlex::client::ParasiticsRun();
  if (test == "coastdown") run = quorlex::client::CoastdownRun(o.coastHigh, o.coastLow, o.noLow, o.coastTolerancePercent);
  if (run.name.empty()) run.name = test;
  run.seconds = o.seconds;
  run.recordPath = o.recordPath;
  run.json = o.json;
  run.colour = UseColour();
  if (test == "warmup") {
    run.name = "warm-up";
    run.key = "warmup";
    run.index = 1;
    if (o.seconds) {
      const float seconds = static_cast<float>(*o.seconds);
      run.setParameters = [seconds](clsMahaInterface& maha) {
        RequireAccepted(maha, "SetWarmupTestParameters", maha.SetWarmupTestParameters(seconds));
      };
    }
  } else if (test == "constant") {
    run.name = "constant " + o.constantKind;
    run.index = 4;
    run.regulated = true;
    run.target = ConstantTarget(o);
    run.setParameters = [o](clsMahaInterface& maha) {
      if (o.constantKind == "torque") {
        RequireAccepted(maha, "SetConstantLoadTestParameters", maha.SetConstantLoadTestParameters(o.target, o.rampRate));
        RequireAccepted(maha, "SetConstantTargetTestingMode", maha.SetConstantTargetTestingMode(quorlex::gQEDRACTTMITorque));
      } else if (o.constantKind == "speed") {
        RequireAccepted(maha, "SetConstantSpeedTestParameters",
                        maha.SetConstantSpeedTestParameters(o.target, o.rampRate));
        RequireAccepted(maha, "SetConstantTargetTestingMode", maha.SetConstantTargetTestingMode(quorlex::gQEDRACTTMISpeed));
      } else {
        RequireAccepted(maha, "SetConstantPowerTestParameters",
                        maha.SetConstantPowerTestParameters(o.target, o.rampRate));
        RequireAccepted(maha, "SetConstantTargetTestingMode", maha.SetConstantTargetTestingMode(quorlex::gQEDRACTTMIPower));
      }
    };
  } else if (test == "asm") {
    run.name = "ASM " + o.asmMode;
    run.index = 5;
    run.regulated = true;
    run.setParameters = [o](clsMahaInterface& maha) {
      const bool is5015 = o.asmMode == "5015";
      // The other mode keeps its stored values.
      RequireAccepted(maha, "SetASMTestParameters",
                      maha.SetASMTestParameters(is5015 ? quorlex::gQEDRAASMTMI5015 : quorlex::gQEDRAASMTMI2525,
                                                is5015 ? o.trlhp : maha.ASM5015TRLHP(),
                                                is5015 ? o.gtrlhp : maha.ASM5015GTRLHP(),
                                                is5015 ? maha.ASM2525TRLHP() : o.trlhp,
                                                is5015 ? maha.ASM2525GTRLHP() : o.gtrlhp));
    };
  } else if (test == "vehsim") {
    run.name = "vehicle simulation";
    run.index = 6;
    run.regulated = true;
    run.setParameters = [o](clsMahaInterface& maha) {
      const auto& f = o.fractions;
      RequireAccepted(maha, "SetVehSimTestParameters",
                      maha.SetVehSimTestParameters(true, false, 0, 0, o.weightLb, o.trlhp50, f[0], f[1], f[2], o.gtrlhp50,
                                                   f[0], f[1], f[2]));
    };
  }
  return run;
}

int RunCalibrateCommand(const CtlOptions& o) {
  quorlex::client::clsMahaInterface maha(ConnectKeepingSignalsOffItsThread(o.bus));
  // From here Ctrl-C aborts the calibration instead of ending quorlexctl.
  quorlex::client::HoldStopSignals();
  // Its closing ends whatever is still running of a calibration started on it.
  quorlex::client::DeviceConnection device(maha, o.port);
  const int status = quorlex::client::RunCalibration(maha, {o.calibration, o.json, UseColour()}, std::cout, std::cerr);
  device.Close();
  return status;
}

int Run(const CLI::App& app, const CtlOptions& o) {
  std::vector<std::string> commands;
  for (const CLI::App* sub : app.get_subcommands()) commands.push_back(sub->get_name());
  const std::string& command = commands.front();
  if (command == "members" || command == "call" || command == "completion" || command == "plot" ||
      command == "calibrate") {
    if (commands.size() > 1) throw UsageError(command + " stands alone: it takes no other command after it");
  }
  if (command == "members") {
    quorlex::client::PrintMembers(std::cout);
    return 0;
  }
  if (command == "completion") {
    std::vector<std::string> members;
    for (const auto& m : quorlex::client::MahaMemberSignatures()) members.push_back(m.name);
    std::map<std::string, std::vector<std::string>> words = o.choiceWords;
    words[" call"] = members;
    std::cout << quorlex::client::BashCompletion(app, "quorlexctl", words, quorlex::client::FileTakers());
    return 0;
  }
  if (command == "call") {
    if (o.member.empty()) throw UsageError("call needs a member name");
    const QVariantList args = quorlex::client::CallArguments(o.member, o.memberArgs);
    quorlex::client::clsMahaInterface maha(ConnectKeepingSignalsOffItsThread(o.bus));
    std::optional<quorlex::client::DeviceConnection> device;
    if (o.portGiven) device.emplace(maha, o.port);
    const bool ok = quorlex::client::CallMember(maha, o.member, args, std::cout);
    if (device) device->Close();
    return ok ? 0 : 1;
  }
  if (command == "plot") {
    quorlex::client::Plot(o.plotRecordingPath, o.plotOutPath, std::cout);
    return 0;
  }
  if (command == "calibrate") return RunCalibrateCommand(o);
  // info, watch, a test, save-losses and lifts, in the order given, on one connection; a job
  // that does not complete ends the chain.
  quorlex::client::clsMahaInterface maha(ConnectKeepingSignalsOffItsThread(o.bus));
  // From here Ctrl-C stops a test or a question instead of ending quorlexctl.
  quorlex::client::HoldStopSignals();
  quorlex::client::DeviceConnection device(maha, o.port);
  // With --json standard output carries the JSON object alone.
  std::ostream& notes = o.json ? std::cerr : std::cout;
  device.Describe(notes);
  int status = 0;
  bool lossesFound = false;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string& word = commands[i];
    // A stop asked for (during the connection, or by the job before) ends the chain.
    if (quorlex::client::StopAsked() || quorlex::client::Interrupted(0)) {
      std::cerr << "quorlexctl: stopped before " << word << " ran\n";
      status = 1;
      break;
    }
    if (word == "info") {
      quorlex::client::PrintDeviceInformation(maha, std::cout, o.json);
    } else if (word == "watch") {
      status = Watch(maha, o.seconds, o.recordPath, std::cerr);
    } else if (word == "test") {
      const quorlex::client::TestRun run = DescribeTestRun(app, o);
      status = quorlex::client::RunTest(maha, run, std::cout, std::cerr);
      lossesFound = run.key == "parasitics" && status == 0;
    } else if (word == "save-losses") {
      status = quorlex::client::SaveLosses(maha, o.yes, lossesFound, notes, std::cerr);
    } else if (word == "lifts") {
      status = quorlex::client::MoveLifts(maha, o.liftsWhere == "up", o.yes, notes, std::cerr);
    }
    if (status != 0) {
      if (i + 1 < commands.size()) std::cerr << "quorlexctl: " << commands[i + 1] << " and what follows not run\n";
      break;
    }
  }
  if (device.Close()) notes << "Disconnected" << std::endl;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app;
  CtlOptions options;
  quorlex::client::DescribeCommandLine(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // A word that names no command is the likeliest slip: say which one it was.
    std::string message = e.what();
    if (app.get_subcommands().empty() && !app.remaining().empty()) message = "unknown command " + app.remaining().front();
    std::cerr << "quorlexctl: " << message << "\nRun quorlexctl --help for the commands and options.\n";
    return quorlex::client::kUsageError;
  }
  quorlex::client::TakeCallsMember(app, options);
  // plot draws with widgets, off screen; the other commands need only the bus.
  const std::unique_ptr<QCoreApplication> qapp = app.get_subcommand("plot")->parsed()
                                                     ? quorlex::client::NewPlotApplication(argc, argv)
                                                     : std::make_unique<QCoreApplication>(argc, argv);
  try {
    return Run(app, options);
  } catch (const UsageError& e) {
    std::cerr << "quorlexctl: " << e.what() << "\nRun quorlexctl --help for the commands and options.\n";
    return quorlex::client::kUsageError;
  } catch (const ClientError& e) {
    std::cerr << "quorlexctl: " << e.what() << "\n";
    return 1;
  }
}
