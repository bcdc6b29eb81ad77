#include "soak/soak_lane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "calibration/calibration_sim_test_support.h"
#include "core/enumerations.h"
#include "core/process_context.h"
#include "server/cls_maha_interface.h"
#include "server/start_routine.h"
#include "sim/virtual_device.h"
#include "support/runtime.h"

namespace quorlex::soak {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMicrosPerHour = 3'600'000'000LL;
constexpr int kWatchMs = 250;
// Log switches ClsCal, ComErr and DynTst: every failure and every procedure's trace,
// not every frame.
constexpr int kLogControl = 1 | 2 | 8;
constexpr float kWarmupSeconds = 60.0f;
constexpr int kWarmupCeilingMs = 600'000;
constexpr int kCoastCeilingMs = 900'000;
constexpr int kCalibrationCeilingMs = 600'000;
constexpr int kStopCeilingMs = 60'000;
constexpr int kRestCeilingMs = 180'000;
constexpr int kIdleMs = 30'000;
// A coast timed by the speed samples agrees with the controller's stopwatch to 0.3 s on
// a clean line; a poll given up after three lost replies leaves 1.3 s between two
// samples, and the averaged speed then lags by up to that much at a crossing.
constexpr double kCoastAgreementSeconds = 0.3 + 1.3;
constexpr int kConnectTries = 3;

class Lane {
 public:
  explicit Lane(const SoakOptions& options)
      : options_(options), platform_(PlatformOptions(options)), programFolder_(fs::path(options.folder) / "app/bin") {
    fs::create_directories(programFolder_);
    fs::create_directories(fs::path(options.folder) / "app/LOGS");
    std::ofstream(programFolder_ / "Quorlex.INI") << "[LogControl]\nRawSetting=" << kLogControl << "\n";
    platform_.SetExecutablePath(programFolder_ / "quorlex-server");
    Main(ctx_, "", [] { return false; });
    sim::SimConfig config;
    config.seed = options.seed;
    device_ = std::make_unique<sim::VirtualDevice>(platform_, config);
    sim::FaultSwitches& faults = device_->Machine().Faults();
    faults.lose_reply.rate = options.lostRate;
    faults.damage_checksum.rate = options.damagedRate;
    ledger_ = std::make_unique<FaultLedger>(platform_, *device_);
    object_ = std::make_unique<clsMahaInterface>(ctx_);
    dyne().Init(true, 1, 9600, "N");
  }

  ~Lane() {
    platform_.Cancel(watchEvent_);
    platform_.Cancel(hourEvent_);
    // The object's release still talks to the controller.
    object_.reset();
    ledger_.reset();
    device_.reset();
  }

  SoakReport Run() {
    const std::int64_t end = platform_.NowMicros() + static_cast<std::int64_t>(options_.hours * kMicrosPerHour);
    WatchLater();
    // Room for every sample first, so that the samples do not count their own growth.
    report_.hourly.reserve(static_cast<std::size_t>(options_.hours) + 2);
    SampleEachHour();
    const std::vector<std::function<void()>> jobs = {
        [this] { ConnectLane(); },
        [this] { LowerLifts(); },
        [this] { Warmup(); },
        [this] { TimedTest("parasitics", gQEDRATIParasitics, [this] { CheckParasitics(); }); },
        [this] { TimedTest("coastdown", gQEDRATICoastDown, [this] { CheckCoastdown(); }); },
        [this] { ConstantSpeed(); },
        [this] { Asm(); },
        [this] { VehicleSimulation(); },
        [this] { Calibrate("load cell calibration", gQEDRAAIIPAU1Torque); },
        [this] { Calibrate("left scale calibration", gQEDRAAIILeftScale); },
        [this] { Calibrate("right scale calibration", gQEDRAAIIRightScale); },
        [this] { DisconnectLane(); },
    };
    for (std::size_t i = 0; platform_.NowMicros() < end; i = (i + 1) % jobs.size()) jobs[i]();
    DisconnectLane();
    Finish();
    return std::move(report_);
  }

 private:
  static VirtualPlatform::Options PlatformOptions(const SoakOptions& options) {
    VirtualPlatform::Options o;
    o.startTick = options.startTick;
    return o;
  }

  clsMahaInterface& dyne() { return *object_; }
  sim::Controller& machine() { return device_->Machine(); }
  void Finding(const std::string& text) {
    report_.findings.push_back(FormatNumber(static_cast<double>(platform_.NowMicros()) / 3.6e9, "0.000") + " h: " + text);
  }

