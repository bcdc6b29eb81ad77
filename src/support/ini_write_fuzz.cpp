// Writes of any sections, keys and values into a settings file of any bytes, through
// the file calls the server uses: each write that can keep the file's structure goes in
// and reads back as written, every other setting read before keeps its value, and the
// file changes only where the written line is (one line's text replaced, or the line,
// and its section header when new, added); a write that cannot keep the structure is
// refused and leaves the file byte for byte.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/ini_document.h"
#include "support/ini_file.h"

namespace {

// Fields drawn from the input, each up to a 0 byte; the last field is the rest.
class Fields {
 public:
  Fields(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  std::string Next(std::size_t limit) {
    std::string field;
    while (pos_ < size_ && data_[pos_] != 0 && field.size() < limit) field.push_back(static_cast<char>(data_[pos_++]));
    if (pos_ < size_ && data_[pos_] == 0) ++pos_;
    return field;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A folder of the process's own, in memory where the machine has such a file system
// (every write syncs the file and its folder), removed when the process ends.
struct OwnFolder {
  OwnFolder() {
    path = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/quorlex-ini-write-fuzz-XXXXXX");
    if (::mkdtemp(path.data()) == nullptr) std::abort();
  }
  ~OwnFolder() { std::filesystem::remove_all(path); }
  std::string path;
};

const std::string& FilePath() {
  static const OwnFolder folder;
  static const std::string path = folder.path + "/Quorlex.INI";
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The name under which the profile rules find a setting.
using Name = std::pair<std::string, std::string>;
Name NameOf(const std::string& section, const std::string& key) { return {Lower(Trimmed(section)), Lower(Trimmed(key))}; }

std::string ReadBack(const std::string& written) {
  std::string value = Trimmed(written);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

constexpr char kMissing[] = "\x01missing";

std::string Read(const std::string& section, const std::string& key) {
  std::string out;
  quorlex::GetPrivateProfileString(section, key, kMissing, out, 1 << 16, FilePath());
  return out;
}

std::size_t Count(const std::string& text, char c) {
  std::size_t n = 0;
  for (char x : text) n += x == c;
  return n;
}

// The bytes that changed lie inside one old line, and at most the line and its header
// (with the line end a last line lacked) were added.
bool ChangedOnlyAtTheEntry(const std::string& before, const std::string& after, const std::string& entry) {
  std::size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  const std::string removed = before.substr(prefix, before.size() - prefix - suffix);
  const std::string added = after.substr(prefix, after.size() - prefix - suffix);
  if (Count(removed, '\n') != 0 || Count(added, '\n') > 3) return false;
  return after.find(entry) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fields fields(data, size);
  std::vector<std::string> writes[3];
  const int count = 1 + static_cast<int>(fields.Next(1).size());
  for (int i = 0; i < count && i < 4; ++i) {
    for (auto& w : writes) w.push_back(fields.Next(24));
  }
  const std::string probeSection = fields.Next(24);
  const std::string probeKey = fields.Next(24);
  const std::string text = fields.Next(4096);
  WriteFile(FilePath(), text);

  // What the file held, for every name the input touches.
  std::map<Name, std::string> expected;
  auto remember = [&](const std::string& section, const std::string& key) {
    expected.emplace(NameOf(section, key), Read(section, key));
  };
  remember(probeSection, probeKey);
  for (std::size_t i = 0; i < writes[0].size(); ++i) remember(writes[0][i], writes[1][i]);
  std::map<Name, Name> spelled;  // a spelling of each name, to read it by
  spelled[NameOf(probeSection, probeKey)] = {probeSection, probeKey};
  for (std::size_t i = 0; i < writes[0].size(); ++i) spelled[NameOf(writes[0][i], writes[1][i])] = {writes[0][i], writes[1][i]};

  for (std::size_t i = 0; i < writes[0].size(); ++i) {
    const std::string& section = writes[0][i];
    const std::string& key = writes[1][i];
    const std::string& value = writes[2][i];
    const std::string before = ReadFile(FilePath());
    const bool written = quorlex::WritePrivateProfileString(section, key, value, FilePath());
    const std::string after = ReadFile(FilePath());
    if (written != quorlex::IsWritableEntry(section, key, value)) __builtin_trap();
    if (!written) {
      if (after != before) __builtin_trap();
      continue;
    }
    if (after != before && !ChangedOnlyAtTheEntry(before, after, key + "=" + value)) __builtin_trap();
    expected[NameOf(section, key)] = ReadBack(value);
    for (const auto& [name, value_now] : expected) {
      const Name& spelling = spelled[name];
      if (Read(spelling.first, spelling.second) != value_now) __builtin_trap();
    }
    if (quorlex::IniDocument(after).Text() != after) __builtin_trap();
  }
  return 0;
}
