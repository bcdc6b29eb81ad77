#pragma once

// quorlexctl against a real server and the simulator on a pseudo-terminal, on a bus of
// the test's own.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "maha_proxy.h"
#include "piped_process.h"
#include "pty_process.h"
#include "qt_app.h"
#include "server/dbus/bus_names.h"
#include "server_fixture.h"

namespace quorlex::e2e {

class QuorlexctlTest : public ServerFixture {
 protected:
  QuorlexctlTest() {
    EnsureQtApp();
    sim = std::make_unique<PipedProcess>(QUORLEX_SIM_PATH, std::vector<std::string>{"--link", link});
    EXPECT_TRUE(sim->ReadLine(10000).has_value()) << "the simulator did not start";
    TestFolder::Write(ini, "[SerialPorts]\nCOM1=" + link + "\n");
    server = std::make_unique<ChildProcess>(exe, std::vector<std::string>{}, Env(), folder / "server.err");
    EXPECT_TRUE(WaitFor([&] { return NameHasOwner(); }, 10000)) << TestFolder::Read(folder / "server.err");
    // Each run's instance ends with the run; this one keeps the server.
    keeper = std::make_unique<client::clsMahaInterface>(
        QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), QUuid::createUuid().toString()));
  }
  bool NameHasOwner() {
    QDBusMessage reply = probe.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                                   "org.freedesktop.DBus", "NameHasOwner")
                                    << QString(dbus::kServiceName));
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().at(0).toBool();
  }
  std::vector<std::string> Args(std::vector<std::string> command) {
    std::vector<std::string> args{"--bus", bus.Address(), "--port", "1"};
    args.insert(args.end(), command.begin(), command.end());
    return args;
  }
  // Runs quorlexctl to its end: its exit status and standard output; standard error
  // goes to err.
  std::unique_ptr<PipedProcess> Start(const std::vector<std::string>& command) {
    std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" 2>\"" + err + "\"", QUORLEX_CTL_PATH};
    for (const std::string& a : Args(command)) args.push_back(a);
    return std::make_unique<PipedProcess>("/bin/sh", args);
  }
  struct Ended {
    std::optional<int> exit;
    std::string out;
    std::string err;
  };
  Ended Finish(PipedProcess& ctl, int timeoutMs) {
    Ended e;
    for (std::optional<std::string> line; (line = ctl.ReadLine(timeoutMs));) e.out += *line + "\n";
    e.exit = ctl.WaitExit(timeoutMs);
    e.err = TestFolder::Read(err);
    return e;
  }
  Ended Run(const std::vector<std::string>& command, int timeoutMs = 60000) { return Finish(*Start(command), timeoutMs); }
  // quorlexctl on a terminal of its own, as a person runs it.
  std::unique_ptr<PtyProcess> StartOnTerminal(const std::vector<std::string>& command) {
    return std::make_unique<PtyProcess>(QUORLEX_CTL_PATH, Args(command), std::vector<std::string>{"TERM=xterm"});
  }
  // Waits until the terminal shows text after its first from characters; where it
  // begins, npos when it did not within timeoutMs.
  static std::size_t WaitShown(PtyProcess& terminal, const std::string& text, int timeoutMs, std::size_t from = 0) {
    std::size_t at = std::string::npos;
    WaitFor([&] { return (at = terminal.Output().find(text, from)) != std::string::npos; }, timeoutMs);
    return at;
  }
  static QJsonObject Json(const std::string& out) {
    // The JSON object is the one line of standard output.
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
  }

  // One of the simulator's device variables, as its console reports it.
  double SimVariable(int number) {
    sim->WriteLine("get " + std::to_string(number));
    const std::optional<std::string> line = sim->ReadUntil(" = ", 5000);
    EXPECT_TRUE(line.has_value()) << "no value of variable " << number;
    return line ? std::stod(line->substr(line->find(" = ") + 3)) : -1;
  }
  // The rolls' speed the simulator reports.
  double SimSpeedMph() {
    sim->WriteLine("status");
    const std::optional<std::string> line = sim->ReadUntil("speed ", 5000);
    EXPECT_TRUE(line.has_value());
    return line ? std::stod(line->substr(line->find("speed ") + 6)) : -1;
  }

  std::string link = folder / "ttyQuorlex";
  std::string err = folder / "ctl.err";
  QDBusConnection probe = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()),
                                                        QUuid::createUuid().toString());
  std::unique_ptr<PipedProcess> sim;
  std::unique_ptr<ChildProcess> server;
  std::unique_ptr<client::clsMahaInterface> keeper;
};

}  // namespace quorlex::e2e
