/*
 * Runs one dynamometer test from the busy check to the exit code. RunTest writes the parameters,
 * starts the test, then polls samples until the server reports no current test, and after that
 * waits for the rolls to rest unless a vehicle drives them. The lambdas inside it share the phase,
 * the stop speed and one Outcome, which the loops fill and the closing part turns into a table or
 * JSON, a results file and messages on err. A refusal or a lost server does not return early: it
 * goes through the same closing part, so it is reported in the same form.
 */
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
#include "client/readings_watchdog.h"
#include "client/refusal_cause.h"
#include "client/running_work.h"
#include "client/stop_signals.h"

namespace quorlex::client {
namespace {

constexpr std::int32_t kInProgress = 1;
constexpr std::int32_t kCompleted = 3;
// The rolls count as at rest below this speed.
constexpr float kRestMph = 0.1f;
// How long the rolls may take to come to rest after a stop.
constexpr double kRestTimeoutSeconds = 120;
// The polling loops have no sleep of their own; this goes to Interrupted in each round, and four
// times as much (200 ms) while waiting for rest.
constexpr int kPollMs = 50;

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Cuts off the fraction and lets minutes run past 59: 59.9 gives "00:59", 3725 gives "62:05".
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
    // Off a terminal, a line is dropped until a full second of sample time has passed since the
    // last one: after a line at 3.0 s, 3.9 s is skipped and 4.0 s is shown. The first line, and
    // the first after a Note, pass at once because shown_ is false.
    if (!terminal_ && s.seconds - lastShown_ < 1.0 && shown_) return;
    char readings[96];
    std::snprintf(readings, sizeof readings, "%6.1f mph %6.1f hp  %s", double{s.speedMph}, double{s.powerHp},
                  Clock_(s.seconds).c_str());
    std::string line = test + " | " + stage + " | " + readings;
    if (progress) {
      // Callers may pass a part outside 0 to 1, such as a test running over its time. Unclamped,
      // it would make one of the two string lengths below negative. A part of 0.625 gives 13
      // marks, 7 dashes and "62%": the bar rounds, the percentage is cut.
      const double part = std::clamp(progress->part, 0.0, 1.0);
      const int filled = static_cast<int>(std::lround(part * 20));
      const std::string bar = std::string(filled, '#') + std::string(20 - filled, '-');
      line += " [" + (colour_ ? "\x1b[32m" + bar + "\x1b[0m" : bar) + "] " +
              std::to_string(static_cast<int>(part * 100)) + "% " + progress->label;
    }
    if (terminal_) {
      // Goes back to the first column and erases the line, so a shorter text leaves nothing of a
      // longer one behind.
      out_ << "\r\x1b[2K" << line << std::flush;
    } else {
      out_ << line << "\n" << std::flush;
    }
    shown_ = true;
    lastShown_ = s.seconds;
  }
  // Moves a terminal off the redrawn line, so that the results begin on a line of their own.
  void End() {
    if (terminal_ && shown_) out_ << "\n";
    shown_ = false;
  }
  // A line of its own on err, above the status line, which is drawn again at the next Show.
  void Note(std::ostream& err, const std::string& text) {
    if (terminal_ && shown_) out_ << "\r\x1b[2K" << std::flush;
    err << text << "\n" << std::flush;
    shown_ = false;
  }

 private:
  std::ostream& out_;
  bool terminal_;
  bool colour_;
  bool shown_ = false;
  double lastShown_ = 0;
};

// The rolls' way down to rest from the speed they had when the wait began.
TestProgress RestProgress(float speedMph, float fromMph, const std::string& label) {
  // From 40 mph, a speed of 10 mph gives 0.75. A wait that begins at or below the rest speed
  // counts as done, which also keeps a zero start speed out of the division. Rolls faster than at
  // the start give a negative part, which Show clamps to 0.
  const double part = fromMph > kRestMph ? 1.0 - double{speedMph} / double{fromMph} : 1.0;
  return TestProgress{part, label};
}

std::string Mph(float v) {
  char text[24];
  std::snprintf(text, sizeof text, "%.1f mph", double{v});
  return text;
}

// How a run ended, on quorlexctl's side; the test's own completion status is the server's.
enum class Ending { Ran, Refused, Stopped, SecondsUp, Lost };

