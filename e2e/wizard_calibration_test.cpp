// Calibrations driven only through the wizard object on the bus, by an operator at
// quorlex-sim's console, against a real server on a private bus.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/enumerations.h"
#include "dbus_server_fixture.h"
#include "maha_proxy.h"
#include "sim/operator_model.h"
#include "sim/sim_config.h"
#include "wizard_operator.h"

namespace quorlex::e2e {
namespace {

using client::clsMahaInterface;

constexpr const char* kWizardPath = "/Quorlex/Wizard";
constexpr const char* kWizardInterface = "Quorlex.Wizard";
constexpr double kNewtonsPerPound = 4.4482216152605;
// A whole calibration on the real clock: settling times, lifts and the operator's hands.
constexpr int kCalibrationMs = 180000;
constexpr int kEndMs = 20000;

const std::vector<std::string> kEveryLampRedThenGreen = {"1 red", "1 green", "2 red", "2 green", "3 red", "3 green",
                                                         "4 red", "4 green", "5 red", "5 green", "6 red", "6 green"};

// How far scales calibrated on quorlex-sim may read the nominal load: its weights come
// in whole pounds after bounded noise, so the tare and the loaded reading behind the new
// amplification, and the reading that checks it, are each off by up to half a pound
// plus the noise; and the new amplification is written as a whole number.
double ScaleToleranceLb(double nominalLb) {
  const double perReading = 0.5 + sim::NoiseAmplitudes{}.weight_lb;
  const sim::WeightScales scales;
  const double smallestAmp = std::min(scales.true_amp_left, scales.true_amp_right);
  // The measured load's error grows by the ratio of nominal to measured load: 1 % covers it.
  return 1.01 * 3 * perReading + nominalLb * 0.5 / smallestAmp;
}

class WizardCalibration : public DBusServer {
 protected:
  void SetUp() override {
    StartSimulator();
    StartServer();
  }

