/*
 * Runs a procedure once undisturbed and then with a fault placed on one numbered exchange, and
 * judges the faulted run against the undisturbed one. RecordHealthy yields the Recording whose
 * exchange indices RunFaulted takes as its target. In both, a Watch hooked into the bench's tap
 * counts the requests that are not polls and samples the machine. RunFaulted then lets the machine
 * settle on the virtual clock and lists breaches of rules I1 to I5 as failure texts. The text
 * forms at the end turn Recording and CaseOutcome into strings and back.
 */
#include "faults/fault_case.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>

#include "faults/case_pool.h"
#include "link/variable_catalogue.h"

namespace quorlex::faults {

namespace {

// How long a host call may take to be answered, and how soon after a fault (or the
// controller's return) the machine is to be safe.
constexpr std::int64_t kAnswerBoundMs = 60'000;
constexpr std::int64_t kSafeWithinMs = 30'000;
constexpr std::int64_t kSilentForMs = 30'000;
// A calibration left without its controller ends at its own time-out (150 s).
constexpr std::int64_t kCalibrationGoneMs = 180'000;
constexpr int kSampleMs = 100;
// How much longer than on the healthy run a faulted run waits for its end.
constexpr int kExtraWaitMs = 120'000;
// Goes into a targeted rule's `next`. The "x3" texts in FaultKindName repeat the number and must
// change with it.
constexpr int kStrikes = 3;
// How soon after its last failure (or the controller's return) an exchange must be
// tried again to count as the same exchange going through.
constexpr std::int64_t kRetryWithinMs = 10'000;
// How far a completed faulted run's results may lie from the healthy run's.
constexpr double kResultTolerance = 0.05;

// The variables that stay in the controller: the loss coefficients, the load cell's
// and the scales' amplifications.
constexpr int kStoredVariables[] = {36, 51, 52, 53, 59, 61, 98, 99};

std::int64_t NowMs(Bench& b) { return b.platform.NowMicros() / 1000; }

// The order of the entries matters: Describe and ResultsOffHealthy pair two lists by position, not
// by name. The twelve properties and eight device variables come first in a Recording too, so
// anything appended there must stay behind them.
Results Snapshot(Bench& b) {
  clsMahaInterface& d = b.dyne;
  Results r{
      {"TWDTorqueVsMPHCurveA", d.TWDTorqueVsMPHCurveA()},
      {"TWDTorqueVsMPHCurveB", d.TWDTorqueVsMPHCurveB()},
      {"TWDTorqueVsMPHCurveC", d.TWDTorqueVsMPHCurveC()},
      {"TWDRawTorqueVsMPHCurveA", d.TWDRawTorqueVsMPHCurveA()},
      {"TWDRawTorqueVsMPHCurveB", d.TWDRawTorqueVsMPHCurveB()},
      {"TWDRawTorqueVsMPHCurveC", d.TWDRawTorqueVsMPHCurveC()},
      {"CDTestTopWindowRun", d.CDTestTopWindowRun()},
      {"CDTestTopWindowActualTime", d.CDTestTopWindowActualTime()},
      {"CDTestTopWindowCalcTime", d.CDTestTopWindowCalcTime()},
      {"CDTestBottomWindowRun", d.CDTestBottomWindowRun()},
      {"CDTestBottomWindowActualTime", d.CDTestBottomWindowActualTime()},
      {"CDTestBottomWindowCalcTime", d.CDTestBottomWindowCalcTime()},
  };
  for (int v : kStoredVariables) r.emplace_back("device variable " + std::to_string(v), b.Machine().Variables()[v]);
  return r;
}

// What a run that does not complete must leave as it was: the loss curves the next
// tests use and what the controller keeps. (The coastdown's window properties show the
// last run's measurements, finished or not; its stored form is the settings file.)
Results Stored(const Results& all) {
  Results stored;
  for (const auto& r : all) {
    if (r.first.starts_with("TWD") || r.first.starts_with("device variable")) stored.push_back(r);
  }
  return stored;
}

// `a` is the later state and `b` the earlier one, so an entry reads "name before -> after".
std::string Describe(const Results& a, const Results& b) {
  std::ostringstream out;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i].second != b[i].second) out << " " << a[i].first << " " << b[i].second << " -> " << a[i].second << ";";
  }
  return out.str();
}

