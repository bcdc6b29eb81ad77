#pragma once

namespace quorlex::sim {

// A vehicle on the rolls with a driver who holds a speed: tractive force from a
// proportional driver, limited by the engine's power and the tyres' grip. Its driven
// tyres, flexing on the small rolls, lose force there (the loss that the dynamometer's
// GTRL figures stand for), so the rolls see the traction less that loss. The driver
// can also stand on the brake, which holds the rolls against what drives them.
class Vehicle {
 public:
  struct Physics {
    double max_power_w = 60000.0;
    double max_force_n = 6000.0;
    double driver_gain_n_per_ms = 3000.0;
    double brake_force_n = 9000.0;
    // Tyre and roll interface loss of a passenger car's driven axle on 8.5 in rolls:
    // about twice its rolling resistance on the road, growing a little with speed.
    double tyre_loss_n = 140.0;
    double tyre_loss_n_per_ms = 2.5;
  };
  explicit Vehicle(Physics physics) : physics_(physics) {}

  // Drive at mph; 0 (or less) lets go of the throttle (the console's `drive off`).
  void Drive(double mph) { target_mph_ = mph; }
  double TargetMph() const { return target_mph_; }
  bool Driving() const { return target_mph_ > 0; }
  // Tractive force at the tyres.
  double ForceN(double metres_per_second) const;
  void HoldBrakes(bool held) { brakes_held_ = held; }
  bool BrakesHeld() const { return brakes_held_; }
  // Retarding force of the brakes at the roll surface.
  double BrakeForceN() const { return brakes_held_ ? physics_.brake_force_n : 0.0; }
  // What the driven tyres lose at the roll surface (nothing while the vehicle does not
  // drive).
  double TyreLossN(double metres_per_second) const;

 private:
  Physics physics_;
  double target_mph_ = 0;
  bool brakes_held_ = false;
};

}  // namespace quorlex::sim
