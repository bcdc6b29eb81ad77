#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QUuid>

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "maha_proxy.h"
#include "piped_process.h"
#include "qt_app.h"
#include "server/dbus/bus_names.h"
#include "core/enumerations.h"
#include "dbus_server_fixture.h"

namespace quorlex::e2e {
namespace {

namespace fs = std::filesystem;
using client::BusChoice;
using client::clsMahaInterface;

TEST_F(DBusServer, ConnectsThroughTheSimulatorAndTheReadingsFollowTheRolls) {
  StartSimulator();
  StartServer();
  {
    clsMahaInterface maha(NewClient());
    ConnectCom1(maha);
    EXPECT_TRUE(maha.Connected());
    EXPECT_GT(maha.SlaveVersion(), 0.0f);
    EXPECT_EQ(maha.SerialPort(), 1);
    EXPECT_EQ(maha.BaudRate(), 9600);
    EXPECT_EQ(maha.Parity(), "N");
    EXPECT_EQ(HostCode(), 4711) << "the connection was not announced";

    EXPECT_LT(maha.PrimarySpeedMPH(), 1.0f);
    HoldRollsAt(30);
    EXPECT_TRUE(WaitFor([&] { return maha.PrimarySpeedMPH() > 29.0f; }, 10000)) << maha.PrimarySpeedMPH();
    HoldRollsAt(12);
    EXPECT_TRUE(WaitFor([&] { return maha.PrimarySpeedMPH() < 13.0f; }, 10000)) << maha.PrimarySpeedMPH();

    maha.DisConnect();
    EXPECT_FALSE(maha.Connected());
    EXPECT_EQ(HostCode(), 0);
  }
  EXPECT_EQ(server->WaitExit(10000), 0) << "the server did not end with its last instance";
}

TEST_F(DBusServer, TwoClientsGetSeparateInstancesThatShareTheProcessState) {
  StartSimulator();
  StartServer();
  clsMahaInterface first(NewClient());
  clsMahaInterface second(NewClient());
  EXPECT_NE(first.Path(), second.Path());
  ConnectCom1(first);
  // The instance fields are the instance's own; the connection is the process's.
  EXPECT_EQ(second.SerialPort(), 0);
  EXPECT_EQ(second.Parity(), "");
  EXPECT_TRUE(second.Connected());
  HoldRollsAt(20);
  EXPECT_TRUE(WaitFor([&] { return second.PrimarySpeedMPH() > 19.0f; }, 10000));
  EXPECT_EQ(first.SlaveVersion(), second.SlaveVersion());
}

TEST_F(DBusServer, AKilledClientIsReleasedAtOnceAndItsDisconnectReachesTheDevice) {
  StartSimulator();
  StartServer();
  {
    PipedProcess ctl(QUORLEX_CTL_PATH, {"--bus", bus.Address(), "--port", "1", "watch"});
    ASSERT_TRUE(ctl.ReadUntil("Speed (mph)", 20000).has_value());
    EXPECT_EQ(HostCode(), 4711);
    ASSERT_TRUE(ctl.Running());
    ctl.Kill(SIGKILL);
    EXPECT_EQ(ctl.WaitExit(5000), -SIGKILL);
  }
  EXPECT_TRUE(WaitFor([&] { return HostCode() == 0; }, 10000));
  EXPECT_EQ(server->WaitExit(10000), 0) << "the server did not end when the killed client's instance went";
}

TEST_F(DBusServer, QuorlexctlWatchEndsCleanlyOnInterruptsAndReleasesItsInstance) {
  StartSimulator();
  StartServer();
  PipedProcess ctl(QUORLEX_CTL_PATH, {"--bus", bus.Address(), "--port", "1", "watch"});
  ASSERT_TRUE(ctl.ReadUntil("Speed (mph)", 20000).has_value());
  // An impatient operator: interrupts keep coming while the watch disconnects.
  std::optional<int> exit;
  for (int k = 0; k < 2000 && !exit; ++k) {
    ctl.Kill(SIGINT);
    exit = ctl.WaitExit(2);
  }
  EXPECT_EQ(exit, 0);
  EXPECT_TRUE(ctl.ReadUntil("Disconnected", 5000).has_value());
  EXPECT_EQ(HostCode(), 0);
  EXPECT_EQ(server->WaitExit(10000), 0) << "the instance of the interrupted watch was not released";
}

TEST_F(DBusServer, CallsArrivingWhileAnInstanceEndsAreRefusedAndTheServerEndsNormally) {
  StartSimulator();
  StartServer();
  QDBusConnection host = NewClient();
  clsMahaInterface maha(host);
  // Keeps the server on, however late the calls below come.
  auto keeper = std::make_unique<clsMahaInterface>(NewClient());
  ConnectCom1(maha);
  // A slow controller keeps the termination's disconnection waiting.
  sim->WriteLine("latency 250");
  QDBusPendingCall release = host.asyncCall(
      QDBusMessage::createMethodCall(dbus::kServiceName, maha.Path(), dbus::kInstanceInterface, "Release"), 60000);
  ASSERT_TRUE(WaitFor([&] { return HostCode() == 0; }, 10000)) << "the termination did not disconnect";
  QDBusMessage get = QDBusMessage::createMethodCall(dbus::kServiceName, maha.Path(), "org.freedesktop.DBus.Properties", "Get");
  get.setArguments({QString(dbus::kMahaInterface), QString("AutoUpdateEnabled")});
  for (QDBusMessage call : {QDBusMessage::createMethodCall(dbus::kServiceName, maha.Path(), dbus::kMahaInterface, "PrimarySpeedMPH"),
                            get}) {
    EXPECT_EQ(host.call(call).errorName().toStdString(), "org.freedesktop.DBus.Error.UnknownObject") << call.member().toStdString();
  }
  release.waitForFinished();
  EXPECT_FALSE(release.isError()) << release.error().message().toStdString();
  EXPECT_EQ(keeper->ErrorConstantToString(0), "No Error");
  keeper.reset();
  EXPECT_EQ(server->WaitExit(10000), 0);
}

TEST_F(DBusServer, AServerToldToStopEndsItsInstancesSoTheDeviceHearsTheDisconnection) {
  StartSimulator();
  StartServer();
  clsMahaInterface maha(NewClient());
  ConnectCom1(maha);
  EXPECT_EQ(HostCode(), 4711);
  server->Terminate();
  EXPECT_EQ(server->WaitExit(10000), 0);
  EXPECT_EQ(HostCode(), 0);
}

TEST_F(DBusServer, TheServerEndsOnlyWhenItsLastInstanceIsReleased) {
  StartServer();
  auto first = std::make_unique<clsMahaInterface>(NewClient());
  auto second = std::make_unique<clsMahaInterface>(NewClient());
  // A release is answered once the instance has ended, and the last one only once the
  // name is given up.
  first.reset();
  EXPECT_TRUE(NameHasOwner()) << "the server ended with an instance left";
  EXPECT_EQ(second->ErrorConstantToString(202), "DI: Comm Error");
  second.reset();
  EXPECT_EQ(server->WaitExit(10000), 0);
}

TEST_F(DBusServer, ASecondServerEndsAtOnceAndTheFirstServesOn) {
  StartServer();
  ChildProcess second(exe, {}, Env());
  EXPECT_EQ(second.WaitExit(10000), 0);
  clsMahaInterface maha(NewClient());
  EXPECT_EQ(maha.ErrorConstantToString(0), "No Error");
  EXPECT_TRUE(server->Running());
}

TEST_F(DBusServer, RegistrationLetsTheFirstCallStartTheServerAndUnregistrationUndoesIt) {
  const std::string serviceFile = folder / "data/dbus-1/services/Quorlex.clsMahaInterface.service";
  const std::string typeLibrary = folder / "data/dbus-1/interfaces/Quorlex._clsMahaInterface.xml";
  ChildProcess reg(exe, {"/RegServer"}, Env());
  ASSERT_EQ(reg.WaitExit(10000), 0);
  EXPECT_EQ(TestFolder::Read(serviceFile),
            "[D-BUS Service]\nName=Quorlex.clsMahaInterface\nExec=\"" + exe + "\"\n");
  EXPECT_NE(TestFolder::Read(typeLibrary).find("<method name=\"PrimarySpeedMPH\">"), std::string::npos);
  EXPECT_FALSE(fs::exists(ini)) << "a registration run starts nothing";

  EXPECT_FALSE(NameHasOwner());
  {
    clsMahaInterface maha(NewClient());
    EXPECT_TRUE(NameHasOwner());
    EXPECT_EQ(maha.ErrorConstantToString(200), "DI: No Link To Device");
  }
  // The last release is answered once the ending server has given up its name, so the
  // next call starts a new server.
  {
    clsMahaInterface again(NewClient());
    EXPECT_EQ(again.ErrorConstantToString(0), "No Error");
  }
  EXPECT_TRUE(WaitFor([&] { return !NameHasOwner(); }, 10000)) << "the started server did not end";

  ChildProcess unreg(exe, {"-UnregServer"}, Env());
  ASSERT_EQ(unreg.WaitExit(10000), 0);
  EXPECT_FALSE(fs::exists(serviceFile));
  EXPECT_FALSE(fs::exists(typeLibrary));
  EXPECT_THROW(clsMahaInterface{NewClient()}, client::ClientError);
}

TEST_F(DBusServer, OnTheSystemBusOnlyTheUsersOfThePolicyServe) {
  // The server runs as the test's user: as root the shipped policy lets it own the
  // name, without root's rule it may not; as anyone else (neither root nor the service
  // user) it may not either way.
  const std::string shipped = TestFolder::Read(QUORLEX_SOURCE_DIR "/data/Quorlex.clsMahaInterface.conf");
  const std::string rootRule = "user=\"root\"";
  ASSERT_NE(shipped.find(rootRule), std::string::npos);
  std::string withoutRoot = shipped;
  withoutRoot.replace(withoutRoot.find(rootRule), rootRule.size(), "user=\"nobody\"");
  struct Case {
    const char* name;
    std::string policy;
    bool serves;
  } cases[] = {{"shipped", shipped, geteuid() == 0}, {"without-root", withoutRoot, false}};
  for (const Case& c : cases) {
    const std::string dir = folder / c.name;
    TestFolder::Write(dir + "/policy.conf", c.policy);
    PrivateBus systemBus(dir, dir + "/services", {}, "<include>" + dir + "/policy.conf</include>\n");
    std::vector<std::string> env = Env();
    env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + systemBus.Address());
    ChildProcess server(exe, {"--system"}, env, dir + "/server.err");
    if (c.serves) {
      ASSERT_TRUE(WaitFor([&] {
        try {
          clsMahaInterface maha(QDBusConnection::connectToBus(QString::fromStdString(systemBus.Address()), c.name));
          return maha.ErrorConstantToString(1) == "Dev: Unknown Command";
        } catch (const client::ClientError&) {
          return false;
        }
      }, 10000)) << TestFolder::Read(dir + "/server.err");
    } else {
      EXPECT_EQ(server.WaitExit(10000), 1) << c.name;
      EXPECT_NE(TestFolder::Read(dir + "/server.err").find("cannot own the name Quorlex.clsMahaInterface"),
                std::string::npos)
          << TestFolder::Read(dir + "/server.err");
    }
  }
}

struct CtlCase {
  std::vector<std::string> args;
  int exitCode;
  const char* says;  // on standard output for success, else on standard error
};

TEST_F(DBusServer, QuorlexctlCallsMembersAndSaysClearlyWhatFailed) {
  const std::string err = folder / "ctl.err";
  auto run = [&](const CtlCase& c) {
    std::vector<std::string> args{"--bus", bus.Address()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ChildProcess ctl(QUORLEX_CTL_PATH, args, {}, err);
    EXPECT_EQ(ctl.WaitExit(20000), c.exitCode) << c.args.back();
  };
  run({{"call", "Connected"}, 1, ""});
  EXPECT_NE(TestFolder::Read(err).find("the Quorlex server is not running"), std::string::npos) << TestFolder::Read(err);
  // The last --bus counts: one where no bus listens.
  run({{"--bus", "unix:path=" + (folder / "no-bus"), "call", "Connected"}, 1, ""});
  EXPECT_NE(TestFolder::Read(err).find("cannot connect to the bus at the given address"), std::string::npos)
      << TestFolder::Read(err);

  TestFolder::Write(ini, "[SerialPorts]\nCOM1=" + (folder / "no-such-tty") + "\n");
  StartServer();
  // Each run's instance ends with the run; this one keeps the server.
  clsMahaInterface keeper(NewClient());
  const CtlCase failures[] = {
      {{"call", "Nope"}, 1, "clsMahaInterface has no member Nope"},
      {{"call", "Init", "1"}, 1, "Init takes 4 argument(s): Init(BeActive As Boolean, SerialPort As Integer"},
      {{"call", "Init", "true", "99999", "9600", "N"}, 1, "argument SerialPort of Init: \"99999\" is not a value of type Integer"},
      {{"call"}, 2, "call needs a member name"},
      {{"--port", "1", "info"}, 1, "Connect returned False: no dynamometer answered on COM1"},
  };
  for (const CtlCase& c : failures) {
    run(c);
    EXPECT_NE(TestFolder::Read(err).find(c.says), std::string::npos) << TestFolder::Read(err);
  }
  PipedProcess call(QUORLEX_CTL_PATH, {"--bus", bus.Address(), "call", "ErrorConstantToString", "203"});
  EXPECT_EQ(call.ReadLine(20000), "Unknown Error. [203]");
  EXPECT_EQ(call.WaitExit(10000), 0);
}

struct BadCall {
  const char* path;  // "*" for the caller's instance
  const char* interface;
  const char* member;
  QVariantList args;
  const char* error;
  const char* text;
};

TEST_F(DBusServer, MalformedCallsGetTheStandardErrorsAndReachNoObject) {
  StartServer();
  QDBusConnection host = NewClient();
  clsMahaInterface maha(host);
  ASSERT_EQ(maha.Path(), "/Quorlex/clsMahaInterface/1");
  const BadCall cases[] = {
      {"*", dbus::kMahaInterface, "PrimarySpeed", {}, "org.freedesktop.DBus.Error.UnknownMethod", "no member PrimarySpeed"},
      {"*", dbus::kMahaInterface, "Init", {QString("x")}, "org.freedesktop.DBus.Error.InvalidArgs", "Init takes arguments (bnis), got (s)"},
      {"*", dbus::kMahaInterface, "Init", {true, 1, 9600, QString("N")}, "org.freedesktop.DBus.Error.InvalidArgs", "(bnis), got (biis)"},
      {"*", dbus::kMahaInterface, "PrimarySpeedMPH", {1}, "org.freedesktop.DBus.Error.InvalidArgs", "got (i)"},
      {"*", "Quorlex.Nothing", "PrimarySpeedMPH", {}, "org.freedesktop.DBus.Error.UnknownInterface", "no interface Quorlex.Nothing"},
      {"*", dbus::kInstanceInterface, "Destroy", {}, "org.freedesktop.DBus.Error.UnknownMethod", "no member Destroy"},
      {"/Quorlex/clsMahaInterface/99", dbus::kMahaInterface, "PrimarySpeedMPH", {}, "org.freedesktop.DBus.Error.UnknownObject", "No object at path /Quorlex/clsMahaInterface/99"},
      {"/Quorlex/clsMahaInterface", dbus::kMahaInterface, "PrimarySpeedMPH", {}, "org.freedesktop.DBus.Error.UnknownObject", "No object"},
      // The caller's own instance, 1, spelled in ways that name no instance.
      {"/Quorlex/clsMahaInterface/01", dbus::kMahaInterface, "PrimarySpeedMPH", {}, "org.freedesktop.DBus.Error.UnknownObject", "No object at path /Quorlex/clsMahaInterface/01"},
      {"/Quorlex/clsMahaInterface1", dbus::kMahaInterface, "PrimarySpeedMPH", {}, "org.freedesktop.DBus.Error.UnknownObject", "No object at path /Quorlex/clsMahaInterface1"},
      {"/Quorlex/clsMahaInterface/1/1", dbus::kMahaInterface, "PrimarySpeedMPH", {}, "org.freedesktop.DBus.Error.UnknownObject", "No object at path /Quorlex/clsMahaInterface/1/1"},
      {"/Quorlex/clsMahaInterfac/1", dbus::kMahaInterface, "PrimarySpeedMPH", {}, "org.freedesktop.DBus.Error.UnknownObject", "No object at path /Quorlex/clsMahaInterfac/1"},
      {"/Quorlex", dbus::kFactoryInterface, "CreateInstance", {1}, "org.freedesktop.DBus.Error.InvalidArgs", "takes no arguments"},
      {"/Quorlex", dbus::kFactoryInterface, "Create", {}, "org.freedesktop.DBus.Error.UnknownMethod", "no member Create"},
      {"*", "org.freedesktop.DBus.Properties", "Get", {QString(dbus::kMahaInterface), QString("PrimarySpeedMPH")}, "org.freedesktop.DBus.Error.UnknownProperty", "no property PrimarySpeedMPH"},
      {"*", "org.freedesktop.DBus.Properties", "Set", {QString(dbus::kMahaInterface), QString("AutoUpdateEnabled"), QVariant::fromValue(QDBusVariant(1))}, "org.freedesktop.DBus.Error.InvalidArgs", "got i"},
  };
  for (const BadCall& c : cases) {
    const QString path = std::string(c.path) == "*" ? maha.Path() : QString(c.path);
    QDBusMessage call = QDBusMessage::createMethodCall(dbus::kServiceName, path, c.interface, c.member);
    call.setArguments(c.args);
    QDBusMessage reply = host.call(call);
    EXPECT_EQ(reply.errorName().toStdString(), c.error) << c.member;
    EXPECT_TRUE(reply.errorMessage().contains(c.text)) << reply.errorMessage().toStdString();
  }
  // Another host cannot use this host's instance.
  QDBusMessage foreign = QDBusMessage::createMethodCall(dbus::kServiceName, maha.Path(), dbus::kMahaInterface, "Init");
  foreign.setArguments({true, QVariant::fromValue<short>(3), 9600, QString("E")});
  EXPECT_EQ(NewClient().call(foreign).errorName(), "org.freedesktop.DBus.Error.AccessDenied");
  // None of it reached the object.
  EXPECT_EQ(maha.SerialPort(), 0);
  EXPECT_EQ(maha.Parity(), "");
  EXPECT_FALSE(maha.AutoUpdateEnabled());
}

TEST_F(DBusServer, TheWritablePropertyAndIntrospectionOfAnInstance) {
  StartServer();
  QDBusConnection host = NewClient();
  clsMahaInterface maha(host);
  maha.AutoUpdateEnabled(true);
  EXPECT_TRUE(maha.AutoUpdateEnabled());
  // Named with its interface or with the empty name that stands for any.
  for (const QString& iface : {QString(dbus::kMahaInterface), QString()}) {
    QDBusMessage get = QDBusMessage::createMethodCall(dbus::kServiceName, maha.Path(), "org.freedesktop.DBus.Properties", "Get");
    get.setArguments({iface, QString("AutoUpdateEnabled")});
    QDBusMessage reply = host.call(get);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().at(0).value<QDBusVariant>().variant(), QVariant(true));
  }

  QDBusMessage introspect = QDBusMessage::createMethodCall(dbus::kServiceName, maha.Path(),
                                                           "org.freedesktop.DBus.Introspectable", "Introspect");
  const QString xml = host.call(introspect).arguments().at(0).toString();
  for (const char* part : {"<interface name=\"Quorlex._clsMahaInterface\">", "<interface name=\"Quorlex.Instance\">",
                           "<property name=\"AutoUpdateEnabled\" type=\"b\" access=\"readwrite\">\n"
                           "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" value=\"false\"/>"}) {
    EXPECT_TRUE(xml.contains(part)) << part;
  }
}

// Replies in the order they arrive at the host.
class ReplyOrder {
 public:
  void Send(QDBusConnection& bus, const QString& path, const char* member) {
    QDBusMessage call = QDBusMessage::createMethodCall(dbus::kServiceName, path, dbus::kMahaInterface, member);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 60000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [this, member](QDBusPendingCallWatcher* w) {
      order.push_back(std::string(member) + (w->isError() ? " failed" : ""));
      w->deleteLater();
    });
  }
  std::vector<std::string> order;
};