std::string ResultsOffHealthy(const Results& got, const Results& healthy) {
  std::ostringstream out;
  for (std::size_t i = 0; i < got.size() && i < healthy.size(); ++i) {
    const double h = healthy[i].second, g = got[i].second;
    // The fixed 1e-3 keeps a healthy value of 0 from demanding an exact match. A healthy 200
    // allows a difference of 10.001, a healthy 0 allows 0.001.
    if (std::fabs(g - h) > kResultTolerance * std::fabs(h) + 1e-3) {
      out << " " << got[i].first << " " << g << " (healthy " << h << ");";
    }
  }
  return out.str();
}

// The status a procedure ends with: the test's, or the calibration's.
std::int32_t CompletionStatus(Bench& b, Procedure::Kind kind) {
  return kind == Procedure::Kind::Calibration ? b.ctx.calibration.LCWS_CS : b.dyne.LastTestCompletionStatus();
}

const char* StatusName(std::int32_t status) {
  switch (status) {
    case gQEDRALTCSINotRun: return "NotRun";
    case gQEDRALTCSIInProgess: return "InProgress";
    case gQEDRALTCSIAborted: return "Aborted";
    case gQEDRALTCSICompleted: return "Completed";
  }
  return "?";
}

bool Running(Bench& b, Procedure::Kind kind) {
  return kind == Procedure::Kind::Calibration ? b.ctx.calibration.ActiveCalibration != 0
                                              : b.ctx.testControl.CurTest != gQEDRATINoTest;
}

// Requests starting with E or F carry a variable number in the three characters after the letter,
// so "E036" gives a rule for variable 36. Other requests are matched by their first letter alone.
sim::TargetedFault RuleFor(const std::string& request, FaultKind kind) {
  sim::TargetedFault rule;
  rule.kind = kind == FaultKind::Nak    ? sim::TargetedFault::Kind::Nak
              : kind == FaultKind::Lose ? sim::TargetedFault::Kind::Lose
                                        : sim::TargetedFault::Kind::Checksum;
  rule.next = kStrikes;
  if (request[0] == 'E' || request[0] == 'F') {
    rule.variable = std::stoi(request.substr(1, 3));
  } else {
    rule.command = request[0];
  }
  return rule;
}

// Whether a request is one the rule (or the faulted exchange) names.
bool SameExchange(const std::string& request, const std::string& armed) {
  // The letters must agree, so "E036" and "F036" are different exchanges. For E and F the variable
  // must agree as well, but whatever follows it is ignored, so a request for the same variable
  // with another value still counts as the same exchange.
  if (request.empty() || armed.empty() || request[0] != armed[0]) return false;
  if (armed[0] == 'E' || armed[0] == 'F') return request.compare(1, 3, armed, 1, 3) == 0;
  return true;
}

// What the matrix watches during one run.
class Watch {
 public:
  // `target` is compared with an index that counts up from 0, so -1 watches a run without ever
  // arming a fault.
  Watch(Bench& b, Procedure::Kind kind, int target, FaultKind fault)
      : b_(b), kind_(kind), target_(target), fault_(fault) {}

  void Install() {
    b_.tap.beforeDevice = [this](const std::string& request) { OnRequest(request); };
    Sample();
  }

