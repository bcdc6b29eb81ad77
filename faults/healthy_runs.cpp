#include "faults/healthy_runs.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace quorlex::faults {

namespace {

std::string Slug(const std::string& name) {
  std::string s;
  for (char ch : name) {
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      s += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    } else if (!s.empty() && s.back() != '-') {
      s += '-';
    }
  }
  while (!s.empty() && s.back() == '-') s.pop_back();
  return s;
}

struct Part {
  const char* file;
  std::string text;
};

std::vector<Part> Parts(const Recording& r) {
  std::ostringstream frames, results;
  for (const auto& f : r.frames) frames << f << "\n";
  results.precision(9);
  for (const auto& [name, value] : r.results) results << name << " = " << value << "\n";
  return {{"frames.txt", frames.str()}, {"trace.log", r.trace}, {"results.txt", results.str()}, {"settings.ini", r.settings}};
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The log's time stamp ("HHMMSS.ff-") left off, to tell a moved stamp from a changed line.
std::string WithoutStamps(const std::string& text) {
  static const std::regex kStamp(R"((^|\n)\d{6}\.\d\d-)");
  return std::regex_replace(text, kStamp, "$1");
}

std::string FirstDifference(const std::string& was, const std::string& now) {
  const auto a = Lines(was), b = Lines(now);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
    if (x != y) return "line " + std::to_string(i + 1) + ": was \"" + x + "\", now \"" + y + "\"";
  }
  return "";
}

}  // namespace

void WriteHealthyRuns(const std::string& dir, const std::vector<Procedure>& procedures,
                      const std::vector<Recording>& runs) {
  for (std::size_t i = 0; i < procedures.size(); ++i) {
    const std::string sub = dir + "/" + Slug(procedures[i].name);
    std::filesystem::create_directories(sub);
    for (const Part& part : Parts(runs[i])) std::ofstream(sub + "/" + part.file, std::ios::binary) << part.text;
  }
}

bool CompareHealthyRuns(const std::string& dir, const std::vector<Procedure>& procedures,
                        const std::vector<Recording>& runs, std::string& report) {
  bool same = true;
  std::ostringstream out;
  for (std::size_t i = 0; i < procedures.size(); ++i) {
    const std::string sub = dir + "/" + Slug(procedures[i].name);
    out << procedures[i].name << ": ";
    if (!std::filesystem::exists(sub)) {
      out << "not recorded\n";
      same = false;
      continue;
    }
    std::string differs;
    for (const Part& part : Parts(runs[i])) {
      const std::string was = Read(sub + "/" + part.file);
      if (was == part.text) continue;
      if (std::string(part.file) == "trace.log" && WithoutStamps(was) == WithoutStamps(part.text)) {
        differs += std::string(" ") + part.file + " (time stamps only: " + FirstDifference(was, part.text) + ");";
      } else {
        differs += std::string(" ") + part.file + " (" + FirstDifference(was, part.text) + ");";
      }
    }
    if (differs.empty()) {
      out << "same\n";
    } else {
      out << "differs:" << differs << "\n";
      same = false;
    }
  }
  report = out.str();
  return same;
}

}  // namespace quorlex::faults