TEST_F(DBusServer, ACallThatCanWaitIsAnsweredAfterTheRunningCallWhileImmediateOnesAreAnsweredAtOnce) {
  // A slow controller keeps Connect waiting long enough for the calls behind it.
  StartSimulator({"--latency", "100"});
  StartServer();
  QDBusConnection host = NewClient();
  clsMahaInterface first(host);
  clsMahaInterface second(host);
  first.Init(true, 1, 9600, "N");
  ReplyOrder replies;
  replies.Send(host, first.Path(), "Connect");
  // The others are sent once Connect is talking to the controller, so they arrive
  // while it waits.
  ASSERT_TRUE(WaitFor([&] { return FramesSeen() > 0; }, 10000));
  replies.Send(host, second.Path(), "Update");
  replies.Send(host, second.Path(), "PrimarySpeedMPH");
  replies.Send(host, second.Path(), "Connected");
  ASSERT_TRUE(WaitFor([&] {
    QCoreApplication::processEvents();
    return replies.order.size() == 4;
  }, 60000));
  EXPECT_EQ(replies.order, (std::vector<std::string>{"PrimarySpeedMPH", "Connected", "Connect", "Update"}));
  EXPECT_TRUE(second.Connected());
}

TEST_F(DBusServer, ATestStartedAndStoppedThroughTheBusRunsOnTheControllerAndEndsWithEverythingOff) {
  StartSimulator();
  StartServer();
  clsMahaInterface maha(NewClient());
  EXPECT_EQ(maha.StartTest(gQEDRATIASM), gQEDRAErrNoLinkToDevice);
  ConnectCom1(maha);
  EXPECT_EQ(maha.StartTest(7), gQEDRAErrInvalidParameter);
  sim->WriteLine("drive 20");
  ASSERT_EQ(maha.StartTest(gQEDRATIASM), gQEDRAErrNoError);
  EXPECT_EQ(maha.CurTest(), gQEDRATIASM);
  EXPECT_EQ(maha.LastTestCompletionStatus(), gQEDRALTCSIInProgess);
  EXPECT_TRUE(WaitFor([&] { return StatusField("regulator ").starts_with("asm"); }, 10000));
  EXPECT_TRUE(StatusField("belt compensation ").starts_with("on"));

  EXPECT_EQ(maha.StopTest(), gQEDRAErrNoError);
  EXPECT_TRUE(StatusField("regulator ").starts_with("off"));
  EXPECT_TRUE(StatusField("belt compensation ").starts_with("off"));
  EXPECT_TRUE(WaitFor([&] { return maha.CurTest() == gQEDRATINoTest; }, 10000));
  EXPECT_EQ(maha.LastTestCompletionStatus(), gQEDRALTCSICompleted);
  sim->WriteLine("drive off");
  maha.DisConnect();
}

