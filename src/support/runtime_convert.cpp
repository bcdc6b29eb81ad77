#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

// Nearest integer, halves to the even neighbour, independent of the FPU rounding mode.
double RoundHalfEven(double value) {
  double lower = std::floor(value);
  double fraction = value - lower;
  if (fraction > 0.5) return lower + 1;
  if (fraction < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

double RoundedInRange(double value, double low, double high) {
  if (!std::isfinite(value)) throw RuntimeError::Overflow();
  double rounded = RoundHalfEven(value);
  if (rounded < low || rounded > high) throw RuntimeError::Overflow();
  return rounded;
}

bool IsIgnoredByVal(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

std::int16_t CInt(double value) { return static_cast<std::int16_t>(RoundedInRange(value, -32768.0, 32767.0)); }

std::int32_t CLng(double value) {
  return static_cast<std::int32_t>(RoundedInRange(value, -2147483648.0, 2147483647.0));
}

std::uint8_t CByte(double value) { return static_cast<std::uint8_t>(RoundedInRange(value, 0.0, 255.0)); }

float CSng(double value) {
  // Halfway between the largest float and 2^128 is where rounding reaches infinity.
  constexpr double kFirstOverflow = 0x1.ffffffp127;
  if (!std::isfinite(value) || std::fabs(value) >= kFirstOverflow) throw RuntimeError::Overflow();
  return static_cast<float>(value);
}

double Val(const std::string& text) {
  std::string compact;
  for (char c : text) {
    if (!IsIgnoredByVal(c)) compact += c;
  }
  // Gather the number in C form and let strtod round it exactly.
  std::string number;
  size_t i = 0;
  auto is_digit = [&](size_t at) { return at < compact.size() && compact[at] >= '0' && compact[at] <= '9'; };
  if (i < compact.size() && (compact[i] == '+' || compact[i] == '-')) number += compact[i++];
  bool any_digit = false;
  while (is_digit(i)) {
    number += compact[i++];
    any_digit = true;
  }
  if (i < compact.size() && compact[i] == '.') {
    number += compact[i++];
    while (is_digit(i)) {
      number += compact[i++];
      any_digit = true;
    }
  }
  if (!any_digit) return 0;
  if (i < compact.size() && std::string("EeDd").find(compact[i]) != std::string::npos) {
    size_t at = i + 1;
    std::string exponent = "e";
    if (at < compact.size() && (compact[at] == '+' || compact[at] == '-')) exponent += compact[at++];
    if (is_digit(at)) {
      while (is_digit(at)) exponent += compact[at++];
      number += exponent;
    }
  }
  errno = 0;
  double value = std::strtod(number.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(value)) throw RuntimeError::Overflow();
  return value;
}

}  // namespace quorlex
