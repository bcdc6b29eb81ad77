#include "calibration/calibration_procedures.h"
#include "dynotests/procedure_tick.h"
#include "link/command_frames.h"
#include "link/frm_comm.h"
#include "link/transactions.h"
#include "link/variable_catalogue.h"
#include "readings/dyne_information_log.h"
#include "server/cls_maha_interface.h"
#include "server/comm_form.h"
#include "readings/dyne_readings_control.h"
#include "core/error_text.h"
#include "core/member_trace.h"
#include "core/process_context.h"
#include "core/tick_count.h"
#include "support/log_escape.h"
#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

// Written to VERSION to announce the connection; DisConnect writes 0.
constexpr float ConnectCode = 4711.0f;
constexpr std::int16_t kTorqueRegRelease = 20;
// How long DisConnect lets a stopped test's shutdown run (braking from top speed takes
// well under this) before it ends the test with the shutdown owed.
constexpr std::int32_t kTestEndLimitMs = 120000;

constexpr float kMinInertiaLb = 1000.0f;
constexpr float kMaxInertiaLb = 3000.0f;
constexpr float kDefaultInertiaLb = 2000.0f;
constexpr float kMinDiameterIn = 7.0f;
constexpr float kLowestPlausibleDiameterIn = 7.5f;
constexpr float kHighestPlausibleDiameterIn = 9.5f;
constexpr float kDefaultDiameterIn = 8.555f;

void ConfigureAndOpen(SerialPort& port, std::int16_t portNumber, const std::string& settings) {
  port.SetCommPort(portNumber);
  port.SetSettings(settings);
  port.SetInputLen(0);
  port.SetHandshaking(Handshaking::None);
  port.SetInBufferSize(256);
  port.SetOutBufferSize(60);
  port.SetDTREnable(true);
  port.SetRTSEnable(true);
  port.SetEOFEnable(false);
  port.SetPortOpen(true);
  port.SetSThreshold(0);
  // No receive events until a frame that expects a reply goes out.
  port.SetRThreshold(0);
}

void SetTestDefaults(ProcessContext& ctx) {
  ctx.testControl.WarmupTestTimeSeconds = 300;
  ctx.testControl.ParasiticsTestTopSpeedMPH = 30.0f;
  ctx.testControl.ParasiticsTestBottomSpeedMPH = 10.0f;
  ctx.testControl.CoastdownWindows[0] = {30.0f, 25.0f, 20.0f, 8.0f};
  ctx.testControl.CoastdownWindows[1] = {20.0f, 15.0f, 10.0f, 12.0f};
}

std::int32_t ReadVariable(ProcessContext& ctx, std::uint8_t var) {
  return InterfaceMahaCommand(ctx, DyneCmd::GetVariable, var, 0.0f);
}

}  // namespace

bool clsMahaInterface::Connect() {
  const std::string where = std::string(kClassName) + ": Connect";
  const bool wasConnected = ctx_.Connected;
  try {
    quorlex::SerialPort& port = *LoadedCommForm(ctx_).MahaComm;
    if (!port.PortOpen()) ConfigureAndOpen(port, m_.SerialPort, m_.CommSettings);
    if (!port.PortOpen()) return false;

    // A connection sequence must not share the line with a running cycle.
    SuspendDyneReadings(ctx_);
    ctx_.Connected = true;
    const std::string portText = " - 'COM" + std::to_string(m_.SerialPort) + "'  Settings: " + EscapedForLog(m_.CommSettings);
    const std::int32_t status = PrepareDyne();
    if (status != 0) {
      ctx_.Connected = false;
      ctx_.ConnectedBy = nullptr;
      ctx_.AutoUpdateEnabled = false;
      TraceMember(ctx_, "Connect" + portText + "  ... Fail. Maha Comm Error[" + std::to_string(status) + "]");
      return false;
    }
    TraceMember(ctx_, "Connect" + portText + "  ... Success");
    ctx_.ConnectedBy = this;
    ctx_.AutoUpdateEnabled = true;
    ResumeDyneReadings(ctx_);
    return true;
  } catch (const RuntimeError& e) {
    ctx_.log.LogError(e.Number(), e.Description(), where, kLogErrorShowBox);
    if (ctx_.Connected) {
      // A cycle stopped above for a connection that stays up must run again. After a
      // DisConnect, MahaInterfaceLock is still taken; a connection flagged up with it
      // held would leave the next member (or the release) waiting for it for ever.
      if (wasConnected) {
        ResumeDyneReadings(ctx_);
      } else {
        ctx_.semaphores.Release(ctx_.MahaInterfaceLock);
      }
    }
    return false;
  }
}

bool clsMahaInterface::TestTickRuns() const {
  const std::int32_t test = ctx_.testControl.CurTest;
  // A cycle that stands still, or a test without a procedure, gives no tick to end on.
  return test > gQEDRATINoTest && test <= gQEDRATIVehSim && ctx_.cycle.TestTicks[test] &&
         ctx_.comm->tmrUpdateReadings->Enabled();
}