// The lifts and the equivalent weight through the bus and a real pseudo-terminal, with
// the simulator's lifts taking their travel time.
TEST_F(DBusServer, TheLiftsTravelAndTheEquivalentWeightIsReadBackOverARealLine) {
  StartSimulator();
  StartServer();
  clsMahaInterface maha(NewClient());
  ConnectCom1(maha);
  ASSERT_FALSE(maha.LiftEnable());

  sim->WriteLine("speed 30");
  ASSERT_TRUE(WaitFor([&] { return maha.PrimarySpeedMPH() > 5.0f; }, 10000));
  EXPECT_EQ(maha.RaiseLifts(true, false), gQEDRAErrCantRaiseLiftNow) << "not under turning rolls";
  EXPECT_FALSE(maha.LiftEnable());
  EXPECT_EQ(maha.LowerLifts(true, false), gQEDRAErrNoError) << "lowering is always allowed";

  sim->WriteLine("speed 0");
  ASSERT_TRUE(WaitFor([&] { return maha.PrimarySpeedMPH() <= 0.5f; }, 10000));
  EXPECT_EQ(maha.RaiseLifts(true, false), gQEDRAErrNoError);
  EXPECT_TRUE(maha.LiftEnable());
  EXPECT_FALSE(maha.LiftStatus()) << "the lifts take their time";
  EXPECT_TRUE(WaitFor([&] { return maha.LiftStatus(); }, 15000)) << "the lifts did not come up";
  EXPECT_EQ(StatusField("lifts ").substr(0, 2), "up");
  EXPECT_EQ(maha.LowerLifts(true, false), gQEDRAErrNoError);
  EXPECT_FALSE(maha.LiftEnable());

  const float weight = maha.TWDEquivalentWeight();
  EXPECT_EQ(maha.SetSystemParameter(gQEDRASPITWDEquivalentWeight, 3000.0f), gQEDRAErrNoError);
  EXPECT_EQ(maha.TWDEquivalentWeight(), weight);
  EXPECT_EQ(maha.GetSystemParameter(gQEDRASPITWDEquivalentWeight), gQEDRAErrNoError);
  EXPECT_NEAR(maha.TWDEquivalentWeight(), 3000.5f, 0.1f);
  EXPECT_EQ(maha.GetSystemParameter(19), gQEDRAErrInvalidParameter);
}