  // The host's view, every 250 ms: how old the readings are while the cycle polls.
  void WatchLater() {
    watchEvent_ = platform_.ScheduleAt(platform_.NowMicros() + kWatchMs * 1000, [this] {
      watchEvent_ = 0;
      if (ctx_.Connected && ctx_.AutoUpdateEnabled) {
        if (!live_ && ctx_.cycle.LastUpdateTicks != updateAtConnect_) {
          live_ = true;
          ledger_->Watch(true);
        }
        if (live_) {
          const double age = dyne().TimeSinceLastUpdate();
          report_.longestUpdateAgeSeconds = std::max(report_.longestUpdateAgeSeconds, age);
          report_.shortestUpdateAgeSeconds = std::min(report_.shortestUpdateAgeSeconds, age);
        }
      }
      WatchLater();
    });
  }

  void SampleEachHour() {
    hourEvent_ = platform_.ScheduleAt(platform_.NowMicros() + kMicrosPerHour, [this] {
      hourEvent_ = 0;
      report_.hourly.push_back(ProbeResources());
      SampleEachHour();
    });
  }

  void ConnectLane() {
    for (int i = 0; i < kConnectTries; ++i) {
      ++report_.connects;
      updateAtConnect_ = ctx_.cycle.LastUpdateTicks;
      if (dyne().Connect()) return;
      ++report_.failedConnects;
    }
    Finding("no connection in " + std::to_string(kConnectTries) + " tries");
  }

  void DisconnectLane() {
    if (!ctx_.Connected) return;
    dyne().DisConnect();
    live_ = false;
    ledger_->Watch(false);
    platform_.RunFor(kIdleMs);
  }

  // The weight scale calibration leaves the lifts up; the tests want them down.
  void LowerLifts() {
    if (!ctx_.Connected || !dyne().LiftEnable()) return;
    JobTally& tally = report_.jobs["lifts down"];
    ++tally.started;
    if (const std::int32_t status = dyne().LowerLifts(true, false); status != gQEDRAErrNoError) {
      Refused(tally, "lifts down", status);
      return;
    }
    if (!RunUntil([this] { return !dyne().LiftStatus(); }, kStopCeilingMs)) {
      ++tally.unended;
      Finding("the lifts did not come down");
      return;
    }
    ++tally.completed;
  }

  bool RunUntil(const std::function<bool()>& pred, int maxMs) { return platform_.RunUntil(pred, maxMs); }
  bool TestEnded(int maxMs) {
    return RunUntil([this] { return dyne().CurTest() == gQEDRATINoTest; }, maxMs);
  }

  // The lane leaves the dynamometer ready for the next job, so no start is refused.
  void Refused(JobTally& tally, const std::string& name, std::int32_t status) {
    ++tally.refused;
    Finding(name + " refused with " + std::to_string(status) + " (test " + std::to_string(dyne().CurTest()) +
            ", calibration " + std::to_string(ctx_.calibration.ActiveCalibration) + ", completion statuses " +
            std::to_string(ctx_.testControl.LTCS) + "/" + std::to_string(ctx_.testControl.PDTS_CS) + "/" +
            std::to_string(ctx_.calibration.LCWS_CS) + ", lifts " + (ctx_.store.LiftEnable ? "up" : "down") + ")");
  }

  // Starts a test, waits for its end, and books how it went; true when it completed.
  bool Book(const std::string& name, const std::function<std::int32_t()>& start, int ceilingMs) {
    JobTally& tally = report_.jobs[name];
    ++tally.started;
    if (const std::int32_t status = start(); status != gQEDRAErrNoError) {
      Refused(tally, name, status);
      return false;
    }
    if (!TestEnded(ceilingMs)) {
      ++tally.unended;
      Finding(name + " still running after " + std::to_string(ceilingMs / 1000) + " s");
      dyne().StopTest();
      TestEnded(kStopCeilingMs);
      return false;
    }
    const bool completed = dyne().LastTestCompletionStatus() == gQEDRALTCSICompleted;
    ++(completed ? tally.completed : tally.aborted);
    return completed;
  }

  void Warmup() {
    if (!ctx_.Connected) return;
    dyne().SetConstantLoadTestParameters(150.0f, 0.0f);
    dyne().SetWarmupTestParameters(kWarmupSeconds);
    const std::int64_t started = platform_.NowMicros();
    if (!Book("warm-up", [this] { return dyne().StartTest(gQEDRATIWarmup); }, kWarmupCeilingMs)) return;
    const double took = static_cast<double>(platform_.NowMicros() - started) / 1e6;
    if (took < kWarmupSeconds) Finding("warm-up of " + FormatNumber(kWarmupSeconds, "0") + " s ended after " + FormatNumber(took, "0.0") + " s");
  }