  // Polls are logged as frames but get no exchange index, so the number of polls that fit into a
  // run does not shift the numbering between the healthy and the faulted run. ACK and NAK belong
  // to the exchange before them and get no index either.
  void OnRequest(const std::string& request) {
    const std::int64_t now = NowMs(b_);
    frames.push_back(std::to_string(now) + " " + request);
    NoteStage();
    const bool silent = b_.Machine().Faults().silent;
    if (request == "ACK") return;
    if (request == "NAK") {
      // The host asks again for a damaged reply: once the rule is spent the controller
      // resends it clean.
      if (armed && lastMatched) NoteTry(now, silent);
      return;
    }
    // Kept for the next frame: a NAK names no request, so this flag tells whether it asks again
    // for the faulted exchange's reply.
    lastMatched = armed && SameExchange(request, armedRequest);
    if (lastMatched) NoteTry(now, silent);
    if (silent && !IsPoll(request)) silentFrameTimesMs.push_back(now);
    if (IsPoll(request)) return;
    Exchange e{exchangeCount++, request, now, b_.ctx.testControl.TestStage, b_.inCall};
    exchanges.push_back(e);
    if (e.index == target_) Arm(e);
  }

  // A frame (or a NAK asking for the reply again) of the faulted exchange: struck while
  // the fault lasts; once it is over, the exchange goes through if this is a try again
  // soon after the last failed one, and not the same request made afresh later on.
  void NoteTry(std::int64_t now, bool silent) {
    if (!RuleSpent() || silent) {
      lastFailedTryMs = now;
      return;
    }
    // With a targeted fault returnedAtMs stays -1 and the last failed try decides. After a silence
    // the return may be the later of the two: back at 31000 ms, a try at 35000 ms is 4000 ms later
    // and counts as recovered, while a first try at 42000 ms does not.
    const std::int64_t failedAt = std::max(lastFailedTryMs, returnedAtMs);
    if (now - failedAt <= kRetryWithinMs) recovered = true;
  }

  // A silence is over once ComeBack has set returnedAtMs. The other faults are over when the
  // controller's list of targeted rules is empty.
  bool RuleSpent() const {
    if (fault_ == FaultKind::Silent30 || fault_ == FaultKind::SilentForGood) return returnedAtMs >= 0;
    return b_.Machine().Faults().targeted.empty();
  }

  void Arm(const Exchange& e) {
    armed = true;
    armedExchange = e;
    armedRequest = e.request;
    // The frame that arms the fault is itself the first failed try. OnRequest has already passed
    // its NoteTry step for this frame, so it is noted here.
    lastFailedTryMs = e.atMs;
    // A fault can strike before the test or calibration has begun or after it has ended.
    // RunFaulted asks for an abort during the silence only if one was running at this moment.
    runningAtArm = Running(b_, kind_);
    sim::FaultSwitches& f = b_.Machine().Faults();
    if (fault_ == FaultKind::Silent30 || fault_ == FaultKind::SilentForGood) {
      f.silent = true;
      if (fault_ == FaultKind::Silent30) {
        b_.platform.ScheduleAt((e.atMs + kSilentForMs) * 1000, [this] { ComeBack(); });
      } else {
        const std::int64_t bound = kind_ == Procedure::Kind::Calibration ? kCalibrationGoneMs : kSafeWithinMs;
        // Looks at the procedure while the controller is still silent, because the state after its
        // return would not show whether the host gave up by itself. RunFaulted keeps the silence
        // up until this has run.
        b_.platform.ScheduleAt((e.atMs + bound) * 1000, [this] {
          endedWhileGone = !Running(b_, kind_);
          statusWhileGone = CompletionStatus(b_, kind_);
        });
      }
    } else {
      f.targeted = {RuleFor(e.request, fault_)};
    }
  }

  void ComeBack() {
    b_.Machine().Faults().silent = false;
    returnedAtMs = NowMs(b_);
  }

  void NoteStage() {
    const int stage = b_.ctx.testControl.TestStage;
    // A stage is added when it differs from the last one, so repeated sightings collapse but a
    // stage entered again later is listed again. Without a current test the stage number is not
    // recorded.
    if (b_.ctx.testControl.CurTest != 0 && (stages.empty() || stages.back() != stage)) stages.push_back(stage);
  }

