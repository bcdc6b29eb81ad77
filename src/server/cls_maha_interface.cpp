#include "server/cls_maha_interface.h"

#include "link/frm_comm.h"
#include "server/comm_form.h"
#include "core/error_text.h"
#include "core/member_trace.h"
#include "core/process_context.h"
#include "support/log_escape.h"
#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

clsMahaInterface::clsMahaInterface(ProcessContext& ctx) : ctx_(ctx) {
  // The port, the connection and the update cycle are the process's. With another
  // object alive its host is using them, so only the first object's creation resets
  // them; a further one starts with its own fields alone.
  const bool first = ++ctx_.AutomationObjects == 1;
  std::string tag = "10";
  try {
    ctx_.log.WriteLog(std::string(kClassName) + ": Class_Initialize");

    tag = "20";
    // The locks are the process's: a further object uses those already open.
    if (ctx_.MahaReadingsLock == 0) ctx_.MahaReadingsLock = ctx_.semaphores.CreateSemaphore("MahaReadingsLock", 1, 1);
    if (ctx_.MahaInterfaceLock == 0) {
      ctx_.MahaInterfaceLock = ctx_.semaphores.CreateSemaphore("MahaInterfaceLock", 1, 1);
    }

    tag = "30";
    if (first && ctx_.comm && ctx_.comm->MahaComm->PortOpen()) ctx_.comm->MahaComm->SetPortOpen(false);

    tag = "40";
    m_ = Fields{};

    tag = "50";
    if (first) {
      ctx_.AutoUpdateEnabled = false;
      ctx_.Connected = false;
      ctx_.ConnectedBy = nullptr;
      ctx_.store.SlaveVersion = 0.0f;
      ctx_.store.LiftEnable = false;
      ctx_.store.RegulatorOn = false;
    }

    tag = "60";
    if (first) {
      if (ctx_.comm) {
        ctx_.comm->tmrUpdateReadings->SetEnabled(false);
        ctx_.comm->tmrDyneRespTimeout->SetEnabled(false);
      }
      ctx_.testControl.WarmupTestTimeSeconds = 0;
    }

    tag = "80";
    LoadedCommForm(ctx_);
  } catch (const RuntimeError& e) {
    ctx_.log.LogError(e.Number(), e.Description(), std::string(kClassName) + ": Class_Initialize (" + tag + ")",
                      kLogErrorShowBox);
  }
}

clsMahaInterface::~clsMahaInterface() {
  ctx_.log.WriteLog(std::string(kClassName) + ": Class_Terminate");
  // A connection made through another object stays for that object's host; it ends
  // with the object that made it, or with the last one.
  if (ctx_.AutomationObjects == 1 || ctx_.ConnectedBy == this) DisConnect();
  // The locks and the form go with the last object; closing them under another
  // object would leave its next member waiting forever for a lock that is gone.
  if (--ctx_.AutomationObjects == 0) {
    ctx_.semaphores.CloseHandle(ctx_.MahaReadingsLock);
    ctx_.semaphores.CloseHandle(ctx_.MahaInterfaceLock);
    ctx_.MahaReadingsLock = 0;
    ctx_.MahaInterfaceLock = 0;
    ctx_.comm.reset();
  }
  ctx_.log.WriteLog(std::string(kClassName) + ": Class_Terminate - Complete");
}

void clsMahaInterface::Init(bool BeActive, std::int16_t SerialPort, std::int32_t BaudRate, const std::string& Parity) {
  m_.Active = BeActive;
  m_.SerialPort = SerialPort;
  m_.BaudRate = BaudRate;
  m_.Parity = Parity;
  m_.CommSettings = std::to_string(BaudRate) + "," + Parity + ",8,1";
  // The parity text is the host's: shown escaped, it cannot start lines in the log.
  TraceMember(ctx_, "Init Act:" + BoolText(BeActive) + " COM" + FormatNumber(SerialPort, "0") + ": [" +
                        EscapedForLog(m_.CommSettings) + "]");
}

bool clsMahaInterface::Active() { return m_.Active; }

std::int32_t clsMahaInterface::BaudRate() { return m_.BaudRate; }

std::string clsMahaInterface::Parity() { return m_.Parity; }

std::int16_t clsMahaInterface::SerialPort() { return m_.SerialPort; }

bool clsMahaInterface::Connected() { return ctx_.Connected; }

std::string clsMahaInterface::ErrorConstantToString(std::int32_t TheError) { return ErrorText(TheError); }

bool clsMahaInterface::TraceMessagesOn() {
  LogNotImplemented(ctx_, "TraceMessagesOn");
  return false;
}

bool clsMahaInterface::InitFromIniFile(const std::string&, const std::string&) {
  LogNotImplemented(ctx_, "InitFromIniFile");
  return false;
}

void clsMahaInterface::SaveSettingsToIniFile(const std::string&, const std::string&) {
  LogNotImplemented(ctx_, "SaveSettingsToIniFile");
}

}  // namespace quorlex
