#pragma once

#include <QVariantMap>

#include <functional>
#include <string>

#include "server/dbus/bus_call.h"

namespace quorlex {
struct CalibrationState;
struct WizardScreen;
}

namespace quorlex::dbus {

class BusConnection;

inline constexpr const char* kWizardPath = "/Quorlex/Wizard";
inline constexpr const char* kWizardInterface = "Quorlex.Wizard";

// The open calibration wizard on the bus, for an operator with a terminal and no
// screen: its state as read-only properties, and the window's buttons as methods for
// peers holding an instance. Every change is announced with PropertiesChanged to the
// calibration's host alone: the screens of one host's calibration are not shown to
// every listener on the bus.
class WizardObject {
 public:
  using HoldsInstance = std::function<bool(const std::string& peer)>;

  WizardObject(CalibrationState& cal, BusConnection& bus, HoldsInstance holdsInstance);
  ~WizardObject();
  WizardObject(const WizardObject&) = delete;
  WizardObject& operator=(const WizardObject&) = delete;

  // Answers a call to the wizard's path (other than introspection).
  void Handle(const BusCall& call);
  // The peer whose calibration the wizard shows, who hears its changes; empty: none.
  void SetHost(std::string peer) { host_ = std::move(peer); }
  const std::string& Host() const { return host_; }

  // The <interface> element of Quorlex.Wizard.
  static std::string InterfaceXml();

 private:
  void CallProperties(const BusCall& call);
  void CallMethod(const BusCall& call);
  void Changed(const WizardScreen& screen);

  CalibrationState& cal_;
  BusConnection& bus_;
  HoldsInstance holdsInstance_;
  int listener_ = 0;
  std::string host_;
  // The properties as last announced.
  QVariantMap shown_;
};

}  // namespace quorlex::dbus
