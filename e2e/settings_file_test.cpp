/*
 * Starts the server on settings files that are awkward in some way, with numbers too large, names
 * in another case or a folder it may not write to, and checks that it works and keeps the stored
 * text while adding its defaults. Two of the tests wait until the bus reports an owner for the
 * service name, then make and drop a proxy, after which the server must exit with 0. They read the
 * final text only after that exit; the test of the other case polls the file while the server
 * runs.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "child_process.h"
#include "maha_proxy.h"
#include "private_bus.h"
#include "qt_app.h"
#include "server/dbus/bus_names.h"
#include "server_fixture.h"
#include "support/test_folder.h"

namespace quorlex::e2e {
namespace {

namespace fs = std::filesystem;

// The server started on a settings file the test wrote, and reached as a host would.
class SettingsFile : public ServerFixture {
 protected:
  SettingsFile() { EnsureQtApp(); }

  // Qt hands back the existing connection when a name is used twice, so a fresh UUID makes each
  // client a separate peer on the bus. The check is an EXPECT because an ASSERT cannot be used in
  // a function that returns a value.
  QDBusConnection NewClient() {
    QDBusConnection c = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()),
                                                      QUuid::createUuid().toString());
    EXPECT_TRUE(c.isConnected());
    return c;
  }
  // Asks the bus itself, which does not start the service as a call to the server's name could. An
  // error reply counts as no owner, and the type is tested first so that at(0) is not reached on a
  // reply without the argument.
  bool NameHasOwner() {
    QDBusMessage reply = probe.call(
        QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "NameHasOwner")
        << QString(dbus::kServiceName));
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().at(0).toBool();
  }
  static std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Opened once and kept for the repeated polling. The base class is built first, so the bus
  // already has its address here.
  QDBusConnection probe = NewClient();
};

TEST_F(SettingsFile, SettingsTooLargeForANumberStillLetTheServerServe) {
  fs::create_directories(folder / "site/LOGS");
  // 1e999 is beyond the range of a double, and &H1FFFFFFFF needs 33 bits, one more than a 32-bit
  // number has. The third text puts the oversized value into RawSetting too.
  for (const std::string& text : {
           std::string("[LogControl]\nRawSetting=1\n[CommControl]\nZeroFillVariableNumber=1e999\n"),
           std::string("[LogControl]\nRawSetting=1\n[CommControl]\nZeroFillVariableNumber=&H1FFFFFFFF\n"),
           std::string("[LogControl]\nRawSetting=&H1FFFFFFFF\n[CommControl]\nZeroFillVariableNumber=-1e999\n"),
       }) {
    TestFolder::Write(ini, text);
    const std::string errors = folder / "server.err";
    ChildProcess server(exe, {}, Env(), errors);
    // The wait also ends when the server dies, so a crash is reported at once with its standard
    // error rather than after the full time.
    ASSERT_TRUE(WaitFor([&] { return NameHasOwner() || !server.Running(); }, 10000)) << text;
    ASSERT_TRUE(server.Running()) << text << TestFolder::Read(errors);
    {
      // The inner block ends the proxy's life before the wait for the exit; a proxy still alive
      // there would keep its instance and the server with it.
      client::clsMahaInterface maha(NewClient());
      EXPECT_FALSE(maha.Connected()) << text;
    }
    EXPECT_EQ(server.WaitExit(10000), 0) << "the server did not end with its last instance\n" << text;
    EXPECT_TRUE(TestFolder::Read(ini).starts_with(text))
        << "the stored texts stay as they were written (the coastdown results follow)";
  }
  std::vector<std::string> logs = Files(folder / "site/LOGS");
  // Three runs leave a single file, so a run does not open a log of its own.
  ASSERT_EQ(logs.size(), 1u);
  std::string log = TestFolder::Read(folder / ("site/LOGS/" + logs[0]));
  // The searches cover the log as a whole, so they do not tell which run wrote a line. True is
  // logged although none of the stored texts says so.
  EXPECT_NE(log.find("-modMain: Main (7)-ERROR-Code:6\n"), std::string::npos) << log;
  EXPECT_NE(log.find("-Quorlex-ZeroFillVarNum:True\n"), std::string::npos) << log;
}

TEST_F(SettingsFile, FileAndLogsFolderCarriedOverInAnotherCaseAreUsed) {
  fs::create_directories(folder / "site/logs");
  const std::string carried = folder / "site/bin/QUORLEX.INI";
  TestFolder::Write(carried, "[LogControl]\r\nRawSetting=9\r\n");
  ChildProcess server(exe, {}, Env());
  // Polls the carried file by its own name, as ini holds the usual spelling, which is a different
  // file where case counts.
  ASSERT_TRUE(WaitFor([&] { return TestFolder::Read(carried).find("LoWinHP=") != std::string::npos; }, 10000));
  // The added lines must end in CR LF like the two that were there.
  EXPECT_TRUE(TestFolder::Read(carried).starts_with(
      "[LogControl]\r\nRawSetting=9\r\n[CommControl]\r\nZeroFillVariableNumber=True\r\n[CoastdownResults]\r\n"))
      << TestFolder::Read(carried);
  // A second settings file in the usual spelling would show up here, and a second log folder in
  // the next check.
  EXPECT_EQ(Files(folder / "site/bin"), (std::vector<std::string>{"QUORLEX.INI", "quorlex-server"}));
  EXPECT_EQ(Files(folder / "site"), (std::vector<std::string>{"bin", "logs"}));
  std::vector<std::string> logs = Files(folder / "site/logs");
  ASSERT_EQ(logs.size(), 1u);
  const std::string path = folder / ("site/logs/" + logs[0]);
  std::string text;
  EXPECT_TRUE(WaitFor([&] {
    text = TestFolder::Read(path);
    return text.find("Exiting ...") != std::string::npos;
  }, 10000)) << text;
  EXPECT_NE(text.find("-Quorlex-Log:'" + path + "'\n"), std::string::npos) << text;
  // "Exiting ..." in the log closes the start-up block and not the process, which must still be
  // alive.
  EXPECT_TRUE(server.Running());
}

TEST_F(SettingsFile, InstalledServerAddsItsDefaultsToTheFileItMayWriteInAFolderItMayNot) {
  // Installed: the program folder is the administrator's, the settings file the server
  // user's. Run as root, the test starts the server as "nobody", so that the kernel
  // refuses the folder to it; run as another user, that user is the server's user.
  const bool root = ::geteuid() == 0;
  // The same ids stand as text in the setpriv arguments below; change both together.
  const uid_t nobody = 65534;
  const gid_t nogroup = 65534;
  if (root && !fs::exists("/usr/bin/setpriv")) {
    GTEST_SKIP() << "needs setpriv (util-linux) to start the server as nobody";
  }
  // Another user must be able to pass through the test's folder to reach the program, the settings
  // file and the bus socket.
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  fs::create_directories(folder / "userbus");
  // A bus of its own, whose rule lets any user connect, since the server may run under another
  // user id than the bus.
  PrivateBus userBus(folder / "userbus", folder / "userbus/services", BaseEnv(),
                     "<policy context=\"default\"><allow user=\"*\"/></policy>\n");
  const std::string runtime = folder / "run-server";
  fs::create_directories(runtime);
  TestFolder::Write(ini, "[LogControl]\nRawSetting=0\n");
  ::chmod(ini.c_str(), 0640);
  // Done after the file is written, and only as root: otherwise the test's user already owns both.
  if (root) {
    ASSERT_EQ(::chown(ini.c_str(), nobody, nogroup), 0);
    ASSERT_EQ(::chown(runtime.c_str(), nobody, nogroup), 0);
  }
  ::chmod((folder / "site/bin").c_str(), 0555);
  // Recorded once owner and mode are final, so that any difference afterwards is the server's
  // doing.
  struct stat before {};
  ASSERT_EQ(::stat(ini.c_str(), &before), 0);

  std::vector<std::string> env = BaseEnv();
  env.push_back("XDG_RUNTIME_DIR=" + runtime);
  env.push_back(userBus.EnvEntry());
  // setpriv replaces itself with the server, so Running and WaitExit speak of the server itself.
  // Clearing the groups drops those inherited from root.
  const std::vector<std::string> asNobody{"--reuid=65534", "--regid=65534", "--clear-groups", exe};
  const std::string errors = folder / "server.err";
  ChildProcess server(root ? "/usr/bin/setpriv" : exe, root ? asNobody : std::vector<std::string>{}, env, errors);
  {
    QDBusConnection host = QDBusConnection::connectToBus(QString::fromStdString(userBus.Address()), "installed-host");
    ASSERT_TRUE(WaitFor([&] {
      // NameHasOwner of the fixture cannot serve here, because its probe is connected to the other
      // bus.
      QDBusMessage reply = host.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                                    "org.freedesktop.DBus", "NameHasOwner")
                                     << QString(dbus::kServiceName));
      return !server.Running() ||
             (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().at(0).toBool());
    }, 10000));
    ASSERT_TRUE(server.Running()) << TestFolder::Read(errors);
    // An instance is made only once the start routine has returned.
    client::clsMahaInterface maha(host);
    EXPECT_FALSE(maha.Connected());
  }
  // Qt closes a named connection only when no QDBusConnection object refers to it any more, hence
  // the block above that ends host and the proxy first.
  QDBusConnection::disconnectFromBus("installed-host");
  EXPECT_EQ(server.WaitExit(10000), 0);
  ::chmod((folder / "site/bin").c_str(), 0755);

  const std::string written = TestFolder::Read(ini);
  EXPECT_TRUE(written.starts_with(
      "[LogControl]\nRawSetting=0\n[CommControl]\nZeroFillVariableNumber=True\n[CoastdownResults]\nHiWinDate="))
      << written;
  EXPECT_TRUE(written.ends_with("\nLoWinHP=0\n")) << written;
  struct stat after {};
  ASSERT_EQ(::stat(ini.c_str(), &after), 0);
  // The defaults must go into the existing file, with owner, group and mode left as they were.
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  // No temporary or second file may remain beside the program.
  EXPECT_EQ(Files(folder / "site/bin"), (std::vector<std::string>{"Quorlex.INI", "quorlex-server"}));
}

}  // namespace
}  // namespace quorlex::e2e
