/*
 * Reads typed settings so that a runtime error ends in the caller's default. The public getters
 * differ only in the clsIniProfile call they wrap in a lambda; OrDefault runs it and handles
 * errors for them all. Default goes down twice: to the profile getter, for a missing keyword, and
 * to OrDefault, for a read that throws.
 */
#include "support/ini_setting_reader.h"

#include "support/cls_ini_profile.h"
#include "support/logger.h"
#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

SettingReader::SettingReader(Logger& log, std::string programFolder, std::string where)
    : log_(log), programFolder_(std::move(programFolder)), where_(std::move(where)) {}

template <typename T, typename Read>
T SettingReader::OrDefault(const T& Default, Read read) {
  try {
    // Constructed inside the try so that an error raised here ends in the default too, like one
    // raised by the getter.
    clsIniProfile ini(programFolder_);
    return read(ini);
  } catch (const SettingsFileDamaged& e) {
    // Also for whoever runs the server: the log control word may be in that file.
    log_.Warn(e.Description());
    // Runs for each failed read; the test expects one warning for three such reads, so dropping
    // repeats falls to Warn.
    log_.LogError(e.Number(), e.Description(), where_, 0);
    return Default;
  } catch (const RuntimeError& e) {
    log_.LogError(e.Number(), e.Description(), where_, 0);
    return Default;
  }
}

bool SettingReader::Boolean(const std::string& Section, const std::string& Keyword, bool Default) {
  return OrDefault(Default, [&](clsIniProfile& ini) { return ini.GetBoolean(Section, Keyword, Default); });
}

std::int16_t SettingReader::Integer(const std::string& Section, const std::string& Keyword, std::int16_t Default) {
  return OrDefault(Default, [&](clsIniProfile& ini) { return ini.GetInteger(Section, Keyword, Default); });
}

std::int32_t SettingReader::Long(const std::string& Section, const std::string& Keyword, std::int32_t Default) {
  return OrDefault(Default, [&](clsIniProfile& ini) { return ini.GetLong(Section, Keyword, Default); });
}

double SettingReader::Real(const std::string& Section, const std::string& Keyword, double Default) {
  return OrDefault(Default, [&](clsIniProfile& ini) { return ini.GetReal(Section, Keyword, Default); });
}

float SettingReader::Single(const std::string& Section, const std::string& Keyword, float Default) {
  // CSng must run inside the lambda: 1e39 fits a double, so GetReal returns it, and only the
  // narrowing raises the Overflow that OrDefault has to catch.
  return OrDefault(Default, [&](clsIniProfile& ini) { return CSng(ini.GetReal(Section, Keyword, Default)); });
}

LocalDateTime SettingReader::Date(const std::string& Section, const std::string& Keyword,
                                  const LocalDateTime& Default) {
  return OrDefault(Default, [&](clsIniProfile& ini) { return ini.GetDate(Section, Keyword, Default); });
}

std::string SettingReader::Text(const std::string& Section, const std::string& Keyword, const std::string& Default) {
  return OrDefault(Default, [&](clsIniProfile& ini) { return ini.GetText(Section, Keyword, Default); });
}

}  // namespace quorlex
