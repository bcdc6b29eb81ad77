#include "client/plot/coast_trace.h"

#include <cmath>
#include <optional>

namespace quorlex::client {

namespace {

// When the speed passed through speed between rows a and b.
double Crossing(const ReadingSample& a, const ReadingSample& b, double speed) {
  if (!(a.speedMph > b.speedMph)) return b.seconds;
  return a.seconds + (b.seconds - a.seconds) * (a.speedMph - speed) / (a.speedMph - b.speedMph);
}

}  // namespace

std::vector<QPointF> RecordedCoast(const std::vector<ReadingSample>& samples, const CoastWindow& window) {
  std::vector<QPointF> best;
  double bestMiss = 0;
  // The last coastdown row at or above the top before the speed reaches the bottom.
  std::optional<std::size_t> above;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const ReadingSample& s = samples[i];
    if (s.curTest != kCoastdownTest) {
      above.reset();
      continue;
    }
    if (s.speedMph >= window.topMph) {
      above = i;
      continue;
    }
    if (!above || s.speedMph > window.bottomMph) continue;
    // Time runs from the moment the top was passed, between rows *above and *above + 1.
    const double zero = Crossing(samples[*above], samples[*above + 1], window.topMph);
    const double miss = std::abs(Crossing(samples[i - 1], s, window.bottomMph) - zero - window.actualSeconds);
    if (best.empty() || miss < bestMiss) {
      best.clear();
      for (std::size_t j = *above; j <= i; ++j) best.emplace_back(samples[j].seconds - zero, samples[j].speedMph);
      bestMiss = miss;
    }
    above.reset();
  }
  return best;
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
