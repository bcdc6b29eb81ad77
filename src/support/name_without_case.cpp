#include "support/name_without_case.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace quorlex {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameWithoutCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string ExistingPathWithoutCase(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return path;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return path;
  std::optional<std::string> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (SameWithoutCase(entry, name) && (!found || entry < *found)) found = entry;
  }
  if (!found) return path;
  return slash == std::string::npos ? *found : folder + *found;
}

}  // namespace quorlex
