// Numbers and texts from any input: the general texts read back to the value within
// their digits, conversions either give a value in range or raise a run-time error,
// formats never fail, and a parsed date prints back to the same moment.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace {

bool Near(double read, double value, double relative) {
  return std::fabs(read - value) <= relative * std::fabs(value);
}

void CheckValue(double value) {
  if (!std::isfinite(value)) return;
  try {
    if (!Near(quorlex::Val(quorlex::DoubleText(value)), value, 5.3e-15)) __builtin_trap();
  } catch (const quorlex::RuntimeError& e) {
    // Fifteen digits of the largest doubles round up beyond the double range.
    if (e.Number() != 6 || std::fabs(value) < 1.797693134862315e308) __builtin_trap();
  }
  float single = static_cast<float>(value);
  if (std::isfinite(single) && !Near(quorlex::Val(quorlex::SingleText(single)), single, 5.0001e-7)) __builtin_trap();
  try {
    std::int16_t n = quorlex::CInt(value);
    if (std::fabs(n - value) > 0.5) __builtin_trap();
  } catch (const quorlex::RuntimeError& e) {
    if (e.Number() != 6 || std::fabs(value) < 32767) __builtin_trap();
  }
  try {
    std::int32_t n = quorlex::CLng(value);
    if (std::fabs(n - value) > 0.5) __builtin_trap();
  } catch (const quorlex::RuntimeError& e) {
    if (e.Number() != 6 || std::fabs(value) < 2147483647.0) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double value = 0;
  if (size >= sizeof value) {
    std::memcpy(&value, data, sizeof value);
    data += sizeof value;
    size -= sizeof value;
  }
  std::string text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64));

  CheckValue(value);
  std::string formatted = quorlex::FormatNumber(value, text);
  if (std::isfinite(value) && formatted.size() > 400 + 2 * text.size()) __builtin_trap();
  try {
    CheckValue(quorlex::Val(text));
  } catch (const quorlex::RuntimeError& e) {
    if (e.Number() != 6) __builtin_trap();
  }
  if (auto moment = quorlex::ParseDate(text)) {
    if (quorlex::ParseDate(quorlex::FormatDate(*moment, "yyyy-MM-dd HH:mm:ss")) != moment) __builtin_trap();
  }
  return 0;
}
