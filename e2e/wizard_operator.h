#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <string>
#include <vector>

#include "piped_process.h"

namespace quorlex::e2e {

// The instruction screens of a load cell calibration that runs to its end, as the
// operator sees them (WizardOperator::screens).
inline const std::vector<std::string> kLoadCellScreens = {
    "*** CAUTION *** Dyne lift will be raised.",
    "Clear dyne of vehicle and all calibration devices.",
    "Connect calibration devices including weight tray. DO NOT place weights.",
    "Place 3 calibration weights on the calibration device.",
    "Remove the calibration weights from the calibration device.",
    "Place 3 calibration weights on the calibration device.",
    "Remove the calibration weights and devices.",
    "Calibration complete. Remove AC power from the dyne then restore AC power to the dyne before continuing.",
};

// The simulator's status block, read to its last line so that no part of it is taken
// for the next one; the text after label on its line, empty when it did not come.
std::string SimStatusField(PipedProcess& sim, const std::string& label);

// Types one command on the simulator's console; its answer ("ok" or the error).
std::string SimCommand(PipedProcess& sim, const std::string& command);

// The person at the dynamometer with a terminal: follows the calibration wizard by its
// PropertiesChanged signals on the bus, does what the lines ask with the calibration
// device, weights and trays on quorlex-sim's console, and presses Continue once the
// button shows and the hands are free. How a press reaches the server (a bus call,
// a key in a terminal) is the caller's.
class WizardOperator : public QObject {
  Q_OBJECT

 public:
  using Press = std::function<void()>;
  WizardOperator(QDBusConnection watcher, PipedProcess& sim, Press press);

  // Follows the wizard until it has opened and closed again, or timeoutMs passed;
  // true when it closed.
  bool FollowToTheEnd(int timeoutMs);
  // Follows it until done() holds, or timeoutMs passed; true when done() held.
  bool FollowUntil(const std::function<bool()>& done, int timeoutMs);

  // Lets the signals that have come in arrive.
  void Listen(int ms);

  // The wizard's properties as last announced.
  QVariantMap state;
  bool opened = false;
  // The instruction screens seen, each once in a row: the lines above the prompt,
  // trimmed and joined.
  std::vector<std::string> screens;
  // The lamps' changes in order, as "<lamp> red" or "<lamp> green".
  std::vector<std::string> lampChanges;
  int presses = 0;
  // Console commands the simulator did not take, with its answers.
  std::vector<std::string> consoleErrors;
  // Called before each press with the screen as it shows.
  std::function<void(const QVariantMap&)> beforePress;
  // Presses only while this holds (an operator who walks away does nothing more).
  bool pressing = true;
  // The wizard's changes go to the calibrating host alone: a watcher that is not the
  // host reads the properties as it listens instead.
  bool reads = false;

 public slots:
  void Changed(const QDBusMessage& signal);

 private:
  void Act();
  bool HandsFree();
  void Apply(const QVariantMap& changed);
  QVariantMap ReadAll();

  QDBusConnection watcher_;
  PipedProcess& sim_;
  Press press_;
  // The lines last acted on, and whether a press waits for the screen to change.
  QStringList actedOn_;
  bool pressed_ = false;
  std::string side_ = "left";
};

}  // namespace quorlex::e2e