// Filled while the run goes on and read once it is over. The ending stays Ran when the server ends
// the test by itself; only then does the completion status decide whether the run succeeded.
struct Outcome {
  Ending ending = Ending::Ran;
  bool restTimedOut = false;
  std::int32_t completion = 0;
  std::string reason;  // a refusal, or why the readings were lost
  double seconds = 0;
  ReadingSample last;
  float peakSpeed = 0;
  float peakPower = 0;
  int rows = 0;
  // The target's deviation, summed over the updates while the target was held.
  double deviationSum = 0;
  int deviationCount = 0;
};

// Where the rolls stand after the run: at rest, or turned by whom.
std::string RollsWords(const TestRun& run, const Outcome& o) {
  // Strictly below, as the wait in RunTest goes on at exactly kRestMph: both must agree on what
  // rest is.
  if (o.last.speedMph < kRestMph) return "the rolls are at rest";
  if (run.regulated) {
    return "the rolls turn at " + Mph(o.last.speedMph) + ": the vehicle drives them, the dynamometer's regulator is off";
  }
  return "the rolls still turn at " + Mph(o.last.speedMph);
}

}  // namespace

// The ending must match in case and have something before it: "run.csv" gives "run.results.json",
// while "RUN.CSV" gives "RUN.CSV.results.json" and a bare ".csv" keeps its name in front.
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
  // With JSON the status lines go to err, one a second, and out carries the JSON object alone,
  // even when stdout is a terminal.
  const bool terminal = isatty(STDOUT_FILENO) != 0 && !run.json;
  Outcome o;
  o.reason = BusyRefusal(maha, "test");
  // From here on, each step that touches the test or the recording checks for a refusal. A busy
  // server thus keeps its parameters, and no recording is created.
  if (!o.reason.empty()) o.ending = Ending::Refused;
  // Parameters go in before StartTest; a setter that throws leaves RunTest with no test started.
  if (o.ending != Ending::Refused && run.setParameters) run.setParameters(maha);
  const float rollDiameter = maha.RollDiameter();
  std::unique_ptr<CsvRecording> recording;
  // Created before StartTest, so a recording that throws on creation does so while no test runs.
  // When StartTest then refuses, the recording exists already and the results file is still
  // written.
  if (!run.recordPath.empty() && o.ending != Ending::Refused) recording = std::make_unique<CsvRecording>(run.recordPath);

  if (o.ending != Ending::Refused) {
    const std::int32_t started = maha.StartTest(run.index);
    if (started != 0) {
      o.ending = Ending::Refused;
      o.reason = "StartTest(" + std::to_string(run.index) + ") was refused: " + maha.ErrorConstantToString(started);
      if (const std::string cause = RefusalCause(maha); !cause.empty()) o.reason += ", because " + cause;
    }
  }
  // The warm-up's end is known: its time, counted from the turning rolls.
  std::optional<double> endSeconds;
  // Only the warm-up and a regulated test with seconds have an end known in time; the others get
  // no bar from the clock.
  if (run.index == 1) endSeconds = maha.WarmupTestTimeSeconds();
  if (run.regulated && run.seconds) endSeconds = run.seconds;

  StatusLine status(run.json ? err : out, terminal, run.colour);
  const auto start = Clock::now();
  // Negative means no sample has been seen, so the first one counts as fresh.
  float lastAge = -1;
  // Tells the two times apart when the motor is off: before it has started, and after its time is
  // up.
  bool motorWasOn = false;
  // Where the rolls were when the wait for rest began.
  float stopSpeed = 0;
  // Moves forward only. A test that ends by itself goes from Running straight to Resting; Stopping
  // comes in when the seconds are up or the operator interrupts.
  enum class Phase { Running, Stopping, Resting } phase = Phase::Running;
  auto sample = [&] {
    ReadingSample s = TakeSample(maha, Since(start), rollDiameter);
    // A new update of the readings shows as a younger age than the one seen before.
    const float age = maha.TimeSinceLastUpdate();
    // Polling may read the same update several times. With ages of 0.02, 0.07, 0.12 and then 0.03
    // s, only the first and the last sample are fresh, so one update is not recorded or averaged
    // twice.
    const bool fresh = lastAge < 0 || age < lastAge;
    lastAge = age;
    std::string stage;
    std::optional<TestProgress> progress;
    if (phase == Phase::Running) {
      // A follower follows the test's own course only: what comes after a stop is none of it.
      if (run.follower) {
        std::optional<double> updated;
        // Dates the update itself, not the poll: a sample at 12.50 s with an age of 0.03 s gives
        // 12.47 s. The clamp keeps an odd age from moving the time forward, or back by more than a
        // second.
        if (fresh) updated = s.seconds - std::clamp(double{age}, 0.0, 1.0);
        // Follow must come before Stage and Progress, so that both can speak of this sample and
        // not the one before.
        run.follower->Follow(maha, s, updated);
        stage = run.follower->Stage();
        progress = run.follower->Progress();
      } else if (run.regulated) {
        stage = "holding the target";
        if (endSeconds) progress = TestProgress{s.seconds / *endSeconds, "of " + Clock_(*endSeconds)};
      } else if (maha.WarmupMotorEnable()) {
        motorWasOn = true;
        stage = "drive motor on";
        if (endSeconds && *endSeconds > 0) progress = TestProgress{s.seconds / *endSeconds, "of " + Clock_(*endSeconds)};
      } else if (motorWasOn) {
        // The time is up and the motor off; the test ends once the rolls are at rest.
        if (stopSpeed <= 0) stopSpeed = s.speedMph;
        stage = "braking to rest";
        progress = RestProgress(s.speedMph, stopSpeed, "to rest");
      } else {
        stage = "starting";
      }
    } else {
      if (stopSpeed <= 0) stopSpeed = s.speedMph;
      stage = phase == Phase::Stopping ? "stopping: waiting for the server to end the test"
                                       : "waiting for the rolls to come to rest";
      // No bar once the rolls are at rest, nor for a regulated test, where the end of the stop
      // does not depend on the rolls' speed.
      if (s.speedMph >= kRestMph && !run.regulated) {
        progress = RestProgress(s.speedMph, stopSpeed, "to rest (at most " + Clock_(kRestTimeoutSeconds) + ")");
      }
    }
    // Recorded in every phase, so the recording also covers the stop and the way down to rest.
    if (fresh && recording) recording->Add(s);
    if (fresh && run.target && phase == Phase::Running) {
      // Sums distances without sign, so deviations above and below do not cancel: a target of 50
      // with samples of 49.5 and 50.3 adds 0.5 and 0.3, a mean of 0.4. Updates after a stop are
      // left out, since the target is no longer held.
      o.deviationSum += std::fabs(run.target->measure(s) - run.target->value);
      ++o.deviationCount;
    }
    // Peaks take in each sample, fresh or not, and those after a stop too.
    o.peakSpeed = std::max(o.peakSpeed, s.speedMph);
    o.peakPower = std::max(o.peakPower, s.powerHp);
    status.Show(run.name, stage, s, progress);
    // The wait for rest, stillWaiting and the final speed read this copy, so it must be kept on
    // each call.
    o.last = s;
    return s;
  };
  // A stop the server could not pass on to the controller is said at once.
  auto stop = [&] {
    // A failing answer changes only what is said: the caller goes on polling until the server
    // reports the test ended.
    const std::int32_t stopped = maha.StopTest();
    if (stopped != 0) {
      status.Note(err, "quorlexctl: StopTest answered " + std::to_string(stopped) + " (" +
                           maha.ErrorConstantToString(stopped) +
                           "): the controller may not have taken the stop; the drive motor may still be running");
    }
  };
  // What a second Ctrl-C during the stop is told.
  auto stillWaiting = [&] {
    const std::string what =
        phase == Phase::Stopping
            ? "the server to end the " + run.name + " (CurTest " + std::to_string(o.last.curTest) + ")"
            : "the rolls to come to rest: " + Mph(o.last.speedMph) + " now, at rest below " + Mph(kRestMph) +
                  ", at most " + Clock_(kRestTimeoutSeconds);
    status.Note(err, "quorlexctl: still stopping safely, waiting for " + what);
  };
  // The readings no longer tell what the machine does: stop what can be stopped.
  auto lost = [&](const std::string& why) {
    o.ending = Ending::Lost;
    o.reason = why;
    // While resting the test has already ended on the server, so there is nothing to stop.
    if (phase == Phase::Resting) return;
    try {
      maha.StopTest();
    } catch (const ClientError&) {
      // Sent on a best effort: the server or its line may be what failed.
    }
  };

  if (o.ending != Ending::Refused) {
    ReadingsWatchdog readings;
    try {
      while (true) {
        // Checked before the sample, so that readings found lost are not shown or recorded.
        if (const std::string why = readings.Check(maha); !why.empty()) {
          lost(why);
          break;
        }
        const ReadingSample s = sample();
        // The regular way out, after a stop as well: StopTest only asks, and the test is over when
        // the server no longer names a current one.
        if (s.curTest == 0) break;
        // Moving to Stopping makes this happen once; later rounds only wait for the server to end
        // the test.
        if (phase == Phase::Running && run.regulated && run.seconds && s.seconds >= *run.seconds) {
          o.ending = Ending::SecondsUp;
          phase = Phase::Stopping;
          stop();
        }
        if (Interrupted(kPollMs)) {
          // Only the first interrupt stops the test. One that comes after the seconds ran out
          // leaves the ending as SecondsUp, so the run still counts as completed.
          if (phase == Phase::Running) {
            o.ending = Ending::Stopped;
            phase = Phase::Stopping;
            stop();
          } else {
            stillWaiting();
          }
        }
      }
      // Read after the current test has cleared, so that it is the status of this run; a lost run
      // keeps 0.
      if (o.ending != Ending::Lost) o.completion = maha.LastTestCompletionStatus();
      // A test that turns the rolls itself is done only once they are at rest, however it
      // ended. A regulated test's rolls are the vehicle's: its driver, not the
      // dynamometer, brings them to rest.
      phase = Phase::Resting;
      // Clears the speed kept from braking or stopping, so the bar for this wait starts from the
      // speed at its own beginning.
      stopSpeed = 0;
      const auto restStart = Clock::now();
      // Starts from the last sample of the loop above: rolls already below the rest speed skip the
      // wait.
      while (o.ending != Ending::Lost && !run.regulated && o.last.speedMph >= kRestMph) {
        // The limit counts from the end of the test, not from the stop. Running out of it makes
        // the run fail even when the server called the test completed.
        if (Since(restStart) > kRestTimeoutSeconds) {
          o.restTimedOut = true;
          break;
        }
        // An interrupt here is answered but does not cut the wait short.
        if (Interrupted(kPollMs * 4)) stillWaiting();
        if (const std::string why = readings.Check(maha); !why.empty()) {
          lost(why);
          break;
        }
        sample();
      }
    } catch (const ServerLeft&) {
      // Any server call in either loop can end up here, which leaves both loops at once.
      o.ending = Ending::Lost;
      o.reason = "the Quorlex server left the bus during the test";
    }
  }
  status.End();
  o.seconds = Since(start);
  o.rows = recording ? recording->Rows() : 0;
  // Set apart from other losses because a server that has gone can no longer be asked for the
  // follower's results.
  const bool serverLeft = o.ending == Ending::Lost && maha.ServerGone();

  // A regulated test ends when it is stopped: at its seconds that is its completion.
  const bool completed = !o.restTimedOut && (o.ending == Ending::SecondsUp ||
                                             (o.ending == Ending::Ran && o.completion == kCompleted));
  // The server's word stands for runs that ended by themselves or were stopped by the operator;
  // the other endings replace it. A regulated test that held its seconds thus reads "completed"
  // whatever status its StopTest left.
  std::string result = StatusWord(o.completion);
  if (o.ending == Ending::Refused) result = "refused";
  if (o.ending == Ending::Lost) result = "failed";
  if (o.ending == Ending::SecondsUp) result = "completed";
  std::string how;
  if (o.ending == Ending::Stopped) how = "stopped by the operator";
  if (o.ending == Ending::SecondsUp) {
    char text[64];
    // The seconds are present here: SecondsUp is set only after a check that they are.
    std::snprintf(text, sizeof text, "held the target for its %.0f s, then stopped", *run.seconds);
    how = text;
  }
  if (o.ending == Ending::Lost) how = o.reason;

  std::ostringstream table;
  QJsonObject j{{"test", QString::fromStdString(run.key.empty() ? run.name : run.key)},
                {"result", QString::fromStdString(result)},
                {"completionStatus", o.completion},
                {"seconds", o.seconds},
                {"peakSpeedMph", double{o.peakSpeed}},
                {"peakPowerHp", double{o.peakPower}},
                {"finalSpeedMph", double{o.last.speedMph}}};
  if (o.ending == Ending::Stopped) j.insert("stoppedBy", "operator");
  if (run.target) {
    QJsonObject target{{"value", run.target->value}, {"unit", QString::fromStdString(run.target->unit)}};
    // Left out when no update was counted, as there is no mean to give.
    if (o.deviationCount > 0) target.insert("meanDeviation", o.deviationSum / o.deviationCount);
    j.insert("target", target);
  }
  if (o.ending == Ending::Refused || o.ending == Ending::Lost) j.insert("error", QString::fromStdString(o.reason));
  if (recording) {
    j.insert("recording", QString::fromStdString(run.recordPath));
    j.insert("rows", o.rows);
  }
  // A test without a follower has no check of its own and passes.
  bool checkPassed = true;
  if (run.follower && o.ending != Ending::Refused && !serverLeft) {
    // Must run before the JSON text is made, because it adds fields to j as well as rows to the
    // table. A stopped run is passed as not completed.
    checkPassed = run.follower->Results(maha, o.ending == Ending::Ran && o.completion == kCompleted, table, j);
  }
  const std::string jsonText = QJsonDocument(j).toJson(QJsonDocument::Compact).toStdString() + "\n";
  bool resultsLost = false;
  if (recording) {
    const std::string path = ResultsPath(run.recordPath);
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    file << jsonText;
    // Flushed before the stream is tested, so that a write failing only when the buffer empties is
    // noticed too.
    file.flush();
    resultsLost = !file;
    if (resultsLost) err << "quorlexctl: cannot write the results file " << path << "\n";
  }

  if (run.json) {
    // Written for a refusal as well, with the reason under "error"; the table below is left out
    // then.
    out << jsonText;
  } else if (o.ending != Ending::Refused) {
    char line[160];
    out << "Result of " << run.name << "\n";
    out << "  Result                 " << result << (how.empty() ? "" : ": " + how) << "\n";
    if (o.ending != Ending::Lost) {
      out << "  Completion status      " << o.completion << " (" << StatusWord(o.completion) << ")\n";
    }
    std::snprintf(line, sizeof line, "  Duration               %.1f s\n", o.seconds);
    out << line;
    std::snprintf(line, sizeof line, "  Peak speed             %.1f mph\n", double{o.peakSpeed});
    out << line;
    std::snprintf(line, sizeof line, "  Peak power             %.1f hp\n", double{o.peakPower});
    out << line;
    std::snprintf(line, sizeof line, "  Final speed            %.2f mph%s\n", double{o.last.speedMph},
                  run.regulated && o.last.speedMph >= kRestMph ? " (the vehicle drives the rolls)" : "");
    out << line;
    if (run.target) {
      std::snprintf(line, sizeof line, "  Target                 %.1f %s\n", run.target->value, run.target->unit.c_str());
      out << line;
      if (!run.target->explanation.empty()) out << "                         " << run.target->explanation << "\n";
      if (o.deviationCount > 0) {
        std::snprintf(line, sizeof line, "  Mean deviation         %.2f %s (over %d updates while held)\n",
                      o.deviationSum / o.deviationCount, run.target->unit.c_str(), o.deviationCount);
        out << line;
      }
    }
    if (recording) {
      out << "  Recording              " << run.recordPath << " (" << o.rows << " rows)\n";
      out << "  Results file           " << ResultsPath(run.recordPath) << "\n";
    }
    out << table.str();
  }
  // Flushed before the messages on err, so that they follow the results where both go to the same
  // terminal.
  out.flush();
  if (o.ending == Ending::Refused) err << "quorlexctl: " << o.reason << "\n";
  if (o.ending == Ending::Stopped) err << "quorlexctl: " << run.name << " stopped by the operator; " << RollsWords(run, o) << "\n";
  if (o.ending == Ending::Lost) {
    err << "quorlexctl: " << o.reason << "; the drive motor may still be running"
        << (serverLeft ? "" : ": StopTest was sent") << "\n";
  }
  if (o.restTimedOut) err << "quorlexctl: the rolls did not come to rest within " << kRestTimeoutSeconds << " s\n";
  // Covers a test the server ended without completing it; the other endings have their own message
  // above.
  if (!completed && o.ending == Ending::Ran && !o.restTimedOut) {
    err << "quorlexctl: " << run.name << " ended " << StatusWord(o.completion) << "\n";
  }
  if (completed && !checkPassed) err << "quorlexctl: the " << run.name << "'s results fail its check\n";
  // A results file that could not be written fails the run too, even when the test completed and
  // passed its check.
  return completed && checkPassed && !resultsLost ? 0 : 1;
}

}  // namespace quorlex::client
