#pragma once

#include <cstdint>
#include <string>

namespace quorlex {

class Platform;

// The day's log file and the six trace switches selected by the log control word.
class Logger {
 public:
  // ModulePath is the program file's path as the start routine sets it.
  Logger(Platform& platform, const std::string& ModulePath) : platform_(platform), modulePath_(ModulePath) {}

  void ReadLogControl(bool FromFile);
  void OpenLogFile();
  void WriteLog(const std::string& Message);
  // Flags bit value 16 also shows the report in a message box.
  void LogError(long Number, const std::string& Description, const std::string& Where, int Flags);

  std::int16_t LoggingControl = 0;
  bool ClsCal = false;
  bool ComErr = false;
  bool MisCmd = false;
  bool DynTst = false;
  bool RawCom = false;
  bool GetVar = false;
  std::string LogFilePath;

  // A warning for whoever runs the server, on standard error; the same text again is
  // shown only when another warning came between.
  void Warn(const std::string& text);

 private:
  // Appends to LogFilePath; a name that holds something other than a log file of ours
  // loses the text and is reported once, until a write goes in again.
  void Append(const std::string& text);
  void WarnOfRefusedFile(const std::string& reason);

  Platform& platform_;
  const std::string& modulePath_;
  std::string lastWarning_;
  bool refusedFile_ = false;
  // The file header, while no file could take it at start-up.
  std::string pendingHeader_;
};

inline constexpr int kLogErrorShowBox = 16;

}  // namespace quorlex