TEST_F(DBusServer, AWarmupThroughTheBusTurnsTheRollsAndBringsThemToRest) {
  StartSimulator();
  StartServer();
  clsMahaInterface maha(NewClient());
  ConnectCom1(maha);
  ASSERT_EQ(maha.SetWarmupTestParameters(10.0f), gQEDRAErrNoError);
  ASSERT_EQ(maha.StartTest(gQEDRATIWarmup), gQEDRAErrNoError);
  EXPECT_TRUE(WaitFor([&] { return maha.WarmupMotorEnable() && maha.PrimarySpeedMPH() > 5.0f; }, 10000));
  EXPECT_TRUE(StatusField("motor ").starts_with("on"));
  EXPECT_EQ(maha.StartTest(gQEDRATIASM), gQEDRAErrCantStartTestNow);
  // Ten seconds of warm-up, then the rolls are braked to rest.
  ASSERT_TRUE(WaitFor([&] { return maha.CurTest() == gQEDRATINoTest; }, 90000));
  EXPECT_EQ(maha.LastTestCompletionStatus(), gQEDRALTCSICompleted);
  EXPECT_LT(maha.PrimarySpeedMPH(), 0.5f);
  EXPECT_TRUE(StatusField("motor ").starts_with("off"));
  EXPECT_TRUE(StatusField("regulator ").starts_with("off"));
  maha.DisConnect();
}

