/*
 * Turns the text of one settings file into typed values and back. SetFile settles FilePath_, and
 * the later reads and writes work on that path. The typed getters hand their default to GetText as
 * text and parse what comes back, so a stored value and a freshly written default take the same
 * route. GetValue chooses among those getters by the type its destination holds. SplitPath and
 * ParseBoolean work on text alone and touch no file.
 */
#include "support/cls_ini_profile.h"

#include <algorithm>

#include "support/ini_file.h"
#include "support/name_without_case.h"
#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

// The read counts a closing terminator in this size, so a stored value yields at most 199
// characters, while GetText cuts a default to the full 200.
constexpr int kTextBufferSize = 200;

// Where the installed package keeps the file that the link beside the program names.
const char* const kSystemSettingsFolder = "/etc/opt/quorlex";

std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// A text converted to a number as a variant assignment does it: the whole text must be
// a decimal number (or True/False), otherwise Type mismatch.
double TextToNumber(const std::string& text) {
  std::string trimmed = Trim(text);
  std::string upper = UpperCase(trimmed);
  // True counts as -1 as a number, the same value VariantToNumber gives a bool.
  if (upper == "TRUE") return -1;
  if (upper == "FALSE") return 0;
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < trimmed.size() && trimmed[i] >= '0' && trimmed[i] <= '9') ++i;
    return i - start;
  };
  if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) ++i;
  // Digits on both sides of the point are added up, so "5." and ".5" pass while "", "-" and "."
  // have none and raise Type mismatch.
  size_t mantissa = digits();
  if (i < trimmed.size() && trimmed[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) throw RuntimeError::TypeMismatch();
  // D marks an exponent as well as E. Once the letter is there, digits must follow: "1e5" passes,
  // "1e" and "1e+" raise Type mismatch.
  if (i < trimmed.size() && std::string("EeDd").find(trimmed[i]) != std::string::npos) {
    ++i;
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) ++i;
    if (digits() == 0) throw RuntimeError::TypeMismatch();
  }
  // Anything left over is an error: "12abc" stops at index 2 of 5. Val alone would accept it as
  // 12, which is why the scan comes first.
  if (i != trimmed.size()) throw RuntimeError::TypeMismatch();
  return Val(trimmed);
}

// Converts a default for a numeric or boolean destination. Empty counts as 0, and a text can raise
// Type mismatch through TextToNumber.
struct VariantToNumber {
  double operator()(std::monostate) const { return 0; }
  double operator()(std::int16_t v) const { return v; }
  double operator()(std::int32_t v) const { return v; }
  double operator()(float v) const { return v; }
  double operator()(double v) const { return v; }
  double operator()(const std::string& v) const { return TextToNumber(v); }
  double operator()(bool v) const { return v ? -1 : 0; }
  double operator()(const LocalDateTime& v) const { return DateSerial(v); }
};

// Converts a default for a text destination. Empty becomes "", and a date takes the same layout
// that GetDate writes.
struct VariantToText {
  std::string operator()(std::monostate) const { return ""; }
  std::string operator()(std::int16_t v) const { return std::to_string(v); }
  std::string operator()(std::int32_t v) const { return std::to_string(v); }
  std::string operator()(float v) const { return SingleText(v); }
  std::string operator()(double v) const { return DoubleText(v); }
  std::string operator()(const std::string& v) const { return v; }
  std::string operator()(bool v) const { return BoolText(v); }
  std::string operator()(const LocalDateTime& v) const { return FormatDate(v, "yyyy-MM-dd HH:mm:ss"); }
};

// A text goes through the strict number rules here, so "0.5" is true but "yes" raises Type
// mismatch, although ParseBoolean accepts it.
bool VariantToBoolean(const IniVariant& value) { return std::visit(VariantToNumber{}, value) != 0; }

}  // namespace

clsIniProfile::clsIniProfile(std::string programFolder) : programFolder_(std::move(programFolder)) {
  // SetFile resolves against programFolder_, so that member has to be set first, as the
  // initializer list does.
  SetFile("Quorlex.INI");
}

// Changes only the path held. A name without an extension gets ".INI", and the file need not exist
// yet.
void clsIniProfile::SetFile(const std::string& fname) {
  FilePath_ = ExistingPathWithoutCase(ResolvePath(fname, ".INI"));
}

std::vector<std::string> clsIniProfile::LinkFolders() const { return {programFolder_, kSystemSettingsFolder}; }

void clsIniProfile::WriteText(const std::string& Section, const std::string& Keyword, const std::string& Value) {
  WritePrivateProfileString(Section, Keyword, Value, FilePath_, LinkFolders());
}

// Unlike WriteText, this passes the outcome of the write on to the caller.
bool clsIniProfile::WriteTexts(const std::vector<ProfileEntry>& entries) {
  return WritePrivateProfileStrings(entries, FilePath_, LinkFolders());
}

std::string clsIniProfile::GetText(const std::string& Section, const std::string& Keyword,
                                   const std::string& Default) {
  std::string value;
  // With "" as the fallback, a length of 0 covers both a missing and an empty keyword, and both go
  // on to the default.
  if (GetPrivateProfileString(Section, Keyword, "", value, kTextBufferSize, FilePath_) > 0) return value;
  // This check has to come before WriteText, because an oversized file also reads as length 0 and
  // would otherwise be given a default.
  if (ProfileFileTooLarge(FilePath_)) throw SettingsFileDamaged(FilePath_);
  std::string fallback = Default.substr(0, kTextBufferSize);
  // The cut text is returned whether or not this write succeeds.
  WriteText(Section, Keyword, fallback);
  return fallback;
}