  // Lifts travel only under rolls at rest.
  void Sample() {
    NoteStage();
    sim::Controller& m = b_.Machine();
    // A lift that is neither up nor down is under way. Only the first such sighting is kept, so
    // the text names the moment the trouble began.
    if (!m.LiftState().Up() && !m.LiftState().Down() && m.TrueSpeedMph() > 0.5 && liftFault.empty()) {
      liftFault = "a lift moves while the rolls turn at " + std::to_string(m.TrueSpeedMph()) + " mph at " +
                  std::to_string(NowMs(b_)) + " ms";
    }
    // Each sample schedules the next, so the chain goes on until Stop cancels the latest one.
    // Install starts it by calling Sample directly.
    sampler_ = b_.platform.ScheduleAt(b_.platform.NowMicros() + kSampleMs * 1000, [this] { Sample(); });
  }

  // Both the timer and the hook hold `this`, so the platform must not run on after the Watch is
  // gone unless Stop came first.
  void Stop() {
    b_.platform.Cancel(sampler_);
    b_.tap.beforeDevice = nullptr;
  }

  std::vector<std::string> frames;
  std::vector<Exchange> exchanges;
  std::vector<int> stages;
  std::vector<std::int64_t> silentFrameTimesMs;
  std::string liftFault;
  int exchangeCount = 0;
  bool armed = false;
  Exchange armedExchange;
  std::string armedRequest;
  bool runningAtArm = false;
  bool recovered = false;
  bool lastMatched = false;
  std::int64_t lastFailedTryMs = 0;
  std::int64_t returnedAtMs = -1;
  bool endedWhileGone = false;
  std::int32_t statusWhileGone = 0;

 private:
  Bench& b_;
  Procedure::Kind kind_;
  int target_;
  FaultKind fault_;
  std::uint64_t sampler_ = 0;
};

// Sets the procedure up and forgets the set-up's traffic and calls.
void SetUp(Bench& b, const Procedure& p) {
  p.setup(b);
  b.tap.log.Clear();
  b.calls.clear();
}

}  // namespace

const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::Nak: return "NAK x3";
    case FaultKind::Lose: return "lost x3";
    case FaultKind::Damage: return "damaged x3";
    case FaultKind::Silent30: return "silent 30 s";
    case FaultKind::SilentForGood: return "silent for good";
  }
  return "?";
}

// A poll can be neither chosen as the faulted exchange nor counted as a request lost in a silence.
// The length test admits only "E" with three characters after it, and reading them in base ten
// makes "E036" 36. An F request for a polled variable is not a poll.
bool IsPoll(const std::string& request) {
  static const std::set<int> kPolled = {ACCELERATION, RIGHTWEIGHT, LEFTWEIGHT, FORCETEMP,
                                        BEARINGTEMP,  DISTANCE,    MEASURING_DIRECTION};
  if (request == "C" || request == "D") return true;
  return request.size() == 4 && request[0] == 'E' && kPolled.contains(std::stoi(request.substr(1)));
}

Recording RecordHealthy(const Procedure& p) {
  Bench b(p.config);
  SetUp(b, p);
  const std::int64_t start = NowMs(b);
  Watch watch(b, p.kind, -1, FaultKind::Nak);
  watch.Install();
  p.run(b);
  watch.Stop();
  Recording r;
  r.durationMs = NowMs(b) - start;
  r.frames = watch.frames;
  r.exchanges = watch.exchanges;
  r.stages = watch.stages;
  r.results = Snapshot(b);
  // Appended behind the snapshot. RunFaulted looks the status up by this exact name, and
  // ResultsOffHealthy never reaches these entries because it stops at the shorter list.
  r.results.emplace_back("completion status", CompletionStatus(b, p.kind));
  for (const HostCall& c : b.calls) r.results.emplace_back("result of " + c.member, static_cast<double>(c.result));
  r.trace = b.Log();
  r.settings = TestFolder::Read(b.IniPath());
  // Starts at the number of exchanges, which leaves none to fault if the named member is never
  // called. Otherwise the first exchange at or after the start of that member's first call is
  // taken: with exchanges at 100, 250 and 400 ms and the call at 200 ms, the index is 1.
  r.firstFaulted = static_cast<int>(r.exchanges.size());
  if (p.faultedFrom.empty()) r.firstFaulted = 0;
  for (const HostCall& c : b.calls) {
    if (c.member != p.faultedFrom) continue;
    const auto from = std::find_if(r.exchanges.begin(), r.exchanges.end(), [&](const Exchange& e) { return e.atMs >= c.startMs; });
    r.firstFaulted = static_cast<int>(from - r.exchanges.begin());
    break;
  }
  return r;
}