std::int32_t clsMahaInterface::PrepareDyne() {
  if (ctx_.testControl.WarmupTestTimeSeconds == 0) SetTestDefaults(ctx_);

  std::int32_t status = ReadDyneInformation();
  if (status != 0) return status;

  status = InterfaceMahaCommand(ctx_, DyneCmd::GetStatus, 0, 0.0f);
  if (status != 0) return status;

  ctx_.store.LiftEnable = false;
  if (LiftStatus()) ctx_.store.LiftEnable = true;

  InterfaceMahaCommand(ctx_, DyneCmd::WriteVariable, VERSION, ConnectCode);

  status = ReadVariable(ctx_, TORQUE_REG_RELEASE);
  if (ctx_.store.TorqueRegRelease == kTorqueRegRelease) return status;
  return InterfaceMahaCommand(ctx_, DyneCmd::WriteVariable, TORQUE_REG_RELEASE, kTorqueRegRelease);
}

std::int32_t clsMahaInterface::ReadDyneInformation() {
  DyneStore& store = ctx_.store;
  store.ParasiticsK = 0.0f;

  std::int32_t status = ReadVariable(ctx_, VERSION);
  if (status == 0) status = ReadVariable(ctx_, BASEINERTIA);
  if (status == 0) {
    status = ReadVariable(ctx_, ROLLDIAMETER);
    store.TorqueHPConstant = CalcTorqueHPConstant(store.RollDiameter);
    for (std::uint8_t var : {PARASITIC_LOSSES_A, PARASITIC_LOSSES_B, PARASITIC_LOSSES_C, LOSSES_15MPH, LOSSES_25MPH}) {
      if (status != 0) break;
      status = ReadVariable(ctx_, var);
    }
    if (status == 0) LogDyneInformation(ctx_);
  }

  if (store.BaseInertia < kMinInertiaLb || store.RollDiameter < kMinDiameterIn) {
    ctx_.log.LogError(2, "Invalid Dyne Information", std::string(kClassName) + ": ReadDyneInformation",
                      kLogErrorShowBox);
  }
  if (store.BaseInertia < kMinInertiaLb || store.BaseInertia > kMaxInertiaLb) store.BaseInertia = kDefaultInertiaLb;
  if (store.RollDiameter < kLowestPlausibleDiameterIn || store.RollDiameter > kHighestPlausibleDiameterIn) {
    store.RollDiameter = kDefaultDiameterIn;
  }
  return status;
}

void clsMahaInterface::DisConnect() {
  try {
    TraceMember(ctx_, "DisConnect");
    if (ctx_.Connected) {
      if (ctx_.calibration.ActiveCalibration != 0) {
        // Made again until the procedure has ended, so that no tick can drop it.
        while (ctx_.calibration.ActiveCalibration != 0) {
          RequestCalibrationEnd(ctx_);
          // A cycle that stands still gives the calibration no tick to end on.
          if (!ctx_.comm->tmrUpdateReadings->Enabled()) CloseCalibrationNow(ctx_);
          LetPendingMessagesRun(ctx_);
        }
      }
      if (ctx_.testControl.CurTest != gQEDRATINoTest) {
        // A test left running would keep the machine going with nobody to stop it: it
        // is stopped and its shutdown runs, which a silent controller also ends.
        StopTest();
        const std::int32_t asked = ctx_.platform.TickCount();
        while (TestTickRuns() && TicksSince(ctx_.platform.TickCount(), asked) < kTestEndLimitMs) {
          LetPendingMessagesRun(ctx_);
        }
        if (ctx_.testControl.CurTest != gQEDRATINoTest) EndTestOwingShutdown(ctx_, "disconnected");
      }
      TraceMember(ctx_, "Disconnect...");
      SuspendDyneReadings(ctx_);
      ctx_.AutoUpdateEnabled = false;
      InterfaceMahaCommand(ctx_, DyneCmd::WriteVariable, VERSION, 0.0f);
      quorlex::SerialPort& port = *ctx_.comm->MahaComm;
      if (port.PortOpen()) port.SetPortOpen(false);
      // The cycle stays stopped and MahaInterfaceLock taken until the next Connect.
    }
  } catch (const RuntimeError& e) {
    ctx_.log.LogError(e.Number(), e.Description(), std::string(kClassName) + ": DisConnect", 0);
  }
  ctx_.Connected = false;
  ctx_.ConnectedBy = nullptr;
}

float clsMahaInterface::SlaveVersion() {
  const float version = ctx_.store.SlaveVersion;
  TraceMember(ctx_, "SlaveVersion[" + FormatNumber(version, "#0.00") + "]");
  return version;
}

std::int32_t clsMahaInterface::GetSlaveVersion() {
  if (ctx_.store.SlaveVersion != 0.0f) return gQEDRAErrNoError;
  if (!ctx_.Connected) return gQEDRAErrNoLinkToDevice;
  TraceMember(ctx_, "GetSlaveVersion...");
  SuspendDyneReadings(ctx_);
  const QEDRAErrorConstants result = StatusToError(ReadVariable(ctx_, VERSION));
  ResumeDyneReadings(ctx_);
  return result;
}

}  // namespace quorlex
