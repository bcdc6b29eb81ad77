#include "link/reply_parser.h"

#include <algorithm>
#include <string>

#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kETB = 0x17;
constexpr std::uint8_t kEnd = '$';
constexpr int kRxBufferSize = 256;
constexpr int kStatusBits = 16;

// The reply as far as it was received. Every scan stops at the '$' that closes a
// frame; past the received bytes the reader sees that '$' too, so a reply cut short
// ends a scan instead of running into stale or missing bytes.
class ReplyReader {
 public:
  ReplyReader(const std::uint8_t* bytes, int count)
      : bytes_(bytes), count_(bytes ? std::clamp(count, 0, kRxBufferSize) : 0) {}
  std::uint8_t At(int p) const { return p >= 0 && p < count_ ? bytes_[p] : kEnd; }

 private:
  const std::uint8_t* bytes_;
  int count_;
};

constexpr const char* kStatusError = "Error Parsing Dyne Status Data";
constexpr const char* kNumberError = "Error Parsing Variable Number";
constexpr const char* kValueError = "Parse error, no CR or SPACE followed variable value";
constexpr const char* kUnitsError = "Parse error, no CR followed Variable units data";

}  // namespace

std::int32_t ParseDyneStatusData(ParserState& parser, const std::uint8_t* RxBuffer, int RxCount) {
  parser.LastParseError.clear();
  parser.ConversionFailure.reset();
  const ReplyReader reply(RxBuffer, RxCount);
  for (int p = 1; p <= kStatusBits; ++p) {
    const std::uint8_t b = reply.At(p);
    if (b != '1' && b != '0') {
      parser.LastParseError = kStatusError;
      return 8;
    }
  }
  for (int k = 0; k < kStatusBits; ++k) parser.ParsedStatusBits[k] = reply.At(k + 1) != '0';
  return 0;
}

std::int32_t ParseDyneVariableData(ParserState& parser, VariableState& variables, float TorqueHPConstant,
                                   const std::uint8_t* RxBuffer, int RxCount) {
  parser.LastParseError.clear();
  parser.ConversionFailure.reset();
  const ReplyReader reply(RxBuffer, RxCount);
  auto fail = [&parser](const char* text) {
    parser.LastParseError = text;
    return 8;
  };
  int p = 1;
  for (auto& slot : variables.VariableSlots) {
    if (reply.At(p) == kETB) break;

    std::string number;
    while (reply.At(p) != '=' && reply.At(p) != '-' && number.size() < 3) number += char(reply.At(p++));
    const std::uint8_t separator = reply.At(p);
    if (separator != '=' && !(separator == '-' && number.size() < 3)) return fail(kNumberError);
    // A number that does not fit a variable number is no catalogue number either.
    const double numberValue = Val(number);
    if (!(numberValue > -0.5 && numberValue < 255.5)) return fail(kNumberError);
    slot.VarNum = CByte(numberValue);

    if (separator == '=') {
      ++p;
      while (reply.At(p) == ' ') ++p;
    }

    std::string value;
    auto valueEnds = [](std::uint8_t b) { return b == ' ' || b == kCR || b == kETB || b == kEnd; };
    while (!valueEnds(reply.At(p))) value += char(reply.At(p++));
    if (reply.At(p) == kETB || reply.At(p) == kEnd) return fail(kValueError);
    float number32 = 0.0f;
    try {
      number32 = CSng(Val(value));
    } catch (const RuntimeError& error) {
      // A value beyond the Single range is as unusable as a malformed one.
      parser.LastParseError = error.Description();
      return 8;
    }
    slot.RawValue = number32;
    slot.Value = number32;

    if (reply.At(p) == kCR) {
      slot.RawUnits.clear();
      slot.Units.clear();
    } else {
      ++p;
      std::string units;
      auto unitsEnd = [](std::uint8_t b) { return b == kCR || b == kETB || b == kEnd; };
      while (!unitsEnd(reply.At(p))) units += char(reply.At(p++));
      if (reply.At(p) != kCR) return fail(kUnitsError);
      slot.RawUnits = units;
      slot.Units = units;
    }
    slot.Valid = true;
    ++p;
  }
  parser.ConversionFailure = ScaleConvertData(variables, TorqueHPConstant, true);
  return 0;
}

}  // namespace quorlex
