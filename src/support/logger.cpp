#include "support/logger.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "support/ini_setting_reader.h"
#include "support/name_without_case.h"
#include "support/runtime.h"

namespace quorlex {

namespace {

const char* const kBoxTitle = "Quorlex";

// Messages may hold CR LF pairs; in the file each becomes a line end.
std::string WithLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

bool StartsWithMarker(const std::string& message, char letter) {
  return message.size() >= 2 && message[0] == '~' &&
         (message[1] == letter || message[1] == letter - 'A' + 'a');
}

}  // namespace

void Logger::ReadLogControl(bool FromFile) {
  LoggingControl = 0;
  if (FromFile) {
    // A control word that does not fit 16 bits leaves logging off.
    SettingReader settings(*this, platform_.ProgramFolder(), "modLog: ReadLogControl");
    LoggingControl = settings.Integer("LogControl", "RawSetting", 0);
  }
  auto bit = [this](int value) { return (LoggingControl & value) != 0; };
  ClsCal = bit(1);
  ComErr = bit(2);
  MisCmd = bit(4);
  DynTst = bit(8);
  RawCom = bit(16);
  GetVar = bit(32);
}

void Logger::OpenLogFile() {
  namespace fs = std::filesystem;
  LocalDateTime now = platform_.Now();
  std::string date = FormatDate(now, "YYYYMMDD");
  std::string time = FormatDate(now, "HHMMSS");

  std::string folder;
  const std::string& module = modulePath_;
  if (module.size() > 3 && module.find('/') != std::string::npos) {
    std::string programFolder = module.substr(0, module.rfind('/'));
    if (programFolder.find('/') != std::string::npos) {
      std::string candidate =
          ExistingPathWithoutCase(programFolder.substr(0, programFolder.rfind('/') + 1) + "LOGS");
      std::error_code ec;
      if (fs::exists(candidate, ec)) folder = candidate;
    }
  }
  if (folder.empty()) folder = platform_.GetEnv("DATA").value_or("");
  if (folder.empty()) {
    folder = "/tmp";
    std::error_code ec;
    fs::create_directories(folder, ec);
  }
  LogFilePath = folder + "/MAHA_" + date + ".LOG";

  std::ofstream file(LogFilePath, std::ios::app | std::ios::binary);
  if (file) {
    file << "\n" << std::string(59, '-') << "\n"
         << "Maha Dyne Log Data - " << date << "_" << time << "\n\n";
    file.close();
  }
  if (!file) {
    std::string reason = std::strerror(errno != 0 ? errno : EIO);
    platform_.MsgBox("Error Opening '" + LogFilePath + "'  (" + reason + ")", vbOKOnly,
                         kBoxTitle);
    LogFilePath.clear();
    ReadLogControl(false);
  }
}

void Logger::WriteLog(const std::string& Message) {
  LocalDateTime now = platform_.Now();
  double fraction = now.microsecond / 1e6;
  if (fraction >= 0.995) fraction = 0;
  std::string stamp = FormatDate(now, "HHMMSS") + FormatNumber(fraction, ".00") + "-";

  if (LogFilePath.empty() || LoggingControl == 0) return;

  std::string message = Message;
  if (StartsWithMarker(message, 'B')) {
    stamp.assign(stamp.size(), ' ');
    message.erase(0, 2);
  } else if (StartsWithMarker(message, 'R')) {
    stamp.clear();
  }

  std::ofstream file(LogFilePath, std::ios::app | std::ios::binary);
  if (!file) return;  // a lost line must not disturb the caller
  if (message.empty()) {
    file << "\n";
  } else {
    file << WithLineEnds(stamp + message) << "\n";
  }
}

void Logger::LogError(long Number, const std::string& Description, const std::string& Where,
                      int Flags) {
  std::string line1 = Where + "-ERROR-Code:" + std::to_string(Number);
  std::string line2 = std::string(Where.size(), ' ') + "      -Desc:" + Description;
  if (LoggingControl != 0) {
    WriteLog(line1);
    WriteLog("~B" + line2);
  }
  if (Flags & kLogErrorShowBox) platform_.MsgBox(line1 + "\r\n" + line2, vbOKOnly, kBoxTitle);
}

}  // namespace quorlex
