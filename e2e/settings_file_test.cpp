#include <QDBusConnection>
#include <QDBusMessage>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "child_process.h"
#include "maha_proxy.h"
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

  QDBusConnection NewClient() {
    QDBusConnection c = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()),
                                                      QUuid::createUuid().toString());
    EXPECT_TRUE(c.isConnected());
    return c;
  }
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

  QDBusConnection probe = NewClient();
};

TEST_F(SettingsFile, SettingsTooLargeForANumberStillLetTheServerServe) {
  fs::create_directories(folder / "site/LOGS");
  for (const std::string& text : {
           std::string("[LogControl]\nRawSetting=1\n[CommControl]\nZeroFillVariableNumber=1e999\n"),
           std::string("[LogControl]\nRawSetting=1\n[CommControl]\nZeroFillVariableNumber=&H1FFFFFFFF\n"),
           std::string("[LogControl]\nRawSetting=&H1FFFFFFFF\n[CommControl]\nZeroFillVariableNumber=-1e999\n"),
       }) {
    TestFolder::Write(ini, text);
    const std::string errors = folder / "server.err";
    ChildProcess server(exe, {}, Env(), errors);
    ASSERT_TRUE(WaitFor([&] { return NameHasOwner() || !server.Running(); }, 10000)) << text;
    ASSERT_TRUE(server.Running()) << text << TestFolder::Read(errors);
    {
      client::clsMahaInterface maha(NewClient());
      EXPECT_FALSE(maha.Connected()) << text;
    }
    EXPECT_EQ(server.WaitExit(10000), 0) << "the server did not end with its last instance\n" << text;
    EXPECT_EQ(TestFolder::Read(ini), text) << "the stored texts stay as they were written";
  }
  std::vector<std::string> logs = Files(folder / "site/LOGS");
  ASSERT_EQ(logs.size(), 1u);
  std::string log = TestFolder::Read(folder / ("site/LOGS/" + logs[0]));
  EXPECT_NE(log.find("-modMain: Main (7)-ERROR-Code:6\n"), std::string::npos) << log;
  EXPECT_NE(log.find("-Quorlex-ZeroFillVarNum:True\n"), std::string::npos) << log;
}

TEST_F(SettingsFile, FileAndLogsFolderCarriedOverInAnotherCaseAreUsed) {
  fs::create_directories(folder / "site/logs");
  const std::string carried = folder / "site/bin/QUORLEX.INI";
  TestFolder::Write(carried, "[LogControl]\r\nRawSetting=9\r\n");
  ChildProcess server(exe, {}, Env());
  ASSERT_TRUE(WaitFor([&] { return TestFolder::Read(carried).find("ZeroFillVariableNumber") != std::string::npos; },
                      10000));
  EXPECT_EQ(TestFolder::Read(carried), "[LogControl]\r\nRawSetting=9\r\n[CommControl]\r\nZeroFillVariableNumber=True\r\n");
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
  EXPECT_TRUE(server.Running());
}

}  // namespace
}  // namespace quorlex::e2e
