#include "platform/serial_settings.h"

#include <cctype>
#include <vector>

#include "platform/serial_errors.h"

namespace quorlex {

namespace {

std::string TrimBlanks(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    fields.push_back(TrimBlanks(text.substr(start, comma - start)));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

int ParsePositive(const std::string& field, int max) {
  if (field.empty() || field.size() > 9) throw InvalidPropertyValue();
  int value = 0;
  for (char c : field) {
    if (!std::isdigit(static_cast<unsigned char>(c))) throw InvalidPropertyValue();
    value = value * 10 + (c - '0');
  }
  if (value <= 0 || value > max) throw InvalidPropertyValue();
  return value;
}

Parity ParseParity(const std::string& field) {
  if (field.size() != 1) throw InvalidPropertyValue();
  switch (std::toupper(static_cast<unsigned char>(field[0]))) {
    case 'N': return Parity::None;
    case 'E': return Parity::Even;
    case 'O': return Parity::Odd;
    case 'M': return Parity::Mark;
    case 'S': return Parity::Space;
    default: throw InvalidPropertyValue();
  }
}

StopBits ParseStopBits(const std::string& field) {
  if (field == "1") return StopBits::One;
  if (field == "1.5") return StopBits::OnePointFive;
  if (field == "2") return StopBits::Two;
  throw InvalidPropertyValue();
}

}  // namespace

SerialSettings ParseSerialSettings(const std::string& text) {
  std::vector<std::string> fields = SplitFields(text);
  if (fields.size() != 4) throw InvalidPropertyValue();
  SerialSettings settings;
  settings.baud = ParsePositive(fields[0], 4'000'000);
  settings.parity = ParseParity(fields[1]);
  settings.dataBits = ParsePositive(fields[2], 8);
  if (settings.dataBits < 4) throw InvalidPropertyValue();
  settings.stopBits = ParseStopBits(fields[3]);
  return settings;
}

std::int64_t LineTimeMicros(const SerialSettings& settings, std::size_t bytes) {
  // In half bits, for the 1.5 stop bits.
  const std::int64_t stopHalfBits = settings.stopBits == StopBits::One ? 2 : settings.stopBits == StopBits::Two ? 4 : 3;
  const std::int64_t halfBitsPerByte = 2 * (1 + settings.dataBits + (settings.parity == Parity::None ? 0 : 1)) +
                                       stopHalfBits;
  const std::int64_t halfBitsPerSecond = 2LL * settings.baud;
  return (static_cast<std::int64_t>(bytes) * halfBitsPerByte * 1'000'000 + halfBitsPerSecond - 1) / halfBitsPerSecond;
}

std::int64_t TransmitDrainLimitMicros(const SerialSettings& settings, std::size_t bytes) {
  constexpr std::int64_t kMarginMicros = 5'000;
  return LineTimeMicros(settings, bytes) + kMarginMicros;
}

}  // namespace quorlex