// A controller whose firmware reports version 0, so that every tick of the update
// cycle first reads VERSION synchronously; its slow replies keep the cycle inside such
// reads most of the time. The host's traffic is traced into the log.
class VersionZeroServer : public DBusServer {
 protected:
  void StartAll() {
    StartSimulator({"--latency", "100"});
    sim->WriteLine("set 0 0");
    ASSERT_EQ(sim->ReadLine(5000), "ok");
    std::filesystem::create_directories(logs);
    TestFolder::Write(ini, TestFolder::Read(ini) + "[LogControl]\nRawSetting=63\n");
    StartServer();
  }
  // A count on the simulator's link line, such as "stray handshakes".
  int LinkCount(const std::string& what) {
    const std::string line = StatusField("link: ");
    const std::size_t at = line.find(" " + what);
    if (at == std::string::npos) return -1;
    const std::size_t from = line.rfind(' ', at - 1);
    return std::stoi(line.substr(from + 1, at - from - 1));
  }
  std::string Log() {
    std::string all;
    for (const auto& entry : fs::directory_iterator(logs)) all += TestFolder::Read(entry.path().string());
    return all;
  }
  // A member without arguments called with a limit well below the cycle's 20 s
  // suspend limit; its result, or nothing when no reply came in time.
  std::optional<int> CallWithin(QDBusConnection& bus, const QString& path, const char* member, int ms) {
    QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(dbus::kServiceName, path, dbus::kMahaInterface, member),
                                  QDBus::Block, ms);
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    return reply.arguments().at(0).toInt();
  }

  // The host's data exchanges in the log's trace. notHandshaken: the frames that asked
  // for data and were not followed by the host's handshake (ACK, or NAK for a damaged
  // reply) before its next frame. timedOut: such frames whose reply did not come in
  // time; the host gave those replies up and sent the frame again, and the controller
  // counts each as a reply unacknowledged. A loaded machine can delay a reply past the
  // time-out; the handshake of every reply the host took is up to the host alone.
  struct DataExchanges {
    std::vector<std::string> notHandshaken;
    int timedOut = 0;
  };
  DataExchanges TracedDataExchanges() {
    DataExchanges traced;
    std::istringstream lines(Log());
    std::string asked;
    for (std::string line; std::getline(lines, line);) {
      const bool timeout = line.find("-CheckMahaCmdSts-Sts:Timeout ") != std::string::npos;
      if (timeout && line.find(" Dat:[") != std::string::npos && !asked.empty()) {
        ++traced.timedOut;
        asked.clear();
      }
      const std::size_t frame = line.find("[<B4><OC1>");
      if (line.find("-SCOMMPUT-") == std::string::npos) continue;
      const bool handshake = line.find("Dat:[06]") != std::string::npos || line.find("Dat:[15]") != std::string::npos;
      if (!handshake && !asked.empty()) traced.notHandshaken.push_back(asked);
      asked.clear();
      if (frame != std::string::npos && std::string("CDE").find(line[frame + 10]) != std::string::npos) {
        asked = line.substr(frame + 10, line.find('<', frame + 10) - frame - 10);
      }
    }
    return traced;
  }
  // No reply the host took went without its handshake, and the controller saw no reply
  // left unacknowledged since `before` but those the host gave up. The controller's count
  // is read first: the host traces a time-out before it sends the frame again.
  void ExpectEveryReplyTakenHandshaken(int unacknowledgedBefore) {
    const int unacknowledged = LinkCount("replies unacknowledged") - unacknowledgedBefore;
    const DataExchanges traced = TracedDataExchanges();
    EXPECT_EQ(traced.notHandshaken, std::vector<std::string>{}) << "a reply was left without its ACK";
    EXPECT_LE(unacknowledged, traced.timedOut) << "the controller missed an ACK";
  }

  std::string logs = folder / "site/LOGS";
};