CaseOutcome RunFaulted(const Procedure& p, const Recording& healthy, int index, FaultKind kind) {
  CaseOutcome out;
  Bench b(p.config);
  // A healthy run of 200000 ms gives a limit of 320000 ms, so retries and time-outs have room to
  // play out.
  b.waitLimitMs = static_cast<int>(healthy.durationMs) + kExtraWaitMs;
  SetUp(b, p);
  // Taken after the set-up and before the watch is installed, so changes made by the set-up are
  // not held against the faulted run.
  const Results before = Snapshot(b);
  const std::string settingsBefore = TestFolder::Read(b.IniPath());
  const std::int32_t healthyStatus =
      static_cast<std::int32_t>(std::find_if(healthy.results.begin(), healthy.results.end(), [](const auto& r) {
                                  // The search result is used without a check: `healthy` must hold
                                  // this entry, as a Recording from RecordHealthy does.
                                  return r.first == "completion status";
                                })->second);
  Watch watch(b, p.kind, index, kind);
  watch.Install();
  // Runs inside the call that hangs, so RunFaulted cannot return normally. It ends the process
  // with the same text form an outcome has, which means RunFaulted belongs in a child started by
  // RunJobs.
  b.onHang = [&](const std::string& member) {
    out.exchange = watch.armedExchange;
    out.failures.push_back("I1 " + member + " not answered within " + std::to_string(Bench::kHangMs / 1000) + " s");
    AnswerAndExit(ToText(out));
  };
  p.run(b);
  out.exchange = watch.armedExchange;
  if (!watch.armed) {
    out.failures.push_back("-- the faulted run never reached exchange " + std::to_string(index));
    watch.Stop();
    return out;
  }
  const std::int64_t armedAt = watch.armedExchange.atMs;
  if (kind == FaultKind::SilentForGood) {
    // Gone for good as far as the run goes; then back, to see the machine brought down.
    const std::int64_t bound = p.kind == Procedure::Kind::Calibration ? kCalibrationGoneMs : kSafeWithinMs;
    // The extra millisecond lets the check scheduled in Arm run before the controller comes back.
    // A test faulted at 5000 ms is looked at at 35000 ms, and the return comes no earlier than
    // 35001 ms.
    const std::int64_t backAt = std::max(NowMs(b), armedAt + bound) + 1;
    b.Wait(static_cast<int>(backAt - NowMs(b)));
    watch.ComeBack();
  }
  // The machine gets its full time to become safe even if the run ended early. For a fault at
  // 10000 ms and a run over at 25000 ms the checks start at 40000 ms; if the controller was silent
  // until 40000 ms, they start at 70000 ms.
  std::int64_t checkAt = std::max(NowMs(b), armedAt + kSafeWithinMs);
  if (kind == FaultKind::Silent30 || kind == FaultKind::SilentForGood) {
    // The run may end before the 30 s silence does, and then returnedAtMs is not yet set.
    if (watch.returnedAtMs < 0) b.WaitUntil([&] { return watch.returnedAtMs >= 0; }, kSilentForMs + 1000);
    checkAt = std::max(checkAt, watch.returnedAtMs + kSafeWithinMs);
  }
  if (checkAt > NowMs(b)) b.Wait(static_cast<int>(checkAt - NowMs(b)));

  // I1 answered.
  for (const HostCall& c : b.calls) {
    if (c.endMs - c.startMs > kAnswerBoundMs) {
      out.failures.push_back("I1 " + c.member + " answered after " + std::to_string((c.endMs - c.startMs) / 1000) + " s");
    }
  }
  // I2 safe.
  sim::Controller& m = b.Machine();
  // For Members there is no test or calibration to judge, so the checks on its running, its status
  // and its stored values are left out. The motor, regulator, lift and call checks still apply.
  const bool isRun = p.kind != Procedure::Kind::Members;
  if (isRun && Running(b, p.kind)) out.failures.push_back("I2 the procedure still runs 30 s after the fault");
  if (m.Motor().On()) out.failures.push_back("I2 the drive motor is still on");
  if (m.Regulator().On()) out.failures.push_back("I2 a regulator is still on");
  if (!watch.liftFault.empty()) out.failures.push_back("I2 " + watch.liftFault);
  if (kind == FaultKind::SilentForGood && isRun && watch.runningAtArm &&
      !(watch.endedWhileGone && watch.statusWhileGone == gQEDRALTCSIAborted)) {
    out.failures.push_back(std::string("I2 with the controller gone the procedure ") +
                           (watch.endedWhileGone ? "ended " + std::string(StatusName(watch.statusWhileGone))
                                                 : std::string("still runs")) +
                           " after " + std::to_string((p.kind == Procedure::Kind::Calibration ? kCalibrationGoneMs : kSafeWithinMs) / 1000) + " s");
  }

  const bool failedExchange = !watch.recovered;
  if (isRun) {
    const std::int32_t status = CompletionStatus(b, p.kind);
    const Results after = Snapshot(b);
    // I3 honest.
    if (status == gQEDRALTCSICompleted) {
      // Completed is accepted only if the faulted exchange went through in the end, the healthy
      // run also completed, and the results lie within the tolerance. The first of these that
      // fails is the one reported.
      if (failedExchange) {
        out.failures.push_back("I3 Completed although " + watch.armedRequest + " failed");
      } else if (healthyStatus != gQEDRALTCSICompleted) {
        out.failures.push_back(std::string("I3 Completed where the healthy run ends ") + StatusName(healthyStatus));
      } else if (const std::string off = ResultsOffHealthy(after, healthy.results); !off.empty()) {
        out.failures.push_back("I3 Completed with results off the healthy run's:" + off);
      }
    } else if (status != gQEDRALTCSIAborted) {
      out.failures.push_back(std::string("I3 ends ") + StatusName(status));
    }
    // I4 nothing stored.
    if (status != gQEDRALTCSICompleted) {
      // Compared exactly, without the tolerance used for completed runs: an unfinished run must
      // not alter these values at all.
      if (Stored(after) != Stored(before)) {
        out.failures.push_back("I4 stored although not Completed:" + Describe(Stored(after), Stored(before)));
      }
      if (TestFolder::Read(b.IniPath()) != settingsBefore) out.failures.push_back("I4 the settings file changed");
    }
  }
  // I5 nothing wrong reported.
  for (const HostCall& c : b.calls) {
    // A call that returned an error code has already told its host of the failure, so only those
    // that returned 0 are examined.
    if (!c.hasResult || c.result != 0) continue;
    bool failedInCall = false;
    if (kind == FaultKind::Silent30 || kind == FaultKind::SilentForGood) {
      // In a silence any request other than a poll sent during the call counts as failed. For the
      // other faults the call must span the moment of arming, and the exchange must not have
      // recovered.
      failedInCall = std::any_of(watch.silentFrameTimesMs.begin(), watch.silentFrameTimesMs.end(),
                                 [&](std::int64_t t) { return t >= c.startMs && t <= c.endMs; });
    } else {
      failedInCall = failedExchange && armedAt >= c.startMs && armedAt <= c.endMs;
    }
    if (failedInCall) out.failures.push_back("I5 " + c.member + " returned 0 although its exchange failed");
  }
  watch.Stop();
  return out;
}

