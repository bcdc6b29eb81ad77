// Any bytes as a settings file: reading never fails, the text comes back byte for byte,
// and a write of an entry that keeps the layout reads back as written, leaves every
// other key's value as it was and stays stable when parsed again.
#include <cctype>
#include <cstdint>
#include <string>

#include "support/ini_document.h"

namespace {

// Names and values drawn from the first bytes of the input, up to a 0 byte each.
std::string Field(const std::uint8_t*& data, std::size_t& size) {
  std::string field;
  while (size > 0 && *data != 0 && field.size() < 16) {
    field.push_back(static_cast<char>(*data));
    ++data;
    --size;
  }
  if (size > 0) {
    ++data;
    --size;
  }
  return field;
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string ReadBack(const std::string& written) {
  std::string value = Trimmed(written);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string section = Field(data, size);
  std::string key = Field(data, size);
  std::string value = Field(data, size);
  std::string other_section = Field(data, size);
  std::string other_key = Field(data, size);
  std::string text(reinterpret_cast<const char*>(data), size);

  quorlex::IniDocument document(text);
  if (document.Text() != text) __builtin_trap();
  auto other_before = document.Find(other_section, other_key);
  if (!quorlex::IsWritableEntry(section, key, value)) return 0;

  document.Set(section, key, value);
  auto found = document.Find(section, key);
  if (!found || *found != ReadBack(value)) __builtin_trap();
  bool same_entry = SameName(Trimmed(section), Trimmed(other_section)) && SameName(Trimmed(key), Trimmed(other_key));
  if (!same_entry && document.Find(other_section, other_key) != other_before) __builtin_trap();

  quorlex::IniDocument reparsed(document.Text());
  if (reparsed.Text() != document.Text() || reparsed.Find(section, key) != found) __builtin_trap();
  return 0;
}