TEST_F(VersionZeroServer, MembersOfASecondClientDuringTheCyclesVersionReadsAreAnsweredPromptly) {
  StartAll();
  // Both instances stand before the host connects, so that only the calls' order is
  // at stake here.
  QDBusConnection other = NewClient();
  clsMahaInterface second(other);
  clsMahaInterface host(NewClient());
  ConnectCom1(host);
  ASSERT_EQ(host.SlaveVersion(), 0.0f);
  const int strayBefore = LinkCount("stray handshakes");
  const int unacknowledgedBefore = LinkCount("replies unacknowledged");
  for (int k = 0; k < 4; ++k) {
    for (const char* member : {"GetSlaveVersion", "ResetTestDistance"}) {
      // The cycle, resumed after the member before, first reads VERSION: the call comes
      // once that read's frame has reached the controller, while it waits for the reply.
      const int frames = FramesSeen();
      ASSERT_TRUE(WaitFor([&] { return FramesSeen() > frames; }, 10000));
      EXPECT_EQ(CallWithin(other, second.Path(), member, 10000), 0) << member << " " << k;
    }
  }
  EXPECT_EQ(Log().find("SuspendDyneReadings-Timeout"), std::string::npos);
  EXPECT_EQ(LinkCount("stray handshakes"), strayBefore) << "a reply was acknowledged twice";
  ExpectEveryReplyTakenHandshaken(unacknowledgedBefore);
  HoldRollsAt(20);
  EXPECT_TRUE(WaitFor([&] { return host.PrimarySpeedMPH() > 19.0f; }, 10000)) << "the readings stopped";
}

