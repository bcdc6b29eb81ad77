#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "calibration/calibration_procedure.h"
#include "calibration/calibration_procedures.h"
#include "calibration/wizard_screens.h"
#include "core/process_context.h"
#include "platform/qt/qt_test_app.h"
#include "platform/virtual/virtual_platform.h"
#include "server/dbus/bus_connection.h"
#include "server/dbus/bus_names.h"
#include "server/dbus/maha_service.h"

namespace quorlex::dbus {

// The PropertiesChanged signals a peer has received.
class SignalLog : public QObject {
  Q_OBJECT
 public:
  std::vector<QVariantMap> changes;
 public slots:
  void Add(const QDBusMessage& m) {
    if (m.arguments().size() == 3 && m.arguments().at(0).toString() == kWizardInterface) {
      changes.push_back(qdbus_cast<QVariantMap>(m.arguments().at(1)));
    }
  }
};

namespace {

QDBusConnection Connect(const char* role) {
  return QDBusConnection::connectToBus(QDBusConnection::SessionBus, role + QUuid::createUuid().toString());
}

// The server's objects on a bus connection of their own, and peers on theirs, all on
// the session bus the tests run on. The calibration shown is the host's.
class WizardBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QtTestApp();
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run the tests under dbus-run-session";
    sd_bus* bus = nullptr;
    ASSERT_GE(sd_bus_open_user(&bus), 0);
    server = std::make_unique<BusConnection>(bus);
    serverName = server->UniqueName();
    host = std::make_unique<QDBusConnection>(Connect("host"));
    stranger = std::make_unique<QDBusConnection>(Connect("stranger"));
    service = std::make_unique<MahaService>(ctx, *server);
    service->Wizard().SetHost(host->baseService().toStdString());
    for (auto [peer, log] : {std::pair{host.get(), &seen}, std::pair{stranger.get(), &strangerSeen}}) {
      ASSERT_TRUE(peer->connect(serverName, kWizardPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", log,
                                SLOT(Add(QDBusMessage))));
    }
  }
  void TearDown() override {
    service.reset();
    server.reset();
    for (const auto* c : {host.get(), stranger.get()}) {
      if (c) QDBusConnection::disconnectFromBus(c->name());
    }
  }

  QDBusMessage Call(QDBusConnection& from, const QString& path, const QString& iface, const QString& member,
                    const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(serverName, path, iface, member);
    m.setArguments(args);
    // The server answers on this thread, so the call is waited for in the event loop;
    // the limit only keeps a broken server from hanging the test run.
    QDBusPendingCallWatcher pending(from.asyncCall(m));
    QEventLoop loop;
    QObject::connect(&pending, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!pending.isFinished()) loop.exec();
    EXPECT_TRUE(pending.isFinished()) << member.toStdString() << " was not answered";
    return pending.reply();
  }
  QDBusMessage Wizard(QDBusConnection& from, const QString& member) {
    return Call(from, kWizardPath, kWizardInterface, member);
  }
  QVariant Property(const QString& name) {
    QDBusMessage reply =
        Call(*stranger, kWizardPath, "org.freedesktop.DBus.Properties", "Get", {QString(kWizardInterface), name});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  }
  void CreateInstance() {
    QDBusMessage reply = Call(*host, kFactoryPath, kFactoryInterface, "CreateInstance");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }
  // Lets the signals sent so far arrive: a round trip to the sender comes after them.
  void Settle() {
    for (QDBusConnection* peer : {host.get(), stranger.get()}) {
      Call(*peer, kWizardPath, "org.freedesktop.DBus.Properties", "GetAll", {QString()});
    }
  }

  VirtualPlatform platform;
  ProcessContext ctx{platform};
  CalibrationWizard& wizard = ctx.calibration.wizard;
  std::unique_ptr<BusConnection> server;
  QString serverName;
  std::unique_ptr<QDBusConnection> host, stranger;
  std::unique_ptr<MahaService> service;
  // What the host and another peer on the bus heard.
  SignalLog seen, strangerSeen;
};

