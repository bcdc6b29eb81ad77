#pragma once

namespace quorlex::sim {

// A loss curve in the controller's form: loss power at v mph is
// A·(v/50) + B·(v/50)² + C·(v/50)³ horsepower, so the loss force falls to the constant
// 375·A/50 lbf at standstill. A real machine's losses are not exactly of that form:
// `root_hp` adds hydrodynamic bearing drag, a force growing with the square root of the
// speed (power R·(v/50)^1.5), which the controller's stored curve cannot hold.
struct LossCurve {
  double a_hp = 0;
  double b_hp = 0;
  double c_hp = 0;
  double root_hp = 0;

  // From the controller's stored coefficients in hundredths of a kW.
  static LossCurve FromRaw(double a_raw, double b_raw, double c_raw);

  double PowerHp(double mph) const;
  double ForceLbf(double mph) const;
  double ForceN(double metres_per_second) const;
};

}  // namespace quorlex::sim
