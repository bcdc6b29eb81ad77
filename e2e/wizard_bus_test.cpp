/*
 * Checks who may read and who may press the wizard object a server puts on the bus. The fixture
 * keeps one connection that holds no instance; it first shows when the server owns its bus name,
 * then serves for property reads and for presses that must be refused. The presses that must
 * succeed go through the connection of a client that holds an instance. The server has to be up
 * before the reads and calls, which address it by bus name.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

#include "child_process.h"
#include "client/maha_instance.h"
#include "qt_app.h"
#include "server/dbus/bus_names.h"
#include "server_fixture.h"

namespace quorlex::e2e {
namespace {

constexpr const char* kWizardPath = "/Quorlex/Wizard";
constexpr const char* kWizardInterface = "Quorlex.Wizard";

// The wizard object of a server on the test's bus, seen by peers of their own.
class WizardOnTheBus : public ServerFixture {
 protected:
  WizardOnTheBus() { EnsureQtApp(); }

  // Qt shares a connection between callers that use the same name, so a fresh UUID gives each
  // caller a bus peer of its own.
  QDBusConnection NewClient() {
    QDBusConnection c = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()),
                                                      QUuid::createUuid().toString());
    EXPECT_TRUE(c.isConnected());
    return c;
  }
  void StartServer() {
    server = std::make_unique<ChildProcess>(exe, std::vector<std::string>{}, Env(), folder / "server.err");
    ASSERT_TRUE(WaitFor(
        [&] {
          QDBusMessage reply = stranger.call(QDBusMessage::createMethodCall(
              "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner")
                                             << QString(dbus::kServiceName));
          // An error reply carries no bool, so it counts as not yet and the wait goes on.
          return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().at(0).toBool();
        },
        10000));
  }
  QDBusMessage Wizard(QDBusConnection& from, const char* member) {
    return from.call(QDBusMessage::createMethodCall(dbus::kServiceName, kWizardPath, kWizardInterface, member));
  }
  // Get wraps the value in a variant. A reply without one gives an invalid QVariant, which reads
  // as false or as an empty list.
  QVariant Property(const char* name) {
    QDBusMessage reply = stranger.call(QDBusMessage::createMethodCall(dbus::kServiceName, kWizardPath,
                                                                      "org.freedesktop.DBus.Properties", "Get")
                                       << QString(kWizardInterface) << QString(name));
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  }

  QDBusConnection stranger = NewClient();
  std::unique_ptr<ChildProcess> server;
};

TEST_F(WizardOnTheBus, AnyPeerWatchesButOnlyOneHoldingAnInstancePresses) {
  StartServer();
  EXPECT_EQ(Property("Open").toBool(), false);
  EXPECT_EQ(Property("Lines").toStringList().size(), 9);
  for (const char* member : {"Continue", "Abort", "Help"}) {
    EXPECT_EQ(Wizard(stranger, member).errorName().toStdString(), "org.freedesktop.DBus.Error.AccessDenied")
        << member;
  }

  client::MahaInstance host(NewClient());
  // With no wizard open, both presses are still answered without an error.
  EXPECT_EQ(Wizard(host.Bus(), "Continue").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(Wizard(host.Bus(), "Abort").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(Wizard(host.Bus(), "Help").arguments().value(0).toString(), "Refer to your Operator's Manual");
  // Another client's instance gives the stranger no right.
  EXPECT_EQ(Wizard(stranger, "Continue").errorName().toStdString(), "org.freedesktop.DBus.Error.AccessDenied");
  EXPECT_EQ(Property("Open").toBool(), false) << "a press with no wizard open opens nothing";
}

}  // namespace
}  // namespace quorlex::e2e
