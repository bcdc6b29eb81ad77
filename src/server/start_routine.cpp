#include "server/start_routine.h"

#include "calibration/calibration_procedures.h"
#include "core/process_context.h"
#include "dynotests/coastdown_results_io.h"
#include "dynotests/test_procedures.h"
#include "support/ini_setting_reader.h"
#include "support/hex_text.h"
#include "support/msg_events.h"
#include "support/runtime.h"
#include "version.h"

namespace quorlex {

bool IsRegistrationRun(const std::string& commandLine) {
  std::string upper = UpperCase(commandLine);
  for (const char* sw : {"/REG", "-REG", "/UNREG", "-UNREG"}) {
    if (upper.find(sw) != std::string::npos) return true;
  }
  return false;
}

void RegisterProcedures(ProcessContext& ctx) {
  InstallTestProcedures(ctx);
  InstallCalibrationProcedures(ctx);
}

StartOutcome Main(ProcessContext& ctx, const std::string& commandLine,
                  const std::function<bool()>& anotherInstanceRunning) {
  if (IsRegistrationRun(commandLine)) return StartOutcome::RegistrationRun;
  if (anotherInstanceRunning()) return StartOutcome::AlreadyRunning;
  RegisterProcedures(ctx);

  ctx.ProgramVersion = FormatNumber(kVersionMajor, "0") + "." + FormatNumber(kVersionMinor, "00") +
                       "." + FormatNumber(kVersionRevision, "00");

  ctx.ModulePath = ctx.platform.ExecutablePath();
  ctx.ModuleFileDate.clear();
  if (!ctx.ModulePath.empty()) {
    if (auto modified = ctx.platform.FileModifiedTime(ctx.ModulePath)) {
      ctx.ModuleFileDate = FormatDate(*modified, "yyyy-MM-dd HH:mm:ss");
    }
  }

  ctx.msgEvents = std::make_unique<MsgEvents>(ctx.platform);

  Logger& log = ctx.log;
  log.ReadLogControl(true);
  const bool logging = log.LoggingControl != 0;
  if (logging) {
    log.OpenLogFile();
    log.WriteLog("Quorlex: Main - Ver:" + ctx.ProgramVersion + " - Logging Control[" +
                 std::to_string(log.LoggingControl) + ", 0x" + IntToHex4(log.LoggingControl) + "]");
    auto tf = [](bool on) { return on ? "T" : "F"; };
    log.WriteLog(std::string("Quorlex-Log-") + "ClsCal:" + tf(log.ClsCal) + " ComErr:" + tf(log.ComErr) +
                 " MisCmd:" + tf(log.MisCmd) + " DynTst:" + tf(log.DynTst) + " RawCom:" + tf(log.RawCom) +
                 " GetVar:" + tf(log.GetVar));
    log.WriteLog("Quorlex-Me:'" + ctx.ModulePath + "'");
    log.WriteLog("              (" + ctx.ModuleFileDate + ")");
    log.WriteLog("Quorlex-Log:'" + log.LogFilePath + "'");
  }

  ctx.ZeroFillVarNum = SettingReader(log, ctx.platform.ProgramFolder(), "modMain: Main (7)")
                           .Boolean("CommControl", "ZeroFillVariableNumber", true);
  if (logging) log.WriteLog("Quorlex-ZeroFillVarNum:" + BoolText(ctx.ZeroFillVarNum));

  // The process-wide state takes its start values here, from one reading of the tick
  // counter and the local time; the stored coastdown results are loaded after that.
  const std::int32_t startTick = ctx.platform.TickCount();
  const LocalDateTime startTime = ctx.platform.Now();
  SetReadingsStartValues(ctx, startTick);
  ctx.store.LastStatusTime = startTime;
  ctx.store.PreviousStatusTime = startTime;
  LoadCoastdownResultsAtStart(ctx);

  if (logging) log.WriteLog("Quorlex: Main - Ver:" + ctx.ProgramVersion + " - Exiting ...");
  return StartOutcome::Serve;
}

}  // namespace quorlex
