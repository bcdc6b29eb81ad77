#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "core/enumerations.h"
#include "dbus_server_fixture.h"
#include "maha_proxy.h"
#include "server/dbus/bus_names.h"

namespace quorlex::e2e {
namespace {

using client::clsMahaInterface;

constexpr const char* kLimitsExceeded = "org.freedesktop.DBus.Error.LimitsExceeded";

QDBusMessage MemberCall(const QString& path, const char* member, const QVariantList& args = {}) {
  QDBusMessage call = QDBusMessage::createMethodCall(dbus::kServiceName, path, dbus::kMahaInterface, member);
  call.setArguments(args);
  return call;
}

// Waits in the event loop until every call is answered.
void AwaitAll(std::vector<QDBusPendingCall>& calls) {
  for (QDBusPendingCall& call : calls) call.waitForFinished();
}

class BusLimits : public DBusServer {
 protected:
  // A host of its own with an instance, as a raw connection.
  struct RawHost {
    QDBusConnection bus;
    QString path;
  };
  RawHost NewRawHost() {
    QDBusConnection c = NewClient();
    QDBusMessage created = c.call(QDBusMessage::createMethodCall(dbus::kServiceName, dbus::kFactoryPath,
                                                                 dbus::kFactoryInterface, "CreateInstance"));
    EXPECT_EQ(created.type(), QDBusMessage::ReplyMessage) << created.errorMessage().toStdString();
    return {c, created.arguments().value(0).value<QDBusObjectPath>().path()};
  }
};

// Calls far beyond what any member takes: each is read, refused, and forgotten, and
// the host's next call is answered at once, while a warm-up turns the rolls.
TEST_F(BusLimits, HugeCallsAreRefusedAndTheServerAnswersOnAndStopsAWarmup) {
  StartSimulator();
  StartServer();
  clsMahaInterface maha(NewClient());
  ConnectCom1(maha);
  ASSERT_EQ(maha.SetWarmupTestParameters(600.0f), gQEDRAErrNoError);
  ASSERT_EQ(maha.StartTest(gQEDRATIWarmup), gQEDRAErrNoError);
  ASSERT_TRUE(WaitFor([&] { return StatusField("motor ").starts_with("on"); }, 10000));

  QDBusConnection host = maha.Bus();
  struct Case {
    const char* what;
    int megabytes;
    QString path;  // empty: the host's instance
    const char* member;
    const char* error;
    const char* says;
  };
  const Case cases[] = {
      {"a String argument", 62, {}, "Init", "org.freedesktop.DBus.Error.InvalidArgs",
       "argument Parity of Init is longer than the 4194304 bytes a String may hold"},
      {"a String argument", 64, {}, "Init", "org.freedesktop.DBus.Error.InvalidArgs", "argument Parity of Init"},
      {"a String argument", 100, {}, "Init", "org.freedesktop.DBus.Error.InvalidArgs", "argument Parity of Init"},
      {"a wrong signature", 64, {}, "PrimarySpeedMPH", "org.freedesktop.DBus.Error.InvalidArgs",
       "PrimarySpeedMPH takes arguments (), got (s)"},
      {"a missing object", 64, "/Quorlex/clsMahaInterface/99", "PrimarySpeedMPH",
       "org.freedesktop.DBus.Error.UnknownObject", "No object at path /Quorlex/clsMahaInterface/99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.megabytes) + " MB");
    const QString text(c.megabytes * 1000 * 1000, QChar('x'));
    const QString path = c.path.isEmpty() ? maha.Path() : c.path;
    const QVariantList args = std::string(c.member) == "Init"
                                  ? QVariantList{true, QVariant::fromValue<short>(1), 9600, text}
                                  : QVariantList{text};
    QDBusMessage reply = host.call(MemberCall(path, c.member, args), QDBus::Block, 60000);
    EXPECT_EQ(reply.errorName().toStdString(), c.error);
    EXPECT_TRUE(reply.errorMessage().contains(c.says)) << reply.errorMessage().left(300).toStdString();
    EXPECT_LT(reply.errorMessage().size(), 1000) << "the error repeats what the call carried";
    QElapsedTimer next;
    next.start();
    EXPECT_EQ(maha.ErrorConstantToString(202), "DI: Comm Error");
    EXPECT_EQ(maha.CurTest(), gQEDRATIWarmup);
    EXPECT_LT(next.elapsed(), 1000) << "the next calls took " << next.elapsed() << " ms";
  }
  ASSERT_EQ(maha.StopTest(), gQEDRAErrNoError);
  EXPECT_TRUE(WaitFor([&] { return maha.CurTest() == gQEDRATINoTest; }, 60000));
  EXPECT_TRUE(WaitFor([&] { return StatusField("motor ").starts_with("off"); }, 10000));
  maha.DisConnect();
  server->Terminate();
  EXPECT_EQ(server->WaitExit(10000), 0);
}

// One host floods the server with calls that wait their turn while another works: the
// flood is bounded (the calls beyond it refused at once) and the other host's call is
// taken after the one running, not after the flood.
TEST_F(BusLimits, AFloodingHostDelaysAnotherByOneCallAtMost) {
  StartSimulator();
  StartServer();
  RawHost flooder = NewRawHost();
  RawHost other = NewRawHost();
  ASSERT_EQ(flooder.bus.call(MemberCall(flooder.path, "Init", {true, QVariant::fromValue<short>(1), 9600, QString("N")}))
                .type(),
            QDBusMessage::ReplyMessage);
  ASSERT_TRUE(flooder.bus.call(MemberCall(flooder.path, "Connect")).arguments().value(0).toBool());
  // A member that talks to the device: it waits its turn.
  const char* kDeviceMember = "GetSystemParameter";
  const QVariantList rollDiameter{QVariant::fromValue<uchar>(gQEDRASPIRollDiameter)};
  std::vector<qint64> alone;
  for (int k = 0; k < 5; ++k) {
    QElapsedTimer t;
    t.start();
    ASSERT_EQ(other.bus.call(MemberCall(other.path, kDeviceMember, rollDiameter)).type(), QDBusMessage::ReplyMessage);
    alone.push_back(t.elapsed());
  }
  std::sort(alone.begin(), alone.end());
  const qint64 oneCall = alone[alone.size() / 2];

  std::vector<QDBusPendingCall> flood;
  for (int k = 0; k < 2000; ++k) flood.push_back(flooder.bus.asyncCall(MemberCall(flooder.path, kDeviceMember, rollDiameter), 120000));
  // The flood is at the server once the bus has answered a call sent after it.
  flooder.bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetId"));
  QElapsedTimer t;
  t.start();
  QDBusMessage during = other.bus.call(MemberCall(other.path, kDeviceMember, rollDiameter), QDBus::Block, 120000);
  const qint64 waited = t.elapsed();
  EXPECT_EQ(during.type(), QDBusMessage::ReplyMessage) << during.errorMessage().toStdString();
  std::printf("one call alone: %lld ms; the other host's call during the flood: %lld ms\n",
              static_cast<long long>(oneCall), static_cast<long long>(waited));
  // Its own call and the one running, with room for a loaded machine.
  EXPECT_LT(waited, 4 * oneCall + 1000);

  AwaitAll(flood);
  long replies = 0;
  long refused = 0;
  for (const QDBusPendingCall& call : flood) {
    if (!call.isError()) {
      ++replies;
    } else if (call.error().name() == kLimitsExceeded) {
      ++refused;
    } else {
      ADD_FAILURE() << call.error().name().toStdString() << ": " << call.error().message().toStdString();
    }
  }
  EXPECT_EQ(replies + refused, 2000);
  EXPECT_GE(replies, 64) << "the calls within the bound are answered";
  EXPECT_GT(refused, 0) << "calls beyond the bound are refused";
}

// A host that leaves with its calls waiting: they are dropped, not sent to the device.
TEST_F(BusLimits, TheWaitingCallsOfAHostThatLeftNeverReachTheDevice) {
  StartSimulator();
  const std::string logs = folder / "site/LOGS";
  std::filesystem::create_directories(logs);
  TestFolder::Write(ini, TestFolder::Read(ini) + "[LogControl]\nRawSetting=63\n");
  StartServer();
  // What the member logs once it goes to the device.
  constexpr const char* kTrace = "GetSystemParameter-RollDiameter...";
  auto traced = [&] {
    long count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(logs)) {
      const std::string text = TestFolder::Read(entry.path().string());
      for (std::size_t at = text.find(kTrace); at != std::string::npos; at = text.find(kTrace, at + 1)) {
        ++count;
      }
    }
    return count;
  };
  // The keeper holds the connection, so the leaving host's end does not close it.
  clsMahaInterface keeper(NewClient());
  ConnectCom1(keeper);
  const QString name = "leaving-host";
  long before = 0;
  {
    QDBusConnection leaving = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), name);
    const QString path = leaving
                             .call(QDBusMessage::createMethodCall(dbus::kServiceName, dbus::kFactoryPath,
                                                                  dbus::kFactoryInterface, "CreateInstance"))
                             .arguments()
                             .value(0)
                             .value<QDBusObjectPath>()
                             .path();
    ASSERT_FALSE(path.isEmpty());
    // A slow controller: the first call still runs when the host has gone.
    sim->WriteLine("latency 250");
    before = traced();
    for (std::size_t k = 0; k < 64; ++k) {
      leaving.asyncCall(MemberCall(path, "GetSystemParameter", {QVariant::fromValue<uchar>(gQEDRASPIRollDiameter)}),
                        120000);
    }
    // The calls are at the server once the bus has answered one sent after them.
    leaving.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetId"));
  }
  QDBusConnection::disconnectFromBus(name);
  // The keeper's device call is taken after what the leaving host left behind.
  EXPECT_EQ(keeper.GetSystemParameter(gQEDRASPIRollDiameter), gQEDRAErrNoError);
  const long ran = traced() - before - 1;
  std::printf("calls of the host that left which reached the device: %ld of 64\n", ran);
  EXPECT_LE(ran, 3) << "the waiting calls of a host that left reached the device";
}

