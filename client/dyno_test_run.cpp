#include "client/dyno_test_run.h"

#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "client/reading_sample.h"
#include "client/stop_signals.h"

namespace quorlex::client {
namespace {

constexpr std::int32_t kInProgress = 1;
constexpr std::int32_t kCompleted = 3;
// The rolls count as at rest below this speed.
constexpr float kRestMph = 0.1f;
// How long the rolls may take to come to rest after a stop.
constexpr double kRestTimeoutSeconds = 120;
constexpr int kPollMs = 50;

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string Clock_(double seconds) {
  char text[16];
  const int s = static_cast<int>(seconds);
  std::snprintf(text, sizeof text, "%02d:%02d", s / 60, s % 60);
  return text;
}

std::string StatusWord(std::int32_t status) {
  switch (status) {
    case 0: return "not run";
    case kInProgress: return "in progress";
    case 2: return "aborted";
    case kCompleted: return "completed";
    default: return "status " + std::to_string(status);
  }
}

// One status line: redrawn in place on a terminal, a line a second elsewhere.
class StatusLine {
 public:
  StatusLine(std::ostream& out, bool terminal, bool colour) : out_(out), terminal_(terminal), colour_(colour) {}
  void Show(const std::string& test, const std::string& stage, const ReadingSample& s,
            const std::optional<TestProgress>& progress) {
    if (!terminal_ && s.seconds - lastShown_ < 1.0 && shown_) return;
    char readings[96];
    std::snprintf(readings, sizeof readings, "%6.1f mph %6.1f hp  %s", double{s.speedMph}, double{s.powerHp},
                  Clock_(s.seconds).c_str());
    std::string line = test + " | " + stage + " | " + readings;
    if (progress) {
      const double part = std::clamp(progress->part, 0.0, 1.0);
      const int filled = static_cast<int>(std::lround(part * 20));
      const std::string bar = std::string(filled, '#') + std::string(20 - filled, '-');
      line += " [" + (colour_ ? "\x1b[32m" + bar + "\x1b[0m" : bar) + "] " +
              std::to_string(static_cast<int>(part * 100)) + "% " + progress->label;
    }
    if (terminal_) {
      out_ << "\r\x1b[2K" << line << std::flush;
    } else {
      out_ << line << "\n" << std::flush;
    }
    shown_ = true;
    lastShown_ = s.seconds;
  }
  void End() {
    if (terminal_ && shown_) out_ << "\n";
    shown_ = false;
  }