TEST_F(VersionZeroServer, AnInstanceEndingDuringTheCyclesVersionReadsEndsTheServerCleanly) {
  StartAll();
  struct Case {
    const char* how;
    std::function<void()> end;
  };
  std::unique_ptr<clsMahaInterface> maha;
  std::unique_ptr<PipedProcess> ctl;
  const Case cases[] = {
      {"its last Release", [&] { maha.reset(); }},
      {"SIGTERM", [&] { server->Terminate(); }},
      {"its client leaving the bus", [&] { ctl->Kill(SIGKILL); }},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    if (!first) StartServer();
    first = false;
    if (std::string(c.how) == "its client leaving the bus") {
      ctl = std::make_unique<PipedProcess>(QUORLEX_CTL_PATH, std::vector<std::string>{"--bus", bus.Address(), "--port", "1", "watch"});
      ASSERT_TRUE(ctl->ReadUntil("Speed (mph)", 20000).has_value());
    } else {
      maha = std::make_unique<clsMahaInterface>(NewClient());
      ConnectCom1(*maha);
    }
    ASSERT_EQ(HostCode(), 4711);
    // After a member the resumed cycle first reads VERSION; the end comes once that
    // read's frame has reached the controller (the watch's instance, which calls no
    // such member, ends somewhere in the cycle).
    if (maha) {
      EXPECT_EQ(maha->ResetTestDistance(), 0);
    }
    const int frames = FramesSeen();
    ASSERT_TRUE(WaitFor([&] { return FramesSeen() > frames; }, 10000));
    c.end();
    EXPECT_EQ(server->WaitExit(20000), 0) << TestFolder::Read(folder / "server.err");
    EXPECT_EQ(HostCode(), 0) << "the device did not hear the disconnection";
    maha.reset();
    ctl.reset();
  }
}

