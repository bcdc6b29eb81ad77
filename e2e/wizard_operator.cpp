/*
 * Plays the operator of a calibration: follows the wizard's properties on the bus, does at the
 * simulator's console what each screen asks, and presses Continue. Changes arrive as signals, or
 * by reading when reads is set, and both ways end in Apply, which merges them into state and notes
 * the lamps. FollowUntil alternates between Listen, which lets changes in, and Act, which acts on
 * what state then holds. Signals are delivered only as events are processed, so state can go stale
 * between calls that listen.
 */
#include "wizard_operator.h"

#include <QCoreApplication>
#include <QDBusArgument>

#include <chrono>
#include <thread>

#include "server/dbus/bus_names.h"

namespace quorlex::e2e {

namespace {

constexpr const char* kWizardPath = "/Quorlex/Wizard";
constexpr const char* kWizardInterface = "Quorlex.Wizard";
constexpr int kSimAnswerMs = 5000;

// The lines above the prompt, trimmed and joined: what the screen asks.
std::string ScreenText(const QStringList& lines) {
  QStringList asked;
  for (int i = 0; i < lines.size() && i < 7; ++i) {
    if (!lines[i].trimmed().isEmpty()) asked.push_back(lines[i].trimmed());
  }
  return asked.join(' ').toStdString();
}

std::string LampName(const QString& colour) {
  if (colour == "#FF0000") return "red";
  if (colour == "#00FF00") return "green";
  return {};
}

}  // namespace

std::string SimStatusField(PipedProcess& sim, const std::string& label) {
  sim.WriteLine("status");
  std::string block;
  // Reading on to the link line takes the whole answer off the pipe, so the next command does not
  // meet leftovers of this one.
  for (std::optional<std::string> line; (line = sim.ReadLine(kSimAnswerMs));) {
    block += *line + "\n";
    if (line->starts_with("link: ")) break;
  }
  const std::size_t at = block.find(label);
  if (at == std::string::npos) return {};
  const std::size_t from = at + label.size();
  return block.substr(from, block.find('\n', from) - from);
}

std::string SimCommand(PipedProcess& sim, const std::string& command) {
  sim.WriteLine(command);
  for (std::optional<std::string> line; (line = sim.ReadLine(kSimAnswerMs));) {
    if (*line == "ok" || line->starts_with("error")) return *line;
  }
  return "no answer";
}

WizardOperator::WizardOperator(QDBusConnection watcher, PipedProcess& sim, Press press)
    : watcher_(std::move(watcher)), sim_(sim), press_(std::move(press)) {
  // Subscribed before the first read, so a change between the two is not lost; it waits for the
  // event loop.
  watcher_.connect(dbus::kServiceName, kWizardPath, dbus::kProperties, "PropertiesChanged", this,
                   SLOT(Changed(QDBusMessage)));
  // What the wizard shows before the first change.
  state = ReadAll();
  opened = state.value("Open").toBool();
}

QVariantMap WizardOperator::ReadAll() {
  const QDBusMessage all = watcher_.call(
      QDBusMessage::createMethodCall(dbus::kServiceName, kWizardPath, dbus::kProperties, "GetAll")
      << QString(kWizardInterface));
  if (all.type() != QDBusMessage::ReplyMessage) return {};
  return qdbus_cast<QVariantMap>(all.arguments().value(0));
}

void WizardOperator::Changed(const QDBusMessage& signal) {
  if (signal.arguments().size() != 3 || signal.arguments().at(0).toString() != kWizardInterface) return;
  Apply(qdbus_cast<QVariantMap>(signal.arguments().at(1)));
}

// Lamps are compared before the merge, while state still holds the old colours: a second lamp
// turning to #00FF00 is noted as "2 green". A change that opens or closes the window notes no
// lamps, nor does a colour without a name.
void WizardOperator::Apply(const QVariantMap& changed) {
  if (changed.contains("Lamps") && state.value("Open").toBool() && changed.value("Open", true).toBool()) {
    const QStringList before = state.value("Lamps").toStringList();
    const QStringList after = changed.value("Lamps").toStringList();
    for (int i = 0; i < after.size(); ++i) {
      if (after[i] != before.value(i) && !LampName(after[i]).empty()) {
        lampChanges.push_back(std::to_string(i + 1) + " " + LampName(after[i]));
      }
    }
  }
  for (auto it = changed.begin(); it != changed.end(); ++it) state.insert(it.key(), it.value());
  if (state.value("Open").toBool()) opened = true;
  // A press counts for the screen it was made on.
  if (changed.contains("Lines") || changed.contains("ContinueVisible")) pressed_ = false;
}

void WizardOperator::Listen(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (reads) {
      QVariantMap changed;
      const QVariantMap now = ReadAll();
      // A failed read gives an empty map and so changes nothing; a change that a signal already
      // brought shows no difference and is not noted twice.
      for (auto it = now.begin(); it != now.end(); ++it) {
        if (state.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
      }
      if (!changed.isEmpty()) Apply(changed);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < until);
}

bool WizardOperator::FollowUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    Listen(20);
    // Tested before Act, so a finished run gets no further press.
    if (done()) return true;
    Act();
  }
  return done();
}

