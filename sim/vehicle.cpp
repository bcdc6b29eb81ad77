#include "sim/vehicle.h"

#include <algorithm>

#include "sim/sim_units.h"

namespace quorlex::sim {

double Vehicle::ForceN(double v) const {
  if (!Driving()) return 0.0;
  double force = physics_.driver_gain_n_per_ms * (MphToMs(target_mph_) - v) + physics_.max_force_n * 0.05;
  force = std::clamp(force, 0.0, physics_.max_force_n);
  if (v > 0) force = std::min(force, physics_.max_power_w / v);
  return force;
}

double Vehicle::TyreLossN(double v) const {
  if (!Driving()) return 0.0;
  return physics_.tyre_loss_n + physics_.tyre_loss_n_per_ms * std::max(0.0, v);
}

}  // namespace quorlex::sim
