#include "sim/loss_curve.h"

#include <algorithm>
#include <cmath>

#include "sim/sim_units.h"

namespace quorlex::sim {

namespace {
constexpr double kRawPerHp = 74.57;
}

LossCurve LossCurve::FromRaw(double a_raw, double b_raw, double c_raw) {
  return {a_raw / kRawPerHp, b_raw / kRawPerHp, c_raw / kRawPerHp};
}

double LossCurve::PowerHp(double mph) const {
  const double x = mph / 50.0;
  return a_hp * x + b_hp * x * x + c_hp * x * x * x + root_hp * x * std::sqrt(std::max(x, 0.0));
}

double LossCurve::ForceLbf(double mph) const {
  const double x = std::max(mph / 50.0, 0.0);
  return kLbfMphPerHp * (a_hp / 50.0 + b_hp * mph / 2500.0 + c_hp * mph * mph / 125000.0 + root_hp * std::sqrt(x) / 50.0);
}

double LossCurve::ForceN(double metres_per_second) const {
  return LbfToN(ForceLbf(MsToMph(metres_per_second)));
}

}  // namespace quorlex::sim