bool clsIniProfile::GetBoolean(const std::string& Section, const std::string& Keyword, bool Default) {
  return ParseBoolean(GetText(Section, Keyword, BoolText(Default)));
}

std::int16_t clsIniProfile::GetInteger(const std::string& Section, const std::string& Keyword,
                                       std::int16_t Default) {
  // Val takes the leading number and CInt rounds halves to even: "12abc" gives 12, "2.5" gives 2,
  // "3.5" gives 4, and "32768" raises Overflow.
  return CInt(Val(GetText(Section, Keyword, FormatNumber(Default, "0"))));
}

std::int32_t clsIniProfile::GetLong(const std::string& Section, const std::string& Keyword, std::int32_t Default) {
  return CLng(Val(GetText(Section, Keyword, FormatNumber(Default, "0"))));
}

double clsIniProfile::GetReal(const std::string& Section, const std::string& Keyword, double Default) {
  // A stored text without a leading number gives 0 rather than Default, since GetText found a
  // non-empty value.
  return Val(GetText(Section, Keyword, DoubleText(Default)));
}

LocalDateTime clsIniProfile::GetDate(const std::string& Section, const std::string& Keyword,
                                     const LocalDateTime& Default) {
  std::optional<LocalDateTime> moment =
      ParseDate(GetText(Section, Keyword, FormatDate(Default, "yyyy-MM-dd HH:mm:ss")));
  // A stored text that is no date stays in the file; Default replaces it in the result alone.
  return moment ? *moment : Default;
}

void clsIniProfile::GetValue(const std::string& Section, const std::string& Keyword, IniVariant& DestinationVariable,
                             const IniVariant& DefaultValue) {
  // In the branches below the default is converted before the file is read, so a bad default
  // raises even when the keyword is stored, and nothing is written.
  if (std::holds_alternative<std::int16_t>(DestinationVariable)) {
    DestinationVariable = GetInteger(Section, Keyword, CInt(std::visit(VariantToNumber{}, DefaultValue)));
  } else if (std::holds_alternative<std::int32_t>(DestinationVariable)) {
    DestinationVariable = GetLong(Section, Keyword, CLng(std::visit(VariantToNumber{}, DefaultValue)));
  } else if (std::holds_alternative<float>(DestinationVariable) ||
             std::holds_alternative<double>(DestinationVariable)) {
    // GetReal returns a double, so a destination that held a float holds a double afterwards.
    DestinationVariable = GetReal(Section, Keyword, std::visit(VariantToNumber{}, DefaultValue));
  } else if (std::holds_alternative<std::string>(DestinationVariable)) {
    DestinationVariable = GetText(Section, Keyword, std::visit(VariantToText{}, DefaultValue));
  } else if (std::holds_alternative<bool>(DestinationVariable)) {
    DestinationVariable = ParseBoolean(GetText(Section, Keyword, BoolText(VariantToBoolean(DefaultValue))));
  }
}

std::string clsIniProfile::ResolvePath(const std::string& fname, const std::string& DefaultExtension) const {
  SplitPathResult file = SplitPath(fname);
  std::string folder = Slashed(programFolder_);
  // The closing slash makes SplitPath treat the whole text as a folder. Without it "/dyno/v1.2"
  // would split into name "v1" and extension ".2".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  SplitPathResult program = SplitPath(folder);

  std::string path = file.drive.empty() ? program.drive : file.drive;
  // A name that starts with "/" replaces the program folder; "cfg/site" is appended to it.
  if (file.folder.empty() || file.folder[0] != '/') path += program.folder;
  path += file.folder;
  // Reached with an empty program folder and a bare name: "" and "x" give "/x.INI".
  if (path.empty() || path.back() != '/') path += '/';
  path += file.name;
  if (!file.extension.empty()) path += file.extension;
  else if (!program.extension.empty()) path += program.extension;
  else path += DefaultExtension;
  return path;
}

SplitPathResult SplitPath(const std::string& path) {
  std::string slashed = Slashed(path);
  SplitPathResult parts;
  size_t slash = slashed.rfind('/');
  size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  parts.folder = slashed.substr(0, name_start);
  // The search starts after the last slash, so dots in folders don't count, and it takes the first
  // dot: "a.b.ini" becomes "a" and ".b.ini".
  size_t dot = slashed.find('.', name_start);
  parts.name = slashed.substr(name_start, dot == std::string::npos ? std::string::npos : dot - name_start);
  if (dot != std::string::npos) parts.extension = slashed.substr(dot);
  return parts;
}

bool ParseBoolean(const std::string& text) {
  // The number is tried first, so "0.5" and "-1" are true. "0" and plain words give 0 here and go
  // on to the word list.
  if (Val(text) != 0) return true;
  // The text is not trimmed, so " Y" matches no word and is false.
  std::string upper = UpperCase(text);
  return upper == "YES" || upper == "Y" || upper == "TRUE" || upper == "T";
}

}  // namespace quorlex
