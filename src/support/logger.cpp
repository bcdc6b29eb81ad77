#include "support/logger.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "platform/platform.h"
#include "support/ini_setting_reader.h"
#include "support/log_escape.h"
#include "support/log_file.h"
#include "support/name_without_case.h"
#include "support/runtime.h"

namespace quorlex {

namespace {

const char* const kBoxTitle = "Quorlex";

// Messages may hold CR LF pairs; in the file each becomes a line end. Any other line
// end or control byte is shown escaped, so that a message makes only the lines it means.
std::string WithLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t pair; (pair = text.find("\r\n", start)) != std::string::npos; start = pair + 2) {
    out += EscapedForLog(std::string_view(text).substr(start, pair - start)) + "\n";
  }
  return out + EscapedForLog(std::string_view(text).substr(start));
}

// The stamp "HHMMSS.hh-": the time rounded to the hundredth, a fraction that rounds to
// a whole second carried into the seconds, so that stamps never run backwards.
std::string TimeStamp(const LocalDateTime& now) {
  int hundredths = (now.microsecond + 5'000) / 10'000;
  LocalDateTime shown = now;
  if (hundredths == 100) {
    hundredths = 0;
    int seconds = (now.hour * 60 + now.minute) * 60 + now.second + 1;
    if (seconds == 24 * 3600) {
      seconds = 0;
      shown = AddDays(shown, 1);
    }
    shown.hour = seconds / 3600;
    shown.minute = seconds / 60 % 60;
    shown.second = seconds % 60;
  }
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%02d-", hundredths);
  return FormatDate(shown, "HHMMSS") + fraction;
}

void PrintWarning(const std::string& text) { std::cerr << "quorlex-server: " << text << std::endl; }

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

  const std::string header = "\n" + std::string(59, '-') + "\nMaha Dyne Log Data - " + date + "_" + time + "\n\n";
  const LogAppend appended = AppendToLogFile(LogFilePath, header);
  if (appended.outcome == LogAppend::NotARegularFile) {
    // Not a file that cannot be made, but one that must not be written: the log goes
    // on once a regular file can be made there, starting with this header.
    WarnOfRefusedFile(appended.reason);
    pendingHeader_ = header;
  } else if (appended.outcome == LogAppend::Failed) {
    platform_.MsgBox("Error Opening '" + LogFilePath + "'  (" + std::strerror(appended.error) + ")", vbOKOnly,
                         kBoxTitle);
    LogFilePath.clear();
    ReadLogControl(false);
  }
}

void Logger::Warn(const std::string& text) {
  if (text == lastWarning_) return;
  lastWarning_ = text;
  PrintWarning(text);
}

void Logger::WarnOfRefusedFile(const std::string& reason) {
  if (refusedFile_) return;
  refusedFile_ = true;
  PrintWarning("log lines not written: '" + LogFilePath + "' is " + reason +
               ", not a regular file of this server's user or root; the log goes on once one can be made there");
}

void Logger::Append(const std::string& text) {
  const LogAppend appended = AppendToLogFile(LogFilePath, pendingHeader_ + text);
  if (appended.outcome == LogAppend::NotARegularFile) WarnOfRefusedFile(appended.reason);
  if (appended.outcome != LogAppend::Written) return;
  refusedFile_ = false;
  pendingHeader_.clear();
}

void Logger::WriteLog(const std::string& Message) {
  std::string stamp = TimeStamp(platform_.Now());

  if (LogFilePath.empty() || LoggingControl == 0) return;

  std::string message = Message;
  if (StartsWithMarker(message, 'B')) {
    stamp.assign(stamp.size(), ' ');
    message.erase(0, 2);
  } else if (StartsWithMarker(message, 'R')) {
    stamp.clear();
  }

  // A lost line must not disturb the caller.
  Append(message.empty() ? "\n" : WithLineEnds(stamp + message) + "\n");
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