  void TimedTest(const std::string& name, std::int32_t test, const std::function<void()>& check) {
    if (!ctx_.Connected) return;
    if (Book(name, [this, test] { return dyne().StartTest(test); }, kCoastCeilingMs)) check();
  }

  void CoastAgrees(const std::string& what, std::int32_t tickMs, float stopwatchSeconds) {
    if (std::fabs(tickMs / 1000.0 - stopwatchSeconds) <= kCoastAgreementSeconds) return;
    Finding(what + ": crossing ticks " + std::to_string(tickMs) + " ms, stopwatch " + FormatNumber(stopwatchSeconds, "0.000") + " s");
  }

  void CheckParasitics() {
    const ParasiticsWork& p = ctx_.testControl.Parasitics;
    for (std::size_t i = 0; i < p.TickTime.size(); ++i) CoastAgrees("parasitics window " + std::to_string(i), p.TickTime[i], p.StopwatchTime[i]);
  }

  void CheckCoastdown() {
    const CoastdownWork& c = ctx_.testControl.Coastdown;
    for (std::size_t w = 0; w < c.Results.size(); ++w) CoastAgrees("coastdown window " + std::to_string(w), c.Results[w].TickTime, c.Results[w].StopwatchTime);
  }

  // A regulated test with the driver at `mph` for `holdMs`, stopped by the host; then
  // the driver lets go and the rolls come to rest.
  void Regulated(const std::string& name, std::int32_t test, double mph, int holdMs) {
    if (!ctx_.Connected) return;
    JobTally& tally = report_.jobs[name];
    ++tally.started;
    machine().Car().Drive(mph);
    if (const std::int32_t status = dyne().StartTest(test); status != gQEDRAErrNoError) {
      Refused(tally, name, status);
    } else {
      platform_.RunFor(holdMs);
      dyne().StopTest();
      if (!TestEnded(kStopCeilingMs)) {
        ++tally.unended;
        Finding(name + " did not end after its stop");
      } else {
        ++(dyne().LastTestCompletionStatus() == gQEDRALTCSICompleted ? tally.completed : tally.aborted);
      }
    }
    // The driver lets go and brakes the rolls to rest.
    machine().Car().Drive(0);
    machine().Car().HoldBrakes(true);
    if (!RunUntil([this] { return machine().TrueSpeedMph() < 0.1; }, kRestCeilingMs)) Finding(name + ": the rolls did not come to rest");
    machine().Car().HoldBrakes(false);
  }

