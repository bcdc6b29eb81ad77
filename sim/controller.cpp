#include "sim/controller.h"

#include <algorithm>
#include <cmath>

#include "sim/sim_units.h"

namespace quorlex::sim {

namespace {
constexpr int kAmplification = 36;
constexpr int kTorqueMinus = 220;
constexpr int kTorquePlus = 221;
constexpr int kMotorFaultBit = 8;
}  // namespace

Controller::Controller(SimConfig config)
    : config_(config),
      vars_(FactoryVariables()),
      rolls_(config.roll_mass_kg),
      motor_(config.motor),
      vehicle_(config.vehicle),
      lifts_(config.lift_travel_seconds),
      load_cell_(config.load_cell),
      operator_(config.equipment),
      temperatures_(config.ambient_f),
      dice_(config.seed) {
  vars_[1] = config.roll_diameter_01mm;
}

void Controller::AdvanceTo(std::int64_t micros) {
  const std::int64_t step = std::max<std::int64_t>(config_.step_micros, 1);
  while (now_micros_ + step <= micros) {
    Step(static_cast<double>(step) * 1e-6);
    now_micros_ += step;
  }
}

double Controller::TrueSpeedMph() const { return MsToMph(rolls_.SpeedMs()); }

double Controller::MeasuredSpeedMph() const {
  // The controller derives roll speed from the roll's turning and its *stored* diameter.
  const double true_diameter = config_.roll_diameter_01mm;
  return true_diameter > 0 ? TrueSpeedMph() * vars_[1] / true_diameter : 0.0;
}

double Controller::DistanceMiles() const {
  const double true_diameter = config_.roll_diameter_01mm;
  const double scale = true_diameter > 0 ? vars_[1] / true_diameter : 0.0;
  return rolls_.DistanceM() * scale / kMetresPerMile;
}

double Controller::AbsorberForceLbf() const {
  return NToLbf(load_cell_.Reading(CellForceN(), vars_[kAmplification]));
}

double Controller::ForceReadingLbf() const { return AbsorberForceLbf() + reading_extra_lbf_; }

void Controller::SetRollSpeedMph(double mph) { rolls_.SetSpeedMs(MphToMs(mph)); }

LossCurve Controller::StoredLosses() const { return LossCurve::FromRaw(vars_[51], vars_[52], vars_[53]); }

void Controller::Step(double dt) {
  operator_.Step(dt);
  lifts_.Step(dt);

  const double v = rolls_.SpeedMs();
  const double mph_before = MeasuredSpeedMph();
  const double amp = vars_[kAmplification];
  const double cell_load_n = operator_.LoadCellForceN();

  // The regulators close their loop on the measured force, so the absorber's true
  // force is whatever makes the load cell read the demanded value.
  const bool belt = belt_compensation_ && !motor_.On();
  Regulators::Demand demand;
  bool absorber_working = false;
  if (!igbt_test_ && (regulators_.On() || belt)) {
    demand = regulators_.Compute({mph_before, dt, &vars_, StoredLosses(), vars_[6], belt});
    absorber_working = true;
  }
  double pau_lbf = std::clamp(demand.pau_lbf, -vars_[kTorqueMinus], vars_[kTorquePlus]);
  if (pau_lbf < 0 && mph_before < 0.1 && !demand.may_drive_from_rest) pau_lbf = 0;
  double pau_n = absorber_working ? load_cell_.ForceForReading(LbfToN(pau_lbf), amp) - cell_load_n : 0.0;

  const bool motor_able = lifts_.Down() && !(faults_.fault_bits & (1u << kMotorFaultBit)) &&
                          !faults_.motor_will_not_start;
  const double external_n = motor_.ForceN(v, motor_able) + vehicle_.ForceN(v);
  RollDynamics::Forces forces;
  forces.drive_n = external_n + std::max(0.0, -pau_n);
  forces.retard_n = config_.true_losses.ForceN(v) + vehicle_.TyreLossN(v) +
                    (lifts_.Down() ? 0.0 : config_.lift_brake_n) + vehicle_.BrakeForceN() + std::max(0.0, pau_n);

  // Inertia simulation: ideal while the absorber's limits allow it, clipped beyond.
  if (demand.extra_mass_kg != 0 && v > 0) {
    const double mass = rolls_.MassKg() + demand.extra_mass_kg;
    const double accel = (forces.drive_n - forces.retard_n) / std::max(mass, 0.2 * rolls_.MassKg());
    const double wanted_n = demand.extra_mass_kg * accel;
    const double total_lbf = pau_lbf + NToLbf(wanted_n);
    const double clipped_lbf = std::clamp(total_lbf, -vars_[kTorqueMinus], vars_[kTorquePlus]);
    double applied_n = wanted_n;
    if (clipped_lbf != total_lbf) {
      applied_n = LbfToN(clipped_lbf - pau_lbf);
      (applied_n > 0 ? forces.retard_n : forces.drive_n) += std::fabs(applied_n);
    } else {
      forces.extra_mass_kg = demand.extra_mass_kg;
    }
    ise_error_sum_ += std::fabs(wanted_n - applied_n) * dt;
    ise_weight_sum_ += std::fabs(wanted_n) * dt;
    pau_n += applied_n;
  }

  const bool was_still = v <= 0;
  const double accel = rolls_.Step(dt, forces);
  if (was_still && rolls_.SpeedMs() <= 0) {
    // Standing rolls: the absorber only reacts to what pushes them.
    pau_n = std::clamp(pau_n, 0.0, std::max(0.0, external_n));
  }

  const double mph_after = MeasuredSpeedMph();
  const double t_before = SecondsNow();
  stopwatch1_.Observe(t_before, mph_before, t_before + dt, mph_after);
  stopwatch2_.Observe(t_before, mph_before, t_before + dt, mph_after);

  const double filter = std::min(1.0, dt / config_.accel_filter_seconds);
  accel_filtered_ms2_ += (accel - accel_filtered_ms2_) * filter;

  const bool at_rest = mph_after < 0.05 && !absorber_working;
  load_cell_.Step(dt, pau_n + cell_load_n, amp, at_rest);
  absorber_true_n_ = pau_n;
  reading_extra_lbf_ = absorber_working ? demand.reading_extra_lbf : 0.0;
  temperatures_.Step(dt, mph_after, NToLbf(pau_n) * mph_after / kLbfMphPerHp);
}

}  // namespace quorlex::sim