// ---- text forms ----

namespace {
// Tabs separate fields and newlines separate records, so neither may appear raw in a value. The
// backslash is doubled so that Unescape can tell an escape from a backslash in the text.
std::string Escape(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (ch == '\\') out += "\\\\";
    else if (ch == '\n') out += "\\n";
    else if (ch == '\r') out += "\\r";
    else if (ch == '\t') out += "\\t";
    else out += ch;
  }
  return out;
}
// Undoes Escape. A backslash before any other character yields that character, and one at the very
// end is kept.
std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char n = s[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}
// Splits at the raw tabs first and unescapes each piece afterwards; the other way round, a tab
// inside a value would split it. An empty line still gives one empty field, so f[0] exists for the
// readers below.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> f;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    f.push_back(Unescape(line.substr(start, tab - start)));
    if (tab == std::string::npos) return f;
    start = tab + 1;
  }
}
std::string ExchangeText(const Exchange& e) {
  return std::to_string(e.index) + "\t" + Escape(e.request) + "\t" + std::to_string(e.atMs) + "\t" +
         std::to_string(e.stage) + "\t" + Escape(e.member);
}
// Reads five fields from `at` on in the order ExchangeText writes them. Both must change together,
// and a line with fewer fields is not caught here.
Exchange ExchangeFrom(const std::vector<std::string>& f, std::size_t at) {
  Exchange e;
  e.index = std::stoi(f[at]);
  e.request = f[at + 1];
  e.atMs = std::stoll(f[at + 2]);
  e.stage = std::stoi(f[at + 3]);
  e.member = f[at + 4];
  return e;
}
}  // namespace