 private:
  std::ostream& out_;
  bool terminal_;
  bool colour_;
  bool shown_ = false;
  double lastShown_ = 0;
};

// What the test is doing, as far as a host sees it.
std::string StageWords(clsMahaInterface& maha, const TestRun& run, bool stopRequested, float speedMph) {
  if (stopRequested) return "stopping";
  if (run.regulated) return "holding the target";
  if (maha.WarmupMotorEnable()) return "drive motor on";
  return speedMph >= kRestMph ? "braking to rest" : "starting";
}

struct Outcome {
  bool refused = false;
  bool stopped = false;     // by the person
  bool restTimedOut = false;
  std::int32_t completion = 0;
  std::string refusal;
  double seconds = 0;
  ReadingSample last;
  float peakSpeed = 0;
  float peakPower = 0;
  int rows = 0;
};

}  // namespace

std::string ResultsPath(const std::string& recordPath) {
  const std::string csv = ".csv";
  const bool endsInCsv =
      recordPath.size() > csv.size() && recordPath.compare(recordPath.size() - csv.size(), csv.size(), csv) == 0;
  return (endsInCsv ? recordPath.substr(0, recordPath.size() - csv.size()) : recordPath) + ".results.json";
}

void RequireAccepted(clsMahaInterface& maha, const std::string& setter, std::int32_t status) {
  if (status == 0) return;
  throw ClientError(setter + " refused the value(s): " + maha.ErrorConstantToString(status));
}

int RunTest(clsMahaInterface& maha, const TestRun& run, std::ostream& out, std::ostream& err) {
  const bool terminal = isatty(STDOUT_FILENO) != 0 && !run.json;
  if (run.setParameters) run.setParameters(maha);
  const float rollDiameter = maha.RollDiameter();
  std::unique_ptr<CsvRecording> recording;
  if (!run.recordPath.empty()) recording = std::make_unique<CsvRecording>(run.recordPath);

  Outcome o;
  const std::int32_t started = maha.StartTest(run.index);
  if (started != 0) {
    o.refused = true;
    o.refusal = "StartTest(" + std::to_string(run.index) + ") was refused: " + maha.ErrorConstantToString(started);
  }
  // The warm-up's end is known: its time, counted from the turning rolls.
  std::optional<double> endSeconds;
  if (run.index == 1) endSeconds = maha.WarmupTestTimeSeconds();
  if (run.regulated && run.seconds) endSeconds = run.seconds;

  StatusLine status(run.json ? err : out, terminal, run.colour);
  const auto start = Clock::now();
  float lastAge = -1;
  auto sample = [&](const std::optional<bool> stopRequested) {
    ReadingSample s = TakeSample(maha, Since(start), rollDiameter);
    // A new update of the readings shows as a younger age than the one seen before.
    const float age = maha.TimeSinceLastUpdate();
    const bool fresh = lastAge < 0 || age < lastAge;
    lastAge = age;
    if (run.follower) {
      std::optional<double> updated;
      if (fresh) updated = s.seconds - std::clamp(double{age}, 0.0, 1.0);
      run.follower->Follow(maha, s, updated);
    }
    std::string stage = "waiting for the rolls to stop";
    if (stopRequested) {
      stage = run.follower && !*stopRequested ? run.follower->Stage()
                                              : StageWords(maha, run, *stopRequested, s.speedMph);
    }
    if (fresh && recording) recording->Add(s);
    o.peakSpeed = std::max(o.peakSpeed, s.speedMph);
    o.peakPower = std::max(o.peakPower, s.powerHp);
    std::optional<TestProgress> progress;
    if (run.follower) {
      progress = run.follower->Progress();
    } else if (endSeconds && *endSeconds > 0) {
      progress = TestProgress{s.seconds / *endSeconds, "of " + Clock_(*endSeconds)};
    }
    status.Show(run.name, stage, s, progress);
    o.last = s;
    return s;
  };

  if (!o.refused) {
    bool stopRequested = false;
    while (true) {
      const ReadingSample s = sample(stopRequested);
      if (s.curTest == 0) break;
      if (!stopRequested && run.regulated && run.seconds && s.seconds >= *run.seconds) {
        maha.StopTest();
        stopRequested = true;
      }
      if (Interrupted(kPollMs) && !stopRequested) {
        o.stopped = true;
        stopRequested = true;
        maha.StopTest();
      }
    }
    o.completion = maha.LastTestCompletionStatus();
    // A test that turns the rolls itself is done only once they are at rest, however it
    // ended. A regulated test's rolls are the vehicle's: its driver, not the
    // dynamometer, brings them to rest.
    const auto restStart = Clock::now();
    while (!run.regulated && o.last.speedMph >= kRestMph) {
      if (Since(restStart) > kRestTimeoutSeconds) {
        o.restTimedOut = true;
        break;
      }
      Interrupted(kPollMs * 4);
      sample(std::nullopt);
    }
  }
  status.End();
  o.seconds = Since(start);
  o.rows = recording ? recording->Rows() : 0;

  const bool completed =
      !o.refused && !o.stopped && !o.restTimedOut && (run.regulated ? true : o.completion == kCompleted);
  std::string result = o.refused ? "refused" : o.stopped ? "stopped" : StatusWord(o.completion);
  if (run.regulated && !o.refused && !o.stopped) result = "completed";

  std::ostringstream table;
  QJsonObject j{{"test", QString::fromStdString(run.key.empty() ? run.name : run.key)},
                {"result", QString::fromStdString(result)},
                {"completionStatus", o.completion},
                {"seconds", o.seconds},
                {"peakSpeedMph", double{o.peakSpeed}},
                {"peakPowerHp", double{o.peakPower}},
                {"finalSpeedMph", double{o.last.speedMph}}};
  if (o.refused) j.insert("error", QString::fromStdString(o.refusal));
  if (recording) {
    j.insert("recording", QString::fromStdString(run.recordPath));
    j.insert("rows", o.rows);
  }
  if (run.follower && !o.refused) {
    run.follower->Results(maha, !o.stopped && o.completion == kCompleted, table, j);
  }
  const std::string jsonText = QJsonDocument(j).toJson(QJsonDocument::Compact).toStdString() + "\n";
  bool resultsLost = false;
  if (recording) {
    const std::string path = ResultsPath(run.recordPath);
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    file << jsonText;
    file.flush();
    resultsLost = !file;
    if (resultsLost) err << "quorlexctl: cannot write the results file " << path << "\n";
  }

  if (run.json) {
    out << jsonText;
  } else if (!o.refused) {
    char line[128];
    out << "Result of " << run.name << "\n";
    out << "  Result                 " << result << "\n";
    out << "  Completion status      " << o.completion << " (" << StatusWord(o.completion) << ")\n";
    std::snprintf(line, sizeof line, "  Duration               %.1f s\n", o.seconds);
    out << line;
    std::snprintf(line, sizeof line, "  Peak speed             %.1f mph\n", double{o.peakSpeed});
    out << line;
    std::snprintf(line, sizeof line, "  Peak power             %.1f hp\n", double{o.peakPower});
    out << line;
    std::snprintf(line, sizeof line, "  Final speed            %.2f mph\n", double{o.last.speedMph});
    out << line;
    if (recording) {
      out << "  Recording              " << run.recordPath << " (" << o.rows << " rows)\n";
      out << "  Results file           " << ResultsPath(run.recordPath) << "\n";
    }
    out << table.str();
  }
  out.flush();
  if (o.refused) err << "quorlexctl: " << o.refusal << "\n";
  if (o.stopped) err << "quorlexctl: " << run.name << " stopped by the operator; the rolls are at rest\n";
  if (o.restTimedOut) err << "quorlexctl: the rolls did not come to rest within " << kRestTimeoutSeconds << " s\n";
  if (!completed && !o.refused && !o.stopped && !o.restTimedOut) {
    err << "quorlexctl: " << run.name << " ended " << StatusWord(o.completion) << "\n";
  }
  return completed && !resultsLost ? 0 : 1;
}

}  // namespace quorlex::client
