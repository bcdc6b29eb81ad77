#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <functional>
#include <string>

namespace quorlex {
struct CalibrationState;
struct WizardScreen;
}

namespace quorlex::dbus {

inline constexpr const char* kWizardPath = "/Quorlex/Wizard";
inline constexpr const char* kWizardInterface = "Quorlex.Wizard";

// The open calibration wizard on the bus, for an operator with a terminal and no
// screen: its state as read-only properties, announced with PropertiesChanged on
// every change, and the window's buttons as methods for peers holding an instance.
class WizardObject {
 public:
  using HoldsInstance = std::function<bool(const QString& peer)>;

  WizardObject(CalibrationState& cal, const QDBusConnection& bus, HoldsInstance holdsInstance);
  ~WizardObject();
  WizardObject(const WizardObject&) = delete;
  WizardObject& operator=(const WizardObject&) = delete;

  // Answers a call to the wizard's path (other than introspection).
  void Handle(const QDBusMessage& call);

  // The <interface> element of Quorlex.Wizard.
  static std::string InterfaceXml();

 private:
  void CallProperties(const QDBusMessage& call);
  void CallMethod(const QDBusMessage& call);
  void Changed(const WizardScreen& screen);
  void Reply(const QDBusMessage& call, const QVariantList& values);
  void Fail(const QDBusMessage& call, const QString& errorName, const QString& text);

  CalibrationState& cal_;
  QDBusConnection bus_;
  HoldsInstance holdsInstance_;
  int listener_ = 0;
  // The properties as last announced.
  QVariantMap shown_;
};

}  // namespace quorlex::dbus
