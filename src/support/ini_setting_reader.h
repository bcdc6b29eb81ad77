#pragma once

#include <cstdint>
#include <string>

#include "platform/local_date_time.h"

namespace quorlex {

class Logger;

// How the server reads its settings: each read binds a fresh clsIniProfile to the
// settings file and calls its getter. A stored text the getter cannot convert (a number
// beyond the type's range) gives the caller's default instead of an error, reported
// with LogError under where, so that no setting can stop the server; the stored text is
// left as the user wrote it. A file too large to read gives every default, reported the
// same way and once on standard error.
class SettingReader {
 public:
  // where is the caller's place text, "module: routine (tag)".
  SettingReader(Logger& log, std::string programFolder, std::string where);

  bool Boolean(const std::string& Section, const std::string& Keyword, bool Default);
  std::int16_t Integer(const std::string& Section, const std::string& Keyword, std::int16_t Default);
  std::int32_t Long(const std::string& Section, const std::string& Keyword, std::int32_t Default);
  double Real(const std::string& Section, const std::string& Keyword, double Default);
  // A real number kept as a Single: one beyond the Single range gives the default too.
  float Single(const std::string& Section, const std::string& Keyword, float Default);
  LocalDateTime Date(const std::string& Section, const std::string& Keyword, const LocalDateTime& Default);
  std::string Text(const std::string& Section, const std::string& Keyword, const std::string& Default);

 private:
  template <typename T, typename Read>
  T OrDefault(const T& Default, Read read);

  Logger& log_;
  std::string programFolder_;
  std::string where_;
};

}  // namespace quorlex
