#include "core/cls_average.h"

#include <cmath>

#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

constexpr std::int16_t kDefaultDepth = 5;

}  // namespace

void clsAverage::Reset() { Empty(kDefaultDepth); }

void clsAverage::Reset(double Depth) { Reset(DoubleText(Depth)); }

void clsAverage::Reset(const std::string& Depth) {
  const std::int16_t given = CInt(Val(Depth));
  Empty(given < 1 ? kDefaultDepth : given);
}

void clsAverage::Empty(std::int16_t Depth) {
  depth = Depth;
  samples.assign(static_cast<std::size_t>(depth), 0.0);
  sum = 0.0;
  count = 0;
  next = 1;
  average = 0.0;
  averageValid = true;
}

void clsAverage::Value(double x) {
  double& slot = samples[static_cast<std::size_t>(next - 1)];
  const double newSum = sum - slot + x;
  if (!std::isfinite(x) || !std::isfinite(newSum)) throw RuntimeError::Overflow();
  sum = newSum;
  slot = x;
  // Stepping before the comparison would leave 16 bits at a depth of 32767.
  next = next >= depth ? 1 : static_cast<std::int16_t>(next + 1);
  if (count < depth) ++count;
  averageValid = false;
}

double clsAverage::Value() {
  // A reset leaves the cache valid at 0, so an invalid cache always has samples.
  if (!averageValid) {
    average = sum / count;
    averageValid = true;
  }
  return average;
}

}  // namespace quorlex