  void ConstantSpeed() {
    if (!ctx_.Connected) return;
    dyne().SetConstantSpeedTestParameters(30.0f, 0.0f);
    dyne().SetConstantTargetTestingMode(gQEDRACTTMISpeed);
    Regulated("constant speed", gQEDRATIConstantTarget, 50.0, 30'000);
  }

  void Asm() {
    if (!ctx_.Connected) return;
    dyne().SetASMTestParameters(gQEDRAASMTMI5015, 10.0f, 2.0f, 12.0f, 3.0f);
    Regulated("ASM 5015", gQEDRATIASM, 15.45, 20'000);
  }

  void VehicleSimulation() {
    if (!ctx_.Connected) return;
    dyne().SetVehSimTestParameters(false, false, 0.0f, 0.0f, 3500.0f, 10.0f, 0.35f, 0.1f, 0.55f, 0.0f, 0.0f, 0.0f, 0.0f);
    Regulated("vehicle simulation", gQEDRATIVehSim, 40.0, 30'000);
  }

  void Calibrate(const std::string& name, QEDRAAnalogInputIndeces input) {
    if (!ctx_.Connected) return;
    JobTally& tally = report_.jobs[name];
    ++tally.started;
    calibration_test::WizardOperator op(platform_, ctx_.calibration, machine());
    if (const std::int32_t status = dyne().SpanAnalogInput(input); status != gQEDRAErrNoError) {
      Refused(tally, name, status);
      return;
    }
    op.Start();
    if (!RunUntil([this] { return ctx_.calibration.ActiveCalibration == 0; }, kCalibrationCeilingMs)) {
      ++tally.unended;
      Finding(name + " still open after " + std::to_string(kCalibrationCeilingMs / 1000) + " s");
      cmdAbort_Click(ctx_.calibration);
      RunUntil([this] { return ctx_.calibration.ActiveCalibration == 0; }, kStopCeilingMs);
      return;
    }
    ++(ctx_.calibration.LCWS_CS == gQEDRALTCSICompleted ? tally.completed : tally.aborted);
  }

  void Finish() {
    const LinkState& link = ctx_.link;
    report_.virtualMs = platform_.NowMicros() / 1000;
    report_.books = ledger_->Count();
    report_.timeoutErrors = link.TimeoutErrorCount;
    report_.checksumErrors = link.ChecksumErrorCount;
    report_.lineErrors = link.LineErrorCount;
    report_.parseErrors = link.ParseErrorCount;
    report_.deviceErrors = link.DeviceErrorCount;
    report_.nakErrors = link.NakCount;
    report_.autoUpdateErrorCount = dyne().AutoUpdateErrorCount();
    report_.longestQuietMs = ledger_->LongestQuietMicros() / 1000;
    for (const auto& entry : fs::directory_iterator(fs::path(options_.folder) / "app/LOGS")) {
      report_.logBytes += entry.file_size();
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        if (line.find("Timeout waiting for DyneReadingsBusy") != std::string::npos) ++report_.suspendTimeouts;
      }
    }
  }

  const SoakOptions& options_;
  VirtualPlatform platform_;
  fs::path programFolder_;
  ProcessContext ctx_{platform_};
  std::unique_ptr<sim::VirtualDevice> device_;
  std::unique_ptr<FaultLedger> ledger_;
  std::unique_ptr<clsMahaInterface> object_;
  SoakReport report_;
  std::uint64_t watchEvent_ = 0;
  std::uint64_t hourEvent_ = 0;
  bool live_ = false;
  std::int32_t updateAtConnect_ = 0;
};

}  // namespace

SoakReport RunSoak(const SoakOptions& options) { return Lane(options).Run(); }

std::string FormatReport(const SoakReport& r, const SoakOptions& o, double wallSeconds) {
  std::ostringstream out;
  const FaultLedger::Books& b = r.books;
  out << "soak: " << FormatNumber(r.virtualMs / 3.6e6, "0.00") << " h of virtual time in " << FormatNumber(wallSeconds, "0.0")
      << " s, tick counter from " << o.startTick << ", " << FormatNumber(o.lostRate * 100, "0.0") << " % replies lost, "
      << FormatNumber(o.damagedRate * 100, "0.0") << " % damaged\n";
  out << "line: " << b.frames << " frames; injected " << b.lost << " lost and " << b.damaged << " damaged replies\n";
  out << "  lost:    " << b.resends << " resent + " << b.timedOut << " given up (TimeoutErrorCount " << r.timeoutErrors << ")\n";
  out << "  damaged: " << b.asksAgain << " asked again + " << b.checksumFailed << " given up (ChecksumErrorCount "
      << r.checksumErrors << ")\n";
  out << "  other counts: line " << r.lineErrors << ", parse " << r.parseErrors << ", device " << r.deviceErrors << ", NAK "
      << r.nakErrors << "; AutoUpdateErrorCount " << r.autoUpdateErrorCount << "; abandoned " << b.abandoned
      << ", stray NAKs " << b.strayNaks << "\n";
  out << "connects: " << r.connects << " (" << r.failedConnects << " failed)\n";
  for (const auto& [name, t] : r.jobs) {
    out << "  " << name << ": " << t.started << " started, " << t.completed << " completed, " << t.aborted << " aborted, "
        << t.refused << " refused, " << t.unended << " unended\n";
  }
  out << "stalls: longest quiet line " << r.longestQuietMs << " ms, readings' age " << FormatNumber(r.shortestUpdateAgeSeconds, "0.000")
      << " to " << FormatNumber(r.longestUpdateAgeSeconds, "0.000") << " s, suspend time-outs " << r.suspendTimeouts << "\n";
  out << "hour   heap KiB   RSS KiB   fds\n";
  for (std::size_t h = 0; h < r.hourly.size(); ++h) {
    const Resources& s = r.hourly[h];
    char line[80];
    std::snprintf(line, sizeof line, "%4zu %10zu %9zu %5d\n", h + 1, s.heapBytes / 1024, s.residentKiB, s.descriptors);
    out << line;
  }
  out << "log: " << r.logBytes << " bytes\n";
  for (const std::string& f : r.findings) out << "finding: " << f << "\n";
  return out.str();
}

}  // namespace quorlex::soak
