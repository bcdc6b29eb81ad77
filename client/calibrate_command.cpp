#include "client/calibrate_command.h"

#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "client/refusal_cause.h"
#include "client/running_work.h"
#include "client/stop_signals.h"
#include "client/wizard_terminal.h"
#include "client/wizard_watch.h"

namespace quorlex::client {
namespace {

constexpr int kKeyWaitMs = 50;
constexpr int kInProgress = 1;
constexpr int kCompleted = 3;
// After Ctrl-C the abort takes a tick or two; DisConnect ends it in any case after this.
constexpr auto kAbortWait = std::chrono::seconds(10);

enum class Key { None, Continue, Abort, Help, Other };

// The operator's keys: single keys from a terminal, lines from anything else.
class KeyReader {
 public:
  explicit KeyReader(bool raw) : raw_(raw) {}

  // The next key within ms, None when none came (or the input has ended).
  Key Next(int ms) {
    if (std::optional<Key> k = FromBuffer()) return *k;
    if (ended_) return Key::None;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return Key::None;
    char chunk[256];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      ended_ = true;
      return Key::None;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return FromBuffer().value_or(Key::None);
  }

 private:
  static Key Of(const std::string& word) {
    if (word.empty()) return Key::Continue;
    if (word == "a" || word == "A") return Key::Abort;
    if (word == "h" || word == "H") return Key::Help;
    return Key::Other;
  }
  std::optional<Key> FromBuffer() {
    if (buffer_.empty()) return std::nullopt;
    if (raw_) {
      const char c = buffer_.front();
      buffer_.erase(0, 1);
      return c == '\r' || c == '\n' ? Key::Continue : Of(std::string(1, c));
    }
    const std::size_t end = buffer_.find('\n');
    if (end == std::string::npos) return std::nullopt;
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Of(line);
  }

  bool raw_;
  bool ended_ = false;
  std::string buffer_;
};

// The wizard on a terminal, redrawn in place; elsewhere printed again whenever the
// screen (not only a live value) changes.
class WizardView {
 public:
  WizardView(std::ostream& out, bool terminal, bool colour) : out_(out), terminal_(terminal), colour_(colour) {}

  void Show(const QVariantMap& wizard, const QStringList& changes, const std::string& note) {
    if (!wizard.value("Open").toBool()) return;
    QStringList screenChanges = changes;
    screenChanges.removeAll("Values");
    screenChanges.removeAll("ValueColours");
    const auto now = std::chrono::steady_clock::now();
    if (screenChanges.contains("Lines")) screenSince_ = now;
    if (!terminal_ && !whole_ && screenChanges.isEmpty() && note == note_) return;
    whole_ = false;
    note_ = note;
    std::vector<std::string> lines = WizardLines(wizard, colour_);
    if (!note.empty()) lines.push_back("  " + note);
    // A screen that offers no Continue is the server at work: a terminal shows how long
    // it has been at it.
    if (terminal_ && !wizard.value("ContinueVisible").toBool()) {
      const int s = static_cast<int>(std::chrono::duration<double>(now - screenSince_).count());
      char waited[64];
      std::snprintf(waited, sizeof waited, "  Working on this screen: %02d:%02d", s / 60, s % 60);
      lines.emplace_back(waited);
    }
    if (terminal_ && drawn_ > 0) out_ << "\x1b[" << drawn_ << "A";
    for (const std::string& line : lines) out_ << (terminal_ ? "\x1b[2K" : "") << line << "\n";
    // A shorter drawing leaves no rows of the one before.
    for (std::size_t i = lines.size(); terminal_ && i < drawn_; ++i) out_ << "\x1b[2K\n";
    if (terminal_ && drawn_ > lines.size()) out_ << "\x1b[" << drawn_ - lines.size() << "A";
    if (!terminal_) out_ << "\n";
    out_.flush();
    drawn_ = terminal_ ? lines.size() : 0;
  }

  // The next Show draws the whole wizard anew below the cursor: what the shell wrote
  // while the program was stopped stays above it.
  void Redraw() {
    drawn_ = 0;
    whole_ = true;
  }