  QDBusMessage Wizard(QDBusConnection& from, const char* member) {
    return from.call(QDBusMessage::createMethodCall(dbus::kServiceName, kWizardPath, kWizardInterface, member));
  }
  WizardOperator::Press ContinueOn(QDBusConnection& bus) {
    return [this, &bus] {
      EXPECT_EQ(Wizard(bus, "Continue").type(), QDBusMessage::ReplyMessage);
    };
  }
  // The server still answers a host: an immediate member and the wizard's state.
  void ExpectTheServerAnswers() {
    clsMahaInterface other(NewClient());
    EXPECT_EQ(other.CurTest(), 0);
    QDBusMessage reply = probe.call(QDBusMessage::createMethodCall(dbus::kServiceName, kWizardPath,
                                                                   dbus::kProperties, "Get")
                                    << QString(kWizardInterface) << QString("Open"));
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }
  // A host called by hand on a connection of its own, so that nothing releases its
  // instance when the connection drops.
  QDBusMessage HostCall(QDBusConnection& c, const QString& path, const char* iface, const char* member,
                        const QVariantList& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(dbus::kServiceName, path, iface, member);
    call.setArguments(args);
    QDBusMessage reply = c.call(call);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << member << ": " << reply.errorMessage().toStdString();
    return reply;
  }
  double SimVariable(int number) {
    sim->WriteLine("get " + std::to_string(number));
    const std::optional<std::string> line = sim->ReadUntil(" = ", 5000);
    return line ? std::stod(line->substr(line->find(" = ") + 3)) : NAN;
  }
};

TEST_F(WizardCalibration, AnOperatorAtTheConsoleCalibratesTheLoadCellThroughTheBus) {
  clsMahaInterface maha(NewClient());
  ConnectCom1(maha);
  WizardOperator op(maha.Bus(), *sim, ContinueOn(maha.Bus()));
  ASSERT_EQ(maha.SpanAnalogInput(gQEDRAAIIPAU1Torque), gQEDRAErrNoError);
  ASSERT_TRUE(op.FollowToTheEnd(kCalibrationMs)) << "at: " << (op.screens.empty() ? "" : op.screens.back());

  EXPECT_EQ(op.screens, kLoadCellScreens);
  EXPECT_EQ(op.lampChanges, kEveryLampRedThenGreen);
  EXPECT_EQ(op.presses, 8) << "one press per screen";
  EXPECT_TRUE(op.consoleErrors.empty()) << op.consoleErrors.front();
  EXPECT_EQ(op.state.value("CompletionStatus").toInt(), gQEDRALTCSICompleted);

  // The calibrated cell reads the device and the weights as they truly weigh.
  ASSERT_EQ(SimCommand(*sim, "device fit"), "ok");
  ASSERT_EQ(SimCommand(*sim, "weights hang"), "ok");
  ASSERT_TRUE(WaitFor([&] { return StatusField("operator: ").ends_with("hands free"); }, 10000));
  const sim::OperatorModel::Equipment equipment;
  const double trueLbf = (equipment.device_force_n + equipment.weights_force_n) / kNewtonsPerPound;
  EXPECT_NEAR(SimVariable(231), trueLbf, trueLbf * 0.005);
  maha.DisConnect();
}

TEST_F(WizardCalibration, AnOperatorAtTheConsoleCalibratesTheScalesThroughTheBus) {
  clsMahaInterface maha(NewClient());
  ConnectCom1(maha);
  WizardOperator op(maha.Bus(), *sim, ContinueOn(maha.Bus()));
  std::vector<std::string> liftsAtPress;
  op.beforePress = [&](const QVariantMap&) { liftsAtPress.push_back(StatusField("lifts ")); };
  ASSERT_EQ(maha.SpanAnalogInput(gQEDRAAIILeftScale), gQEDRAErrNoError);
  ASSERT_TRUE(op.FollowToTheEnd(kCalibrationMs)) << "at: " << (op.screens.empty() ? "" : op.screens.back());

  EXPECT_EQ(op.screens, (std::vector<std::string>{
                            "*** CAUTION *** Dyne lift will be raised.",
                            "Connect calibration devices including weight tray to the left weight scale. DO NOT "
                            "place weights.",
                            "Place 5 calibration weights on the calibration device.",
                            "Connect calibration devices including weight tray to the right weight scale. DO NOT "
                            "place weights.",
                            "Place 5 calibration weights on the calibration device.",
                            "Remove the calibration weights and devices.",
                            "*** CAUTION *** Dyne lift will be lowered.",
                            "Calibration complete. Remove AC power from the dyne then restore AC power to the "
                            "dyne before continuing.",
                        }));
  EXPECT_EQ(op.lampChanges, kEveryLampRedThenGreen);
  EXPECT_TRUE(op.consoleErrors.empty()) << op.consoleErrors.front();
  EXPECT_EQ(op.state.value("CompletionStatus").toInt(), gQEDRALTCSICompleted);
  // Lowered before the last screen, raised again after its Continue.
  ASSERT_FALSE(liftsAtPress.empty());
  EXPECT_TRUE(liftsAtPress.back().starts_with("down")) << liftsAtPress.back();
  EXPECT_TRUE(WaitFor([&] { return StatusField("lifts ").starts_with("up"); }, kEndMs));

  // The weights alone on each scale read their nominal load, as near as the
  // controller's whole pounds allow.
  const double nominalLb = sim::OperatorModel::Equipment{}.tray_weights_lb;
  ASSERT_EQ(SimCommand(*sim, "axle " + std::to_string(nominalLb) + " " + std::to_string(nominalLb)), "ok");
  ASSERT_TRUE(WaitFor([&] { return std::abs(maha.LeftWeight() - nominalLb) < 5; }, kEndMs)) << maha.LeftWeight();
  ASSERT_TRUE(WaitFor([&] { return std::abs(maha.RightWeight() - nominalLb) < 5; }, kEndMs)) << maha.RightWeight();
  EXPECT_NEAR(maha.LeftWeight(), nominalLb, ScaleToleranceLb(nominalLb));
  EXPECT_NEAR(maha.RightWeight(), nominalLb, ScaleToleranceLb(nominalLb));
  maha.DisConnect();
}

// Each way a calibration can be ended from the host's side, early in the run: the
// wizard closes, the calibration ends Aborted, and the server goes on answering.
TEST_F(WizardCalibration, EveryWayOfEndingItFromTheHostsSideEndsItAborted) {
  enum class Ending { AbortButton, Release, HostVanishes, DisConnect };
  struct Case {
    const char* what;
    Ending ending;
  };
  // The watcher holds an instance of its own, so the server outlives the calibrating host.
  clsMahaInterface watcher(NewClient());
  for (const Case c : {Case{"Abort", Ending::AbortButton}, Case{"Release", Ending::Release},
                       Case{"host vanishes", Ending::HostVanishes}, Case{"DisConnect", Ending::DisConnect}}) {
    SCOPED_TRACE(c.what);
    WizardOperator op(watcher.Bus(), *sim, [] {});
    op.pressing = false;
    op.reads = true;
    std::unique_ptr<clsMahaInterface> host;
    const QString handName = "vanishing-host";
    if (c.ending == Ending::HostVanishes) {
      QDBusConnection hand = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), handName);
      const QString path = HostCall(hand, dbus::kFactoryPath, dbus::kFactoryInterface, "CreateInstance")
                               .arguments()
                               .value(0)
                               .value<QDBusObjectPath>()
                               .path();
      HostCall(hand, path, dbus::kMahaInterface, "Init",
               {true, QVariant::fromValue<short>(1), QVariant::fromValue<int>(9600), QString("N")});
      ASSERT_TRUE(HostCall(hand, path, dbus::kMahaInterface, "Connect").arguments().value(0).toBool());
      ASSERT_EQ(HostCall(hand, path, dbus::kMahaInterface, "SpanAnalogInput", {int(gQEDRAAIIPAU1Torque)})
                    .arguments()
                    .value(0)
                    .toInt(),
                gQEDRAErrNoError);
    } else {
      host = std::make_unique<clsMahaInterface>(NewClient());
      ConnectCom1(*host);
      ASSERT_EQ(host->SpanAnalogInput(gQEDRAAIIPAU1Torque), gQEDRAErrNoError);
    }
    ASSERT_TRUE(op.FollowUntil([&] { return op.state.value("Open").toBool(); }, kEndMs));
    EXPECT_EQ(op.state.value("CompletionStatus").toInt(), gQEDRALTCSIInProgess);

    switch (c.ending) {
      case Ending::AbortButton:
        EXPECT_EQ(Wizard(host->Bus(), "Abort").type(), QDBusMessage::ReplyMessage);
        break;
      case Ending::Release:
        host.reset();
        break;
      case Ending::HostVanishes:
        // The connection drops without a Release, as when the host is killed.
        QDBusConnection::disconnectFromBus(handName);
        break;
      case Ending::DisConnect:
        host->DisConnect();
        EXPECT_FALSE(host->Connected());
        break;
    }
    ASSERT_TRUE(op.FollowToTheEnd(kEndMs)) << "the calibration did not end";
    EXPECT_EQ(op.state.value("CompletionStatus").toInt(), gQEDRALTCSIAborted);
    EXPECT_EQ(op.state.value("Open").toBool(), false);
    ExpectTheServerAnswers();
    if (c.ending == Ending::AbortButton) host->DisConnect();
  }
}

}  // namespace
}  // namespace quorlex::e2e
