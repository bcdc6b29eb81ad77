#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "maha_proxy.h"
#include "piped_process.h"
#include "qt_app.h"
#include "server/dbus/bus_names.h"
#include "server_fixture.h"
#include "wizard_operator.h"

namespace quorlex::e2e {

// The server on the test's bus, with COM1 mapped to a simulator on a pseudo-terminal.
class DBusServer : public ServerFixture {
 protected:
  DBusServer() { EnsureQtApp(); }

  // A connection of its own, as a separate host would have.
  QDBusConnection NewClient() {
    QDBusConnection c = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()),
                                                      QUuid::createUuid().toString());
    EXPECT_TRUE(c.isConnected());
    return c;
  }

  void StartSimulator(const std::vector<std::string>& extraArgs = {}) {
    std::vector<std::string> args{"--link", link};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    sim = std::make_unique<PipedProcess>(QUORLEX_SIM_PATH, args);
    ASSERT_TRUE(sim->ReadLine(10000).has_value()) << "the simulator did not start";
    TestFolder::Write(ini, "[SerialPorts]\nCOM1=" + link + "\n" + settings);
  }
  void StartServer() {
    server = std::make_unique<ChildProcess>(exe, std::vector<std::string>{}, Env(), folder / "server.err");
    ASSERT_TRUE(WaitFor([&] { return NameHasOwner(); }, 10000)) << TestFolder::Read(folder / "server.err");
  }
  bool NameHasOwner() {
    QDBusMessage reply = probe.call(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner") << QString(dbus::kServiceName));
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().at(0).toBool();
  }
  std::string StatusField(const std::string& label) { return SimStatusField(*sim, label); }
  // The code the host last wrote to VERSION, as the simulator saw it.
  double HostCode() {
    const std::string field = StatusField("host code ");
    return field.empty() ? -1 : std::stod(field);
  }
  // The frames the simulator has received from the host.
  int FramesSeen() {
    const std::string field = StatusField("link: ");
    return field.empty() ? -1 : std::stoi(field);
  }
  // Puts the rolls at a speed at once and has a vehicle on them hold it there. Rolls
  // only put at a speed coast down about 1 mph in 4 s, so a reading that comes late on
  // a busy machine would miss them.
  void HoldRollsAt(int mph) {
    sim->WriteLine("drive " + std::to_string(mph));
    sim->WriteLine("speed " + std::to_string(mph));
  }
  void ConnectCom1(client::clsMahaInterface& maha) {
    maha.Init(true, 1, 9600, "N");
    ASSERT_TRUE(maha.Connect());
  }

  std::string link = folder / "ttySIM";
  // Written into the settings file after the port map.
  std::string settings;
  std::unique_ptr<PipedProcess> sim;
  std::unique_ptr<ChildProcess> server;
  QDBusConnection probe = NewClient();
};

}  // namespace quorlex::e2e