 private:
  std::ostream& out_;
  bool terminal_;
  bool colour_;
  std::size_t drawn_ = 0;
  bool whole_ = false;
  std::string note_;
  std::chrono::steady_clock::time_point screenSince_ = std::chrono::steady_clock::now();
};

std::string ResultWord(int status) { return status == kCompleted ? "completed" : "aborted"; }

// A calibration that did not reach its end: refused at the start, or its wizard lost.
void ReportFailure(const CalibrationRun& run, const std::string& result, const std::string& reason, std::ostream& out) {
  if (!run.json) return;
  out << QJsonDocument(QJsonObject{{"calibration", QString::fromStdString(run.kind)},
                                   {"result", QString::fromStdString(result)},
                                   {"error", QString::fromStdString(reason)}})
             .toJson(QJsonDocument::Compact)
             .toStdString()
      << "\n";
}

// How following the wizard ended.
struct Ending {
  // The last completion status seen.
  int status = kInProgress;
  // Ctrl-C (or SIGTERM) aborted it.
  bool interrupted = false;
  // Why it ended without the calibration's end being seen; empty when it was seen.
  std::string failure;
};

// Follows the wizard and the operator's keys until the calibration ends. Ctrl-Z gives
// the terminal its own settings back while the program is stopped; on its continue the
// keys come one at a time again and the wizard is drawn anew. Ends early when the
// server leaves the bus; throws ClientError when it refuses a button.
Ending FollowWizard(WizardWatch& wizard, RawKeys& rawKeys, HeldJobSignals& jobSignals, WizardView& view) {
  KeyReader keys(rawKeys.Active());
  std::optional<std::chrono::steady_clock::time_point> abortedAt;
  std::string note;
  Ending e;
  while (true) {
    QCoreApplication::processEvents();
    const QStringList changes = wizard.TakeChanges();
    e.status = wizard.State().value("CompletionStatus").toInt();
    // The start's own announcement (or a calibration that was running already), then
    // the end's.
    if (wizard.SeenRunning() && e.status != kInProgress) return e;
    e.failure = wizard.Lost();
    if (!e.failure.empty()) return e;
    switch (jobSignals.Take()) {
      case HeldJobSignals::Taken::StopAsked:
        rawKeys.Suspend();
        jobSignals.Stop();
        [[fallthrough]];
      case HeldJobSignals::Taken::Continued:
        rawKeys.Resume();
        view.Redraw();
        break;
      case HeldJobSignals::Taken::None:
        break;
    }
    view.Show(wizard.State(), changes, note);
    if (abortedAt && std::chrono::steady_clock::now() - *abortedAt > kAbortWait) return e;

    if (Interrupted(0)) {
      if (e.interrupted) {
        // The abort is on its way: say what it waits for.
        note = "Still aborting: waiting for the calibration to end (at most " +
               std::to_string(kAbortWait.count()) + " s, then the device connection closes).";
        continue;
      }
      e.interrupted = true;
      abortedAt = std::chrono::steady_clock::now();
      note = "Aborting (interrupt)...";
      wizard.Press("Abort");
      continue;
    }
    switch (keys.Next(kKeyWaitMs)) {
      case Key::Continue:
        note = wizard.State().value("ContinueVisible").toBool() ? "" : "Continue is not offered on this screen.";
        wizard.Press("Continue");
        break;
      case Key::Abort:
        note = wizard.State().value("AbortVisible").toBool() ? "Aborting..." : "Abort is not offered on this screen.";
        wizard.Press("Abort");
        break;
      case Key::Help:
        note = "Help: " + wizard.Help();
        break;
      case Key::Other:
        note = "Keys: Enter Continue, a Abort, h Help.";
        break;
      case Key::None:
        break;
    }
  }
}

}  // namespace

int RunCalibration(clsMahaInterface& maha, const CalibrationRun& run, std::ostream& out, std::ostream& err) {
  const std::string name = run.kind == "loadcell" ? "load cell calibration" : "weight scale calibration";
  WizardWatch wizard(maha.Bus());
  std::string refusal = BusyRefusal(maha, "calibration");
  if (refusal.empty()) {
    const std::int32_t started = maha.SpanAnalogInput(run.kind == "loadcell" ? 1 : 3);
    if (started != 0) {
      refusal = "SpanAnalogInput was refused: " + maha.ErrorConstantToString(started);
      if (const std::string cause = RefusalCause(maha); !cause.empty()) refusal += ", because " + cause;
    }
  }
  if (!refusal.empty()) {
    ReportFailure(run, "refused", refusal, out);
    err << "quorlexctl: " << refusal << "\n";
    return 1;
  }

  // Before the keys' mode, so that a Ctrl-Z at the very end stops the process only
  // once the terminal has its settings back.
  HeldJobSignals jobSignals;
  RawKeys rawKeys(STDIN_FILENO);
  // With --json standard output carries the JSON object alone.
  std::ostream& screen = run.json ? err : out;
  WizardView view(screen, isatty(run.json ? STDERR_FILENO : STDOUT_FILENO) != 0, run.colour);
  Ending ending;
  try {
    ending = FollowWizard(wizard, rawKeys, jobSignals, view);
  } catch (const ClientError& e) {
    // A button refused because the server has gone is told as its going.
    QCoreApplication::processEvents();
    ending.failure = wizard.Lost().empty() ? e.what() : wizard.Lost();
  }
  const auto& [status, interrupted, failure] = ending;
  if (!failure.empty()) {
    ReportFailure(run, "failed", failure, out);
    if (!run.json) out << "The " << name << " failed.\n";
    out.flush();
    err << "quorlexctl: the " << name << " failed: " << failure << "\n";
    return 1;
  }
  const bool completed = status == kCompleted && !interrupted;
  const std::string result = interrupted ? "aborted" : ResultWord(status);
  if (run.json) {
    out << QJsonDocument(QJsonObject{{"calibration", QString::fromStdString(run.kind)},
                                     {"result", QString::fromStdString(result)},
                                     {"completionStatus", status},
                                     {"interrupted", interrupted}})
               .toJson(QJsonDocument::Compact)
               .toStdString()
        << "\n";
  } else {
    out << "The " << name << " " << result << ".\n";
  }
  out.flush();
  if (interrupted) err << "quorlexctl: the " << name << " was aborted by the operator (interrupt)\n";
  if (!completed && !interrupted) err << "quorlexctl: the " << name << " ended aborted\n";
  return completed ? 0 : 1;
}

}  // namespace quorlex::client