TEST_F(WizardBusTest, PropertiesShowTheOpenWizardAndEveryChangeIsSignalled) {
  EXPECT_EQ(Property("Open").toBool(), false);
  wizard.Load(WizardForm::frmLCCal);
  ClearInstructions(wizard);
  ShowLiftRaiseCaution(wizard);
  wizard.SetLamp(1, kWizardRed);
  wizard.SetValueColour(0, kWizardBlue);
  Settle();

  EXPECT_EQ(Property("Open").toBool(), true);
  EXPECT_EQ(Property("Caption").toString(), "Maha Dynamometer Load Cell Calibration");
  EXPECT_EQ(Property("Stages").toStringList(),
            QStringList({"Offset adjustment", "Compensate calibration device", "Rough calibration",
                         "Offset adjustment", "Exact calibration", "Offset adjustment"}));
  EXPECT_EQ(Property("Lamps").toStringList(), QStringList({"#FF0000", "", "", "", "", ""}));
  EXPECT_EQ(Property("Lines").toStringList(),
            QStringList({"      *** CAUTION ***", "  Dyne lift will be raised.", "", "", "", "", "",
                         "Select 'Continue' when", " ready."}));
  EXPECT_EQ(Property("Values").toStringList(), QStringList({"0.00 ft-lb"}));
  EXPECT_EQ(Property("ValueColours").toStringList(), QStringList({"#0000FF"}));
  EXPECT_EQ(Property("NominalValue").toString(), "144.6 ft-lb");
  EXPECT_EQ(Property("ContinueVisible").toBool(), true);
  EXPECT_EQ(Property("AbortVisible").toBool(), true);

  // One signal per change, carrying only what changed.
  ASSERT_EQ(seen.changes.size(), 5u);
  EXPECT_EQ(seen.changes[0].value("Open").toBool(), true);
  EXPECT_EQ(seen.changes[0].value("Lines").toStringList().at(0), "Line1");
  EXPECT_EQ(seen.changes[1].keys(), QStringList({"Lines"}));
  EXPECT_EQ(seen.changes[2].value("Lines").toStringList().at(1), "  Dyne lift will be raised.");
  EXPECT_EQ(seen.changes[3].keys(), QStringList({"Lamps"}));
  EXPECT_EQ(seen.changes[4].keys(), QStringList({"ValueColours"}));

  wizard.Unload();
  Settle();
  ASSERT_EQ(seen.changes.size(), 6u);
  EXPECT_EQ(seen.changes[5].value("Open").toBool(), false);
  EXPECT_TRUE(strangerSeen.changes.empty()) << "the host's calibration was shown to another peer";
}

TEST_F(WizardBusTest, WithoutAHostTheChangesAreAnnouncedToNobody) {
  service->Wizard().SetHost({});
  wizard.Load(WizardForm::frmLCCal);
  ShowLiftRaiseCaution(wizard);
  Settle();
  EXPECT_EQ(Property("Open").toBool(), true);
  EXPECT_TRUE(seen.changes.empty());
  EXPECT_TRUE(strangerSeen.changes.empty());
}

// A terminal that sees the wizard close learns from the same signal how it ended.
TEST_F(WizardBusTest, TheCompletionStatusIsAnnouncedWithTheStartAndWithTheClose) {
  struct Case {
    bool aborted;
    int status;
  };
  for (const Case c : {Case{true, gQEDRALTCSIAborted}, Case{false, gQEDRALTCSICompleted}}) {
    seen.changes.clear();
    StartCalibration(ctx, gQEDRAAIIPAU1Torque);
    Settle();
    ASSERT_EQ(seen.changes.size(), 1u);
    EXPECT_EQ(seen.changes[0].keys(), QStringList({"CompletionStatus"}));
    EXPECT_EQ(seen.changes[0].value("CompletionStatus").toInt(), gQEDRALTCSIInProgess);
    wizard.Load(WizardForm::frmLCCal);
    ctx.calibration.CalAbort = c.aborted;
    CalCloseStep(ctx, "completed", "aborted");
    Settle();
    ASSERT_EQ(seen.changes.size(), 3u) << "one signal for the close and the result together";
    EXPECT_EQ(seen.changes[2].value("Open").toBool(), false);
    EXPECT_EQ(seen.changes[2].value("CompletionStatus").toInt(), c.status);
    EXPECT_EQ(Property("CompletionStatus").toInt(), c.status);
  }
}