TEST_F(VersionZeroServer, AnotherClientsInstanceLeavesTheConnectedHostsReadingsFlowing) {
  StartAll();
  clsMahaInterface host(NewClient());
  ConnectCom1(host);
  const int strayBefore = LinkCount("stray handshakes");
  const int unacknowledgedBefore = LinkCount("replies unacknowledged");
  ChildProcess call(QUORLEX_CTL_PATH, {"--bus", bus.Address(), "call", "Connected"}, {}, folder / "ctl.err");
  EXPECT_EQ(call.WaitExit(20000), 0) << TestFolder::Read(folder / "ctl.err");
  EXPECT_TRUE(host.Connected());
  EXPECT_EQ(HostCode(), 4711) << "the other client's instance disconnected the host";
  HoldRollsAt(25);
  EXPECT_TRUE(WaitFor([&] { return host.PrimarySpeedMPH() > 24.0f; }, 10000)) << "the host's readings froze";
  // A new connection sequence of the host finds the cycle where it stood.
  ASSERT_TRUE(host.Connect());
  HoldRollsAt(5);
  EXPECT_TRUE(WaitFor([&] { return host.PrimarySpeedMPH() < 6.0f; }, 10000));
  EXPECT_EQ(LinkCount("stray handshakes"), strayBefore) << "a reply was acknowledged twice";
  ExpectEveryReplyTakenHandshaken(unacknowledgedBefore);
}

}  // namespace
}  // namespace quorlex::e2e
