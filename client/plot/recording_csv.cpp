/*
 * Parses a recording strictly: the header must match exactly, then each row is split at its commas
 * and converted field by field into a sample. The first thing out of place ends the parse. The
 * helpers report trouble through their return value, and ParseRecording adds the file name and
 * line number and throws.
 */
#include "client/plot/recording_csv.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <string_view>

namespace quorlex::client {
namespace {

constexpr std::size_t kColumns = 15;

// Splits without dropping empty fields: "1,,2" gives three, and an empty row gives one. The views
// point into the row, so they last only as long as its text.
std::vector<std::string_view> Fields(std::string_view row) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t comma = row.find(',', start);
    fields.push_back(row.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

// The whole field is one finite number, or the row is not a recording's.
bool Number(std::string_view field, double& value) {
  if (field.empty()) return false;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The end check refuses "12.5x", where from_chars would stop after 12.5 and report success;
  // isfinite refuses "nan" and "inf", which from_chars accepts.
  return error == std::errc() && end == field.data() + field.size() && std::isfinite(value);
}

bool Integer(std::string_view field, std::int32_t& value) {
  if (field.empty()) return false;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end == field.data() + field.size();
}

bool Flag(std::string_view field, bool& value) {
  if (field != "0" && field != "1") return false;
  value = field == "1";
  return true;
}

// The row's text as CsvRecording wrote it, or an empty error text.
std::string Sample(std::string_view row, ReadingSample& s) {
  const std::vector<std::string_view> f = Fields(row);
  if (f.size() != kColumns) {
    return "has " + std::to_string(f.size()) + " fields instead of " + std::to_string(kColumns);
  }
  double v[9];
  for (std::size_t i = 0; i < 9; ++i) {
    if (!Number(f[i], v[i]))
      return "field " + std::to_string(i + 1) + " is not a number: \"" + std::string(f[i]) + "\"";
  }
  s.seconds = v[0];
  // Columns 2 to 9 in file order; the order here decides which column fills which member.
  float* floats[] = {&s.speedMph,     &s.accelMphPerSec, &s.torqueFtLb,   &s.powerHp,
                     &s.leftWeightLb, &s.rightWeightLb,  &s.bearingTempF, &s.frameTempF};
  for (std::size_t i = 0; i < 8; ++i) *floats[i] = static_cast<float>(v[i + 1]);
  bool* flags[] = {&s.liftsUp, &s.motorFault, &s.motorOverTemp, &s.pauOverTemp};
  for (std::size_t i = 0; i < 4; ++i) {
    // Flags sit at indexes 9 to 12, which the message counts from 1 as fields 10 to 13.
    if (!Flag(f[9 + i], *flags[i]))
      return "field " + std::to_string(10 + i) + " is not 0 or 1: \"" + std::string(f[9 + i]) + "\"";
  }
  if (!Integer(f[13], s.curTest)) return "field 14 is not a whole number: \"" + std::string(f[13]) + "\"";
  if (!Integer(f[14], s.completionStatus)) return "field 15 is not a whole number: \"" + std::string(f[14]) + "\"";
  return {};
}

}  // namespace

std::vector<ReadingSample> ParseRecording(std::istream& in, const std::string& name) {
  auto fail = [&name](const std::string& why) { return ClientError(name + " is not a recording: " + why); };
  std::string line;
  if (!std::getline(in, line)) throw fail("it is empty");
  // getline removes only the line feed, so a file with CRLF endings still has a carriage return
  // here.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line != CsvRecording::Header()) throw fail("line 1 is not the header " + std::string(CsvRecording::Header()));
  std::vector<ReadingSample> samples;
  for (int number = 2; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ReadingSample s;
    const std::string why = Sample(line, s);
    if (!why.empty()) throw fail("line " + std::to_string(number) + " " + why);
    // Equal times are accepted; only a step backwards is refused.
    if (!samples.empty() && s.seconds < samples.back().seconds) {
      throw fail("line " + std::to_string(number) + " goes back in time");
    }
    samples.push_back(s);
  }
  // Guarantees at least one sample, which the speed chart relies on when it takes the first and
  // last time.
  if (samples.empty()) throw fail("it has no rows after the header");
  return samples;
}

std::vector<ReadingSample> ReadRecording(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw ClientError("cannot read " + path);
  return ParseRecording(in, path);
}

}  // namespace quorlex::client
