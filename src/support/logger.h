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

 private:
  Platform& platform_;
  const std::string& modulePath_;
};

inline constexpr int kLogErrorShowBox = 16;

}  // namespace quorlex
