#include <QDBusVariant>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "core/enumerations.h"
#include "dbus_server_fixture.h"

namespace quorlex::e2e {
namespace {

namespace fs = std::filesystem;
using client::clsMahaInterface;

constexpr const char* kWizardPath = "/Quorlex/Wizard";
constexpr const char* kWizardInterface = "Quorlex.Wizard";

// How the controller stops answering while the operator calibrates the load cell.
struct LostController {
  const char* name;
  int signal;  // 0: the simulator stays but every reply is lost
};

class CalibrationLostControllerTest : public DBusServer, public ::testing::WithParamInterface<LostController> {
 protected:
  CalibrationLostControllerTest() {
    fs::create_directories(folder / "site/LOGS");
    settings = "[LogControl]\nRawSetting=8\n";  // the procedures' traces
  }
  bool WizardOpen() {
    QDBusMessage reply = probe.call(QDBusMessage::createMethodCall(dbus::kServiceName, kWizardPath,
                                                                   "org.freedesktop.DBus.Properties", "Get")
                                    << QString(kWizardInterface) << QString("Open"));
    return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
  }
  bool Logged(const std::string& line) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "site/LOGS")) {
      if (TestFolder::Read(entry.path()).find(line) != std::string::npos) return true;
    }
    return false;
  }

  QDBusConnection hostBus = NewClient();
};

TEST_P(CalibrationLostControllerTest, HostCallsStayAnsweredAndTheAbortEndsTheCalibration) {
  const LostController& c = GetParam();
  StartSimulator();
  StartServer();
  clsMahaInterface maha(hostBus);
  ConnectCom1(maha);
  ASSERT_EQ(maha.SpanAnalogInput(gQEDRAAIIPAU1Torque), gQEDRAErrNoError);
  ASSERT_TRUE(WaitFor([&] { return WizardOpen(); }, 10000)) << "the wizard did not open";

  const int errors = maha.AutoUpdateErrorCount();
  if (c.signal == 0) {
    sim->WriteLine("fault lose rate 1");
  } else {
    sim->Kill(c.signal);
    ASSERT_TRUE(sim->WaitExit(5000).has_value());
  }
  EXPECT_TRUE(WaitFor([&] { return maha.AutoUpdateErrorCount() > errors; }, 10000)) << "no failure was counted";
  EXPECT_EQ(maha.LastTestCompletionStatus(), gQEDRALTCSIInProgess);
  EXPECT_TRUE(maha.Connected());
  EXPECT_EQ(maha.GetSystemParameter(gQEDRASPIRollDiameter), gQEDRAErrCommError);
  EXPECT_TRUE(WizardOpen());

  QDBusMessage abort = hostBus.call(QDBusMessage::createMethodCall(dbus::kServiceName, kWizardPath, kWizardInterface, "Abort"));
  ASSERT_EQ(abort.type(), QDBusMessage::ReplyMessage) << abort.errorMessage().toStdString();
  ASSERT_TRUE(WaitFor([&] { return !WizardOpen(); }, 20000)) << "the abort was not carried out";
  EXPECT_TRUE(WaitFor([&] { return Logged("**** Load Cell Calibration Aborted ****"); }, 5000));
  EXPECT_FALSE(Logged("**** Load Cell Calibration Completed ****"));
  EXPECT_NE(maha.LastTestCompletionStatus(), gQEDRALTCSIInProgess);
  maha.DisConnect();
  EXPECT_FALSE(maha.Connected());
  EXPECT_TRUE(server->Running());
}

INSTANTIATE_TEST_SUITE_P(Cases, CalibrationLostControllerTest,
                         ::testing::Values(LostController{"SimulatorSilenced", 0},
                                           LostController{"SimulatorKilled", SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlex::e2e
