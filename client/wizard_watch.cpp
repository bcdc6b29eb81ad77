#include "client/wizard_watch.h"

#include <QDBusArgument>

#include "client/maha_instance.h"
#include "server/dbus/bus_names.h"

namespace quorlex::client {

namespace {
constexpr int kRunning = 1;
}

WizardWatch::WizardWatch(QDBusConnection bus)
    : bus_(std::move(bus)), owners_(dbus::kServiceName, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
  // Watched before the owner is asked, so that no change falls between the two.
  connect(&owners_, &QDBusServiceWatcher::serviceOwnerChanged, this, &WizardWatch::OwnerChanged);
  const QDBusMessage owner = bus_.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                                      "org.freedesktop.DBus", "GetNameOwner")
                                       << QString(dbus::kServiceName));
  if (owner.type() != QDBusMessage::ReplyMessage) {
    throw ClientError("the Quorlex server is not on the bus: " + owner.errorMessage().toStdString());
  }
  owner_ = owner.arguments().value(0).toString();
  bus_.connect(dbus::kServiceName, kWizardPath, dbus::kProperties, "PropertiesChanged", this,
               SLOT(Changed(QDBusMessage)));
  const QDBusMessage all = bus_.call(
      QDBusMessage::createMethodCall(dbus::kServiceName, kWizardPath, dbus::kProperties, "GetAll")
      << QString(kWizardInterface));
  if (all.type() != QDBusMessage::ReplyMessage) {
    throw ClientError("the server shows no calibration wizard: " + all.errorMessage().toStdString());
  }
  state_ = qdbus_cast<QVariantMap>(all.arguments().value(0));
  changes_ = state_.keys();
  seenRunning_ = state_.value("CompletionStatus").toInt() == kRunning;
}

QStringList WizardWatch::TakeChanges() { return std::exchange(changes_, {}); }

std::string WizardWatch::Lost() const {
  if (!bus_.isConnected()) return "the connection to the bus was lost";
  if (ownerLeft_) return "the Quorlex server left the bus";
  return {};
}

void WizardWatch::OwnerChanged(const QString&, const QString& oldOwner, const QString&) {
  if (oldOwner == owner_) ownerLeft_ = true;
}

void WizardWatch::Changed(const QDBusMessage& signal) {
  if (signal.arguments().size() != 3 || signal.arguments().at(0).toString() != kWizardInterface) return;
  const QVariantMap changed = qdbus_cast<QVariantMap>(signal.arguments().at(1));
  for (auto it = changed.begin(); it != changed.end(); ++it) {
    state_.insert(it.key(), it.value());
    if (it.key() == "CompletionStatus" && it.value().toInt() == kRunning) seenRunning_ = true;
    if (!changes_.contains(it.key())) changes_.push_back(it.key());
  }
}

QDBusMessage WizardWatch::Call(const std::string& member) {
  const QDBusMessage reply = bus_.call(QDBusMessage::createMethodCall(
      dbus::kServiceName, kWizardPath, kWizardInterface, QString::fromStdString(member)));
  if (reply.type() != QDBusMessage::ReplyMessage) {
    throw ClientError("the wizard's " + member + " failed: " + reply.errorMessage().toStdString());
  }
  return reply;
}

void WizardWatch::Press(const std::string& button) { Call(button); }

std::string WizardWatch::Help() { return Call("Help").arguments().value(0).toString().toStdString(); }

}  // namespace quorlex::client