TEST_F(WizardBusTest, OnlyAPeerHoldingAnInstancePressesTheButtons) {
  CreateInstance();
  wizard.Load(WizardForm::frmWSCal);
  for (const char* member : {"Continue", "Abort", "Help"}) {
    QDBusMessage refused = Wizard(*stranger, member);
    EXPECT_EQ(refused.errorName().toStdString(), "org.freedesktop.DBus.Error.AccessDenied") << member;
  }
  EXPECT_FALSE(ctx.calibration.CalContinue);
  EXPECT_FALSE(ctx.calibration.CalAbort);

  EXPECT_EQ(Wizard(*host, "Continue").type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(ctx.calibration.CalContinue);
  QDBusMessage help = Wizard(*host, "Help");
  EXPECT_EQ(help.arguments().value(0).toString(), "Refer to your Operator's Manual");
  // The bus caller gets the text; no box waits on the server's screen.
  EXPECT_TRUE(platform.MessageBoxes().empty());

  // A hidden button does nothing.
  ShowCalibrationComplete(wizard);
  EXPECT_EQ(Wizard(*host, "Abort").type(), QDBusMessage::ReplyMessage);
  EXPECT_FALSE(ctx.calibration.CalAbort);
  ShowProcessing(wizard);
  ctx.calibration.CalContinue = false;
  Wizard(*host, "Continue");
  EXPECT_FALSE(ctx.calibration.CalContinue);

  // Nor does either button with no wizard open.
  wizard.Unload();
  Wizard(*host, "Abort");
  Wizard(*host, "Continue");
  EXPECT_FALSE(ctx.calibration.CalAbort);
  EXPECT_FALSE(ctx.calibration.CalContinue);
}

TEST_F(WizardBusTest, MalformedCallsGetTheStandardErrors) {
  struct Case {
    const char* iface;
    const char* member;
    QVariantList args;
    const char* error;
  };
  CreateInstance();
  for (const Case& c : std::vector<Case>{
           {kWizardInterface, "Press", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
           {kWizardInterface, "Continue", {1}, "org.freedesktop.DBus.Error.InvalidArgs"},
           {"org.freedesktop.DBus.Properties", "Get", {QString(kWizardInterface), QString("Colour")},
            "org.freedesktop.DBus.Error.UnknownProperty"},
           {"org.freedesktop.DBus.Properties", "Set",
            {QString(kWizardInterface), QString("Open"), QVariant::fromValue(QDBusVariant(true))},
            "org.freedesktop.DBus.Error.PropertyReadOnly"},
           {"Quorlex.Other", "Continue", {}, "org.freedesktop.DBus.Error.UnknownInterface"}}) {
    EXPECT_EQ(Call(*host, kWizardPath, c.iface, c.member, c.args).errorName().toStdString(), c.error) << c.member;
  }
  EXPECT_FALSE(ctx.calibration.CalContinue);
}

TEST_F(WizardBusTest, IntrospectionShowsTheWizard) {
  const QString root =
      Call(*stranger, kFactoryPath, "org.freedesktop.DBus.Introspectable", "Introspect").arguments().value(0).toString();
  EXPECT_TRUE(root.contains("<node name=\"Wizard\"/>"));
  const QString xml =
      Call(*stranger, kWizardPath, "org.freedesktop.DBus.Introspectable", "Introspect").arguments().value(0).toString();
  for (const char* part :
       {"<interface name=\"Quorlex.Wizard\">", "<method name=\"Continue\"/>", "<method name=\"Abort\"/>",
        "<arg name=\"text\" type=\"s\" direction=\"out\"/>", "<property name=\"Open\" type=\"b\" access=\"read\"/>",
        "<property name=\"Lamps\" type=\"as\" access=\"read\"/>",
        "<property name=\"AbortVisible\" type=\"b\" access=\"read\"/>",
        "<property name=\"CompletionStatus\" type=\"i\" access=\"read\"/>",
        "<interface name=\"org.freedesktop.DBus.Properties\">"}) {
    EXPECT_TRUE(xml.contains(part)) << part;
  }
}

}  // namespace
}  // namespace quorlex::dbus

#include "wizard_object_test.moc"