bool WizardOperator::FollowToTheEnd(int timeoutMs) {
  // Open is also false before the window first appears, so it must have been seen open too.
  return FollowUntil([this] { return opened && !state.value("Open").toBool(); }, timeoutMs);
}

bool WizardOperator::HandsFree() { return SimStatusField(sim_, "operator: ").ends_with("hands free"); }

void WizardOperator::Act() {
  if (!state.value("Open").toBool()) return;
  const QStringList lines = state.value("Lines").toStringList();
  // The window opens with its design captions, cleared at once; a slow listener may
  // see them in a signal of their own. They are no screen.
  if (lines.size() != 9 || lines[0] == "Processing..." || lines[0] == "Line1") return;
  const std::string text = ScreenText(lines);
  // A screen that asks nothing (cleared for the next one) is not pressed.
  if (text.empty()) return;
  // Only a repeat in direct succession is dropped: the scales' "Place 5" screen comes once per
  // side and is listed twice.
  if (screens.empty() || screens.back() != text) screens.push_back(text);

  // Act runs round after round, so the lines last acted on keep a screen's commands from being
  // sent again, even when one failed.
  if (lines != actedOn_) {
    actedOn_ = lines;
    const bool loadCell = state.value("Values").toStringList().size() == 1;
    std::vector<std::string> commands;
    // Kept for the screens that follow: " left weight scale." gives "tray left place", and the
    // later weights screen, which names no side, "trayweights left load".
    if (lines[3] == " left weight scale.") side_ = "left";
    if (lines[3] == " right weight scale.") side_ = "right";
    if (lines[0] == "Connect calibration") {
      commands.push_back(loadCell ? "device fit" : "tray " + side_ + " place");
    } else if (lines[0] == "Place 3 calibration") {
      commands.push_back("weights hang");
    } else if (lines[0] == "Place 5 calibration") {
      commands.push_back("trayweights " + side_ + " load");
    } else if (lines[0] == "Remove the calibration" && lines[1] == " weights from the") {
      // Tested ahead of the wider removal below, which would take the device off too.
      commands.push_back("weights remove");
    } else if (lines[0] == "Remove the calibration") {
      commands = {"weights remove",         "device remove",        "trayweights left unload",
                  "trayweights right unload", "tray left remove", "tray right remove"};
    }
    for (const std::string& c : commands) {
      const std::string answer = SimCommand(sim_, c);
      if (answer != "ok") consoleErrors.push_back(c + ": " + answer);
    }
  }
  // The hands are looked at last, since that asks the simulator; while they are busy the press
  // waits for a later round.
  if (!pressing || pressed_ || !state.value("ContinueVisible").toBool() || !HandsFree()) return;
  if (beforePress) beforePress(state);
  pressed_ = true;
  ++presses;
  press_();
}

}  // namespace quorlex::e2e
