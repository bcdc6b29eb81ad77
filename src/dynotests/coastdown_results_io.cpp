#include "dynotests/coastdown_results_io.h"

#include <string>
#include <vector>

#include "core/process_context.h"
#include "support/cls_ini_profile.h"
#include "support/ini_setting_reader.h"
#include "support/runtime.h"

namespace quorlex {

namespace {

constexpr const char* kSection = "CoastdownResults";
constexpr const char* kDatePattern = "yyyy-MM-dd HH:mm:ss";
constexpr const char* kNumberPattern = "#0.00";
constexpr int kDefaultDateDays = 100;

void Load(ProcessContext& ctx, const std::string& prefix, CoastdownResult& r) {
  // A stored text that does not convert gives the default and an error report, so that
  // no settings file can stop the server or the host's call.
  SettingReader read(ctx.log, ctx.platform.ProgramFolder(), "modCoastdown: CoastdownResultsIO (" + prefix + ")");
  r.Date = read.Date(kSection, prefix + "Date", AddDays(ctx.platform.Now(), kDefaultDateDays));
  r.Run = read.Boolean(kSection, prefix + "Run", false);
  r.CalcTime = read.Single(kSection, prefix + "CCDT", 0.0f);
  r.ActualTime = read.Single(kSection, prefix + "ACDT", 0.0f);
  r.ActualTopSpeed = read.Single(kSection, prefix + "TopSpeed", 0.0f);
  r.ActualBottomSpeed = read.Single(kSection, prefix + "BotSpeed", 0.0f);
  r.ActualHP = read.Single(kSection, prefix + "HP", 0.0f);
}

void Save(std::vector<ProfileEntry>& entries, const std::string& prefix, const CoastdownResult& r) {
  auto add = [&](const char* key, std::string text) { entries.push_back({kSection, prefix + key, std::move(text)}); };
  add("Date", FormatDate(r.Date, kDatePattern));
  add("Run", BoolText(r.Run));
  add("CCDT", FormatNumber(r.CalcTime, kNumberPattern));
  add("ACDT", FormatNumber(r.ActualTime, kNumberPattern));
  add("TopSpeed", FormatNumber(r.ActualTopSpeed, kNumberPattern));
  add("BotSpeed", FormatNumber(r.ActualBottomSpeed, kNumberPattern));
  add("HP", FormatNumber(r.ActualHP, kNumberPattern));
}

}  // namespace

bool CoastdownResultsIO(ProcessContext& ctx, bool save) {
  auto& results = ctx.testControl.Coastdown.Results;
  if (!save) {
    Load(ctx, "HiWin", results[0]);
    Load(ctx, "LoWin", results[1]);
    return true;
  }
  // One write for both records: on a full disk the file keeps the old pair whole
  // rather than a new top window beside an old bottom one.
  std::vector<ProfileEntry> entries;
  Save(entries, "HiWin", results[0]);
  Save(entries, "LoWin", results[1]);
  return clsIniProfile(ctx.platform.ProgramFolder()).WriteTexts(entries);
}

void LoadCoastdownResultsAtStart(ProcessContext& ctx) {
  CoastdownResultsIO(ctx, false);
  if (ctx.log.LoggingControl == 0) return;
  const auto& results = ctx.testControl.Coastdown.Results;
  ctx.log.WriteLog("Quorlex-LCDHi:" + FormatDate(results[0].Date, kDatePattern));
  ctx.log.WriteLog("Quorlex-LCDLo:" + FormatDate(results[1].Date, kDatePattern));
}

}  // namespace quorlex
