#include "client/plot/coast_trace.h"

#include <cmath>
#include <optional>

namespace quorlex::client {

namespace {

// The coastdown runs one pass per window, the high one first: the drive motor brings
// the rolls above the window, they coast through it under load and are braked to rest.
// The high pass falls through the low window's speeds too, while it is braked, so each
// window's coast is looked for in its own pass only. A pass ends when the rolls come to
// rest after having moved faster than any window's bottom may be.
constexpr float kRestMph = 0.5f;
constexpr float kMovingMph = 5.0f;

std::size_t PassOf(const CoastWindow& window) { return window.name == "low" ? 1 : 0; }

}  // namespace

std::vector<QPointF> RecordedCoast(const std::vector<ReadingSample>& samples, const CoastWindow& window) {
  const std::size_t wanted = PassOf(window);
  std::size_t pass = 0;
  bool moving = false;
  // The last row of the pass at or above the top before the speed reaches the bottom.
  std::optional<std::size_t> above;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const ReadingSample& s = samples[i];
    if (s.curTest != kCoastdownTest) {
      above.reset();
      pass = 0;
      moving = false;
      continue;
    }
    if (s.speedMph > kMovingMph) moving = true;
    if (moving && s.speedMph < kRestMph) {
      moving = false;
      ++pass;
      above.reset();
    }
    if (pass != wanted) continue;
    if (s.speedMph >= window.topMph) {
      above = i;
      continue;
    }
    if (!above || s.speedMph > window.bottomMph) continue;
    // The top is passed between rows *above and *above + 1: time runs from that moment.
    const ReadingSample& a = samples[*above];
    const ReadingSample& b = samples[*above + 1];
    double zero = b.seconds;
    if (a.speedMph > b.speedMph) {
      zero = a.seconds + (b.seconds - a.seconds) * (a.speedMph - window.topMph) / (a.speedMph - b.speedMph);
    }
    std::vector<QPointF> coast;
    for (std::size_t j = *above; j <= i; ++j) coast.emplace_back(samples[j].seconds - zero, samples[j].speedMph);
    return coast;
  }
  return {};
}

std::vector<QPointF> CalculatedCoast(const CoastWindow& window, int steps) {
  std::vector<QPointF> coast;
  const double top2 = window.topMph * window.topMph;
  const double fall = top2 - window.bottomMph * window.bottomMph;
  for (int k = 0; k <= steps; ++k) {
    const double t = window.calculatedSeconds * k / steps;
    const double v2 = window.calculatedSeconds > 0 ? top2 - fall * t / window.calculatedSeconds : top2 - fall;
    coast.emplace_back(t, std::sqrt(std::max(0.0, v2)));
  }
  return coast;
}

}  // namespace quorlex::client
