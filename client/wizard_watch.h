#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <string>

namespace quorlex::client {

inline constexpr const char* kWizardPath = "/Quorlex/Wizard";
inline constexpr const char* kWizardInterface = "Quorlex.Wizard";

// The server's calibration wizard as a host sees it: its properties, kept up to date
// from PropertiesChanged (which arrive while the event loop runs), and its buttons;
// and whether the server showing it is still there.
class WizardWatch : public QObject {
  Q_OBJECT

 public:
  // Subscribes on bus and reads the properties as they stand; throws ClientError when
  // the server is not on the bus or has no wizard.
  explicit WizardWatch(QDBusConnection bus);

  const QVariantMap& State() const { return state_; }
  // A calibration has been seen running (CompletionStatus 1), however briefly.
  bool SeenRunning() const { return seenRunning_; }
  // The names of the properties changed since the last call.
  QStringList TakeChanges();
  // Empty while the server that showed the wizard is on the bus; else why it is not
  // (it left the bus, or this connection to the bus was lost). A wizard of a server
  // started afterwards is another's.
  std::string Lost() const;

  // Presses Continue or Abort; throws ClientError when the server refuses the call.
  void Press(const std::string& button);
  std::string Help();

 public slots:
  void Changed(const QDBusMessage& signal);
  void OwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

 private:
  QDBusMessage Call(const std::string& member);

  QDBusConnection bus_;
  QDBusServiceWatcher owners_;
  // The server's unique name on the bus.
  QString owner_;
  bool ownerLeft_ = false;
  QVariantMap state_;
  QStringList changes_;
  bool seenRunning_ = false;
};

}  // namespace quorlex::client
