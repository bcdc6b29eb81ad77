#include "client/maha_instance.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include "server/dbus/bus_names.h"

namespace quorlex::client {
namespace {

// Members that wait may talk to the device or an operator for minutes.
constexpr int kWaitingCallTimeoutMs = 10 * 60 * 1000;

std::string Describe(const QDBusMessage& reply) {
  return reply.errorMessage().toStdString() + " (" + reply.errorName().toStdString() + ")";
}

QDBusMessage Send(QDBusConnection& bus, const QString& path, const char* iface, const std::string& member,
                  const QVariantList& args, int timeoutMs, bool mayStartServer = true) {
  QDBusMessage call = QDBusMessage::createMethodCall(dbus::kServiceName, path, iface, QString::fromStdString(member));
  call.setArguments(args);
  call.setAutoStartService(mayStartServer);
  return bus.call(call, QDBus::Block, timeoutMs);
}

}  // namespace

QDBusConnection ConnectToBus(const BusChoice& choice) {
  QDBusConnection bus = [&] {
    switch (choice.kind) {
      case BusChoice::Kind::System: return QDBusConnection::systemBus();
      case BusChoice::Kind::Address:
        return QDBusConnection::connectToBus(QString::fromStdString(choice.address),
                                             "quorlex:" + QString::fromStdString(choice.address));
      case BusChoice::Kind::Session: break;
    }
    return QDBusConnection::sessionBus();
  }();
  if (!bus.isConnected()) {
    const char* which = choice.kind == BusChoice::Kind::System    ? "system bus"
                        : choice.kind == BusChoice::Kind::Address ? "bus at the given address"
                                                                  : "session bus";
    throw ClientError(std::string("cannot connect to the ") + which + ": " + bus.lastError().message().toStdString());
  }
  return bus;
}

MahaInstance::MahaInstance(const QDBusConnection& bus) : bus_(bus) {
  QDBusMessage reply = Send(bus_, dbus::kFactoryPath, dbus::kFactoryInterface, "CreateInstance", {}, kWaitingCallTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    const QString name = reply.errorName();
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner") {
      throw ClientError("the Quorlex server is not running and cannot be started on this bus (register it with "
                        "quorlex-server /RegServer): " + Describe(reply));
    }
    throw ClientError("cannot create an instance of clsMahaInterface: " + Describe(reply));
  }
  if (reply.signature() != "o") throw ClientError("CreateInstance answered with (" + reply.signature().toStdString() + ")");
  path_ = reply.arguments().at(0).value<QDBusObjectPath>().path();
  owner_ = reply.service();
}

bool MahaInstance::ServerGone() {
  if (!bus_.isConnected()) return true;
  const QDBusMessage owner = bus_.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                                      "org.freedesktop.DBus", "GetNameOwner")
                                       << QString(dbus::kServiceName));
  return owner.type() != QDBusMessage::ReplyMessage || owner.arguments().value(0).toString() != owner_;
}

MahaInstance::~MahaInstance() {
  // A server that has gone took its instances with it; a new one started for this
  // call would only refuse it.
  Send(bus_, path_, dbus::kInstanceInterface, "Release", {}, kWaitingCallTimeoutMs, false);
}

QVariantList MahaInstance::Call(const std::string& member, const QVariantList& args, bool canWait,
                                const std::string& replySignature) {
  QDBusMessage reply =
      Send(bus_, path_, dbus::kMahaInterface, member, args, canWait ? kWaitingCallTimeoutMs : -1, false);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    if (ServerGone()) throw ServerLeft();
    throw ClientError(member + " failed: " + Describe(reply));
  }
  if (reply.signature().toStdString() != replySignature) {
    throw ClientError(member + " answered with (" + reply.signature().toStdString() + "), expected (" +
                      replySignature + ")");
  }
  return reply.arguments();
}

void MahaInstance::SetProperty(const std::string& property, const QVariant& value) {
  QDBusMessage reply = Send(bus_, path_, "org.freedesktop.DBus.Properties", "Set",
                            {QString(dbus::kMahaInterface), QString::fromStdString(property),
                             QVariant::fromValue(QDBusVariant(value))},
                            -1, false);
  if (reply.type() == QDBusMessage::ErrorMessage && ServerGone()) throw ServerLeft();
  if (reply.type() == QDBusMessage::ErrorMessage) throw ClientError("setting " + property + " failed: " + Describe(reply));
}

}  // namespace quorlex::client
