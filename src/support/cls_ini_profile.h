#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/local_date_time.h"
#include "support/ini_file.h"
#include "platform/runtime_error.h"

namespace quorlex {

// The value kinds GetValue dispatches on; monostate stands for Empty.
using IniVariant =
    std::variant<std::monostate, std::int16_t, std::int32_t, float, double, std::string, bool,
                 LocalDateTime>;

// A settings file larger than kMaxProfileFileBytes, raised by the getters instead of
// giving and writing their defaults: the caller reports it and takes its default, and
// the file stays as it is.
class SettingsFileDamaged : public RuntimeError {
 public:
  explicit SettingsFileDamaged(const std::string& path)
      : RuntimeError(75, "Settings file '" + path + "' is larger than 1 MiB and is read as damaged: defaults used, the file left as it is") {}
};

// Typed access to one settings file. A read of a missing or empty keyword writes the
// caller's default into the file, so the file documents every setting looked for.
class clsIniProfile {
 public:
  // Binds to "Quorlex.INI" in programFolder (the folder of the program file).
  explicit clsIniProfile(std::string programFolder);

  const std::string& FilePath() const { return FilePath_; }
  // The resolved path, or, when nothing exists under it, a file of the same name in
  // another case (QUORLEX.INI carried over from Windows).
  void SetFile(const std::string& fname);

  // Writes follow a link beside the program only into the program's folder or the
  // installed settings folder (see WritePrivateProfileString). A write that fails
  // (read-only file or folder, a link elsewhere) is silent.
  void WriteText(const std::string& Section, const std::string& Keyword, const std::string& Value);
  // Several keywords in one write of the file: false, with the file as it was, when it
  // cannot be written (a full disk, a read-only file or folder).
  bool WriteTexts(const std::vector<ProfileEntry>& entries);
  // At most 199 characters of a stored value; a default is cut to 200. Raises
  // SettingsFileDamaged for a file too large to read.
  std::string GetText(const std::string& Section, const std::string& Keyword, const std::string& Default);
  bool GetBoolean(const std::string& Section, const std::string& Keyword, bool Default);
  // Leading-number parse, then to the nearest integer; RuntimeError Overflow outside
  // the range reaches the caller.
  std::int16_t GetInteger(const std::string& Section, const std::string& Keyword, std::int16_t Default);
  std::int32_t GetLong(const std::string& Section, const std::string& Keyword, std::int32_t Default);
  double GetReal(const std::string& Section, const std::string& Keyword, double Default);
  // The default when the stored text is no date.
  LocalDateTime GetDate(const std::string& Section, const std::string& Keyword, const LocalDateTime& Default);
  // Dispatches on the type DestinationVariable holds; empty and date destinations stay
  // as they are. A default that does not convert raises Type mismatch or Overflow.
  void GetValue(const std::string& Section, const std::string& Keyword, IniVariant& DestinationVariable,
                const IniVariant& DefaultValue);

  // Completes fname relative to the program folder: folder, name, and DefaultExtension
  // when it has no extension. "\" reads as "/".
  std::string ResolvePath(const std::string& fname, const std::string& DefaultExtension) const;

 private:
  std::vector<std::string> LinkFolders() const;

  std::string programFolder_;
  std::string FilePath_;
};

struct SplitPathResult {
  std::string drive, folder, name, extension;
};
// Splits a "/" path into drive (always empty here), folder, name and extension.
SplitPathResult SplitPath(const std::string& path);

// True for a text whose leading number is not 0, or that is exactly YES, Y, TRUE or T
// in any case.
bool ParseBoolean(const std::string& text);

}  // namespace quorlex