// At most 16 instances per host; released ones make room; and each host sees its own.
TEST_F(BusLimits, AHostHoldsAtMostSixteenInstancesAndSeesOnlyItsOwn) {
  StartServer();
  QDBusConnection greedy = NewClient();
  const QDBusMessage create =
      QDBusMessage::createMethodCall(dbus::kServiceName, dbus::kFactoryPath, dbus::kFactoryInterface, "CreateInstance");
  std::vector<QString> held;
  for (int k = 0; k < 16; ++k) {
    QDBusMessage reply = greedy.call(create);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << k << reply.errorMessage().toStdString();
    held.push_back(reply.arguments().value(0).value<QDBusObjectPath>().path());
  }
  QDBusMessage seventeenth = greedy.call(create);
  EXPECT_EQ(seventeenth.errorName().toStdString(), kLimitsExceeded);
  EXPECT_TRUE(seventeenth.errorMessage().contains("at most 16 instances")) << seventeenth.errorMessage().toStdString();

  clsMahaInterface other(NewClient());
  EXPECT_EQ(other.ErrorConstantToString(0), "No Error") << "another host's bound is its own";
  auto children = [&](QDBusConnection& from) {
    return from
        .call(QDBusMessage::createMethodCall(dbus::kServiceName, dbus::kInstancePathPrefix, dbus::kIntrospectable,
                                             "Introspect"))
        .arguments()
        .value(0)
        .toString()
        .count("<node name=");
  };
  EXPECT_EQ(children(greedy), 16);
  QDBusConnection mine = other.Bus();
  EXPECT_EQ(children(mine), 1);

  QDBusMessage release =
      QDBusMessage::createMethodCall(dbus::kServiceName, held.back(), dbus::kInstanceInterface, "Release");
  ASSERT_EQ(greedy.call(release).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(greedy.call(create).type(), QDBusMessage::ReplyMessage) << "a released instance makes room";
}

}  // namespace
}  // namespace quorlex::e2e