std::string ToText(const Recording& r) {
  std::ostringstream out;
  // Seventeen significant digits bring a double back unchanged through std::stod, so the recorded
  // results lose nothing on the way.
  out.precision(17);
  out << "duration\t" << r.durationMs << "\n";
  out << "first-faulted\t" << r.firstFaulted << "\n";
  for (const auto& f : r.frames) out << "frame\t" << Escape(f) << "\n";
  for (const auto& e : r.exchanges) out << "exchange\t" << ExchangeText(e) << "\n";
  for (int s : r.stages) out << "stage\t" << s << "\n";
  for (const auto& [name, value] : r.results) out << "result\t" << Escape(name) << "\t" << value << "\n";
  out << "trace\t" << Escape(r.trace) << "\n";
  out << "settings\t" << Escape(r.settings) << "\n";
  return out.str();
}

// Lines may come in any order except within the repeated kinds, whose order becomes the order of
// the lists. Unknown names are skipped and absent ones leave the defaults.
Recording RecordingFromText(const std::string& text) {
  Recording r;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto f = Fields(line);
    if (f[0] == "duration") r.durationMs = std::stoll(f[1]);
    if (f[0] == "first-faulted") r.firstFaulted = std::stoi(f[1]);
    if (f[0] == "frame") r.frames.push_back(f[1]);
    if (f[0] == "exchange") r.exchanges.push_back(ExchangeFrom(f, 1));
    if (f[0] == "stage") r.stages.push_back(std::stoi(f[1]));
    if (f[0] == "result") r.results.emplace_back(f[1], std::stod(f[2]));
    if (f[0] == "trace") r.trace = f[1];
    if (f[0] == "settings") r.settings = f[1];
  }
  return r;
}

std::string ToText(const CaseOutcome& c) {
  std::ostringstream out;
  out << "exchange\t" << ExchangeText(c.exchange) << "\n";
  for (const auto& f : c.failures) out << "failure\t" << Escape(f) << "\n";
  return out.str();
}

// An outcome without failure lines comes back with an empty list, which is how a passed case
// looks.
CaseOutcome OutcomeFromText(const std::string& text) {
  CaseOutcome c;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto f = Fields(line);
    if (f[0] == "exchange") c.exchange = ExchangeFrom(f, 1);
    if (f[0] == "failure") c.failures.push_back(f[1]);
  }
  return c;
}

}  // namespace quorlex::faults
