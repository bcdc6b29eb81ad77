/*
 * Turns a coast between two speeds into horsepower, and times one from speed readings by
 * straight-line interpolation.
 */
#include "client/coast_figures.h"

namespace quorlex::client {

double CoastHp(double topMph, double bottomMph, double seconds, double weightLb) {
  if (seconds == 0) return 0;
  const double mphToFtPerSec = 5280.0 / 3600.0;
  // Kinetic energy lost, with weight over g as the mass in slugs: 2000 lb from 30 to 20 mph gives
  // about 33429 ft-lb, or 6.08 hp over 10 s.
  const double energyFtLb = (topMph * topMph - bottomMph * bottomMph) * (weightLb / 32.17405) * 0.5 *
                            mphToFtPerSec * mphToFtPerSec;
  return energyFtLb / (seconds * 550.0);
}

double TorqueHpConstant(double rollDiameterIn) {
  // 63025 in·lb·rpm per hp, with the rolls' rpm at 1 mph.
  return rollDiameterIn * 989978.64876768 / 63360.0;
}

void CrossingTimer::Add(double seconds, double mph) {
  auto crossing = [&](double target) -> std::optional<double> {
    // The earlier speed must be strictly above target, so an update exactly on it ends a crossing
    // but cannot start one.
    if (!lastMph_ || !(*lastMph_ > target) || mph > target) return std::nullopt;
    const double part = (*lastMph_ - target) / (*lastMph_ - mph);
    return *lastSeconds_ + part * (seconds - *lastSeconds_);
  };
  if (!highAt_) highAt_ = crossing(high_);
  // Runs in the same update that finds the high crossing, so one step from 31 to 25 mph crosses a
  // 30 to 26 window whole.
  if (highAt_ && !lowAt_) lowAt_ = crossing(low_);
  lastSeconds_ = seconds;
  lastMph_ = mph;
}

std::optional<double> CrossingTimer::Seconds() const {
  if (!highAt_ || !lowAt_) return std::nullopt;
  return *lowAt_ - *highAt_;
}

}  // namespace quorlex::client
