#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>

#include "child_process.h"
#include "dbus_server_fixture.h"
#include "piped_process.h"
#include "private_bus.h"
#include "server/dbus/bus_names.h"
#include "support/test_folder.h"

namespace quorlex::e2e {
namespace {

namespace fs = std::filesystem;

// A system-type bus with the default rules of a system bus and the package's policy,
// in which the service user and group are replaced by throwaway ones made for the
// test: a member of the group and a user outside it.
class SystemBusPolicy : public DBusServer {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "making throwaway users needs root";
    const std::string tag = std::to_string(getpid());
    group = "qxg" + tag;
    serviceUser = "qxs" + tag;
    member = "qxm" + tag;
    outsider = "qxo" + tag;
    ASSERT_EQ(Run("groupadd --system " + group), 0);
    ASSERT_EQ(Run("useradd --system --no-create-home --shell /usr/sbin/nologin -g " + group + " " + serviceUser), 0);
    ASSERT_EQ(Run("useradd --system --no-create-home --shell /usr/sbin/nologin -G " + group + " " + member), 0);
    ASSERT_EQ(Run("useradd --system --no-create-home --shell /usr/sbin/nologin " + outsider), 0);
    std::string policy = TestFolder::Read(QUORLEX_SOURCE_DIR "/data/Quorlex.clsMahaInterface.conf");
    Replace(policy, "user=\"quorlex\"", "user=\"" + serviceUser + "\"");
    Replace(policy, "group=\"quorlex\"", "group=\"" + group + "\"");
    const std::string dir = folder / "system";
    fs::create_directories(dir);
    TestFolder::Write(dir + "/policy.conf", policy);
    // The other users reach the bus's socket through the test's folders.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    systemBus.emplace(dir, dir + "/services", std::vector<std::string>{}, SystemRules() + "<include>" + dir +
                                                                              "/policy.conf</include>\n");
  }
  void TearDown() override {
    if (group.empty()) return;
    systemBus.reset();
    for (const std::string& user : {member, outsider, serviceUser}) Run("userdel " + user);
    Run("groupdel " + group);
  }

  static int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
  static void Replace(std::string& text, const std::string& what, const std::string& with) {
    ASSERT_NE(text.find(what), std::string::npos) << what;
    text.replace(text.find(what), what.size(), with);
  }
  // The default policy of a system bus: nobody owns a name or calls a method unless a
  // policy file allows it.
  static std::string SystemRules() {
    return "  <type>system</type>\n"
           "  <policy context=\"default\">\n"
           "    <allow user=\"*\"/>\n"
           "    <deny send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <deny eavesdrop=\"true\"/>\n"
           "    <deny own=\"*\"/>\n"
           "    <deny send_type=\"method_call\"/>\n"
           "    <allow send_type=\"signal\"/>\n"
           "    <allow send_requested_reply=\"true\" send_type=\"method_return\"/>\n"
           "    <allow send_requested_reply=\"true\" send_type=\"error\"/>\n"
           "    <allow receive_type=\"method_call\"/>\n"
           "    <allow receive_type=\"method_return\"/>\n"
           "    <allow receive_type=\"error\"/>\n"
           "    <allow receive_type=\"signal\"/>\n"
           "    <allow send_destination=\"org.freedesktop.DBus\" send_interface=\"org.freedesktop.DBus\"/>\n"
           "  </policy>\n";
  }
  // The peer script run as user; it prints one line and ends.
  std::unique_ptr<PipedProcess> Peer(const std::string& user, const std::vector<std::string>& args) {
    std::vector<std::string> all{"--reuid=" + user, "--regid=" + GroupOf(user), "--init-groups", "/usr/bin/python3",
                                 QUORLEX_SOURCE_DIR "/e2e/system_bus_peer.py", systemBus->Address()};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<PipedProcess>("/usr/bin/setpriv", all);
  }
  // Whether the server owns its name, asked by the test's own user.
  bool Serving() {
    const QString name = "system-probe";
    QDBusMessage reply;
    {
      QDBusConnection probe = QDBusConnection::connectToBus(QString::fromStdString(systemBus->Address()), name);
      reply = probe.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "NameHasOwner")
                         << QString(dbus::kServiceName));
    }
    QDBusConnection::disconnectFromBus(name);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().at(0).toBool();
  }
  std::string GroupOf(const std::string& user) const { return user == serviceUser ? group : user; }
  std::string Said(PipedProcess& peer, int ms = 20000) { return peer.ReadLine(ms).value_or("(nothing)"); }
  // The server as user (empty: as root, the test's own).
  std::unique_ptr<ChildProcess> StartSystemServer() {
    std::vector<std::string> env = Env();
    env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + systemBus->Address());
    return std::make_unique<ChildProcess>(exe, std::vector<std::string>{"--system"}, env, folder / "system/server.err");
  }

  std::string group, serviceUser, member, outsider;
  std::optional<PrivateBus> systemBus;
};

TEST_F(SystemBusPolicy, OnlyTheServiceUserAndRootOwnTheNameAndOnlyTheGroupCalls) {
  // With no server running, neither a member of the group nor anyone else may take
  // the name and answer the group's calls.
  for (const std::string& user : {member, outsider}) {
    auto peer = Peer(user, {"own"});
    EXPECT_EQ(Said(*peer), "refused: org.freedesktop.DBus.Error.AccessDenied") << user;
  }
  auto service = Peer(serviceUser, {"own"});
  EXPECT_EQ(Said(*service), "owned");
  service.reset();

  auto server = StartSystemServer();
  ASSERT_TRUE(WaitFor([&] { return Serving(); }, 20000)) << TestFolder::Read(folder / "system/server.err");
  EXPECT_EQ(Said(*Peer(outsider, {"call"})), "refused: org.freedesktop.DBus.Error.AccessDenied");
  EXPECT_EQ(Said(*Peer(member, {"call"})), "instance /Quorlex/clsMahaInterface/1");
}

TEST_F(SystemBusPolicy, TheWizardsScreensGoToTheCalibratingHostAlone) {
  StartSimulator();
  auto server = StartSystemServer();
  ASSERT_TRUE(WaitFor([&] { return Serving(); }, 20000)) << TestFolder::Read(folder / "system/server.err");
  auto listener = Peer(outsider, {"listen", "8"});
  auto host = Peer(member, {"calibrate"});
  EXPECT_EQ(Said(*host), "connected");
  EXPECT_EQ(Said(*host), "span 0");
  const std::string got = Said(*host);
  ASSERT_TRUE(got.starts_with("signals ")) << got;
  EXPECT_GT(std::stoi(got.substr(8)), 0) << "the host did not see its calibration";
  EXPECT_EQ(Said(*listener), "signals 0") << "another user saw the host's calibration";
}

}  // namespace
}  // namespace quorlex::e2e
