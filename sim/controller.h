#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/device_frame_parser.h"
#include "sim/drive_motor.h"
#include "sim/fault_switches.h"
#include "sim/lifts.h"
#include "sim/load_cell.h"
#include "sim/operator_model.h"
#include "sim/regulators.h"
#include "sim/roll_dynamics.h"
#include "sim/sensor_noise.h"
#include "sim/sim_config.h"
#include "sim/stopwatch.h"
#include "sim/stored_variables.h"
#include "sim/temperatures.h"
#include "sim/vehicle.h"

namespace quorlex::sim {

// What the controller answers to one request.
struct DeviceReply {
  enum class Kind { Ack, Nak, Data };
  Kind kind = Kind::Ack;
  std::string data;  // Data: the bytes between STX and ETB
};

// The dynamometer controller: its stored variables, status, commands and the machine
// it runs, integrated at a fixed step. Time is given from outside (virtual or real),
// so the same model runs under tests and in real time.
class Controller {
 public:
  explicit Controller(SimConfig config = {});

  // Integrates the physics in fixed steps up to `micros` (never backwards).
  void AdvanceTo(std::int64_t micros);
  // Sets where the controller's clock starts (before the first AdvanceTo).
  void StartClockAt(std::int64_t micros) { now_micros_ = micros; }
  std::int64_t NowMicros() const { return now_micros_; }

  // Carries out a request: a command frame gets its reply, anything else (a malformed
  // frame) NAK. Handshakes are the link's business.
  DeviceReply Execute(const HostRequest& request);

  // The status record's 16 bits as the controller reports them.
  std::array<bool, 16> StatusBits() const;
  // A variable's present value in device units, as a reply would report it (with
  // measurement noise); false for a number outside the catalogue.
  bool ReadVariable(int number, double& value);

  // True state, for tests and the console.
  double TrueSpeedMph() const;
  double MeasuredSpeedMph() const;    // the controller's clean tacho speed
  double AbsorberForceLbf() const;   // measured force of the absorber (and what hangs on it)
  double ForceReadingLbf() const;     // noise-free TORQUE reading
  double DistanceMiles() const;
  const Stopwatch& Stopwatch1() const { return stopwatch1_; }
  const Stopwatch& Stopwatch2() const { return stopwatch2_; }
  const Lifts& LiftState() const { return lifts_; }
  const DriveMotor& Motor() const { return motor_; }
  const Regulators& Regulator() const { return regulators_; }
  const LoadCell& Cell() const { return load_cell_; }
  bool BeltCompensation() const { return belt_compensation_; }
  bool AugmentedBraking() const { return augmented_braking_; }
  bool TwelveVolt() const { return twelve_volt_; }
  bool IgbtTest() const { return igbt_test_; }
  double HostCode() const { return host_code_; }
  double SecondsNow() const { return static_cast<double>(now_micros_) * 1e-6; }

  StoredVariables& Variables() { return vars_; }
  const StoredVariables& Variables() const { return vars_; }
  LossCurve& TrueLosses() { return config_.true_losses; }
  OperatorModel& Operator() { return operator_; }
  Vehicle& Car() { return vehicle_; }
  FaultSwitches& Faults() { return faults_; }
  const FaultSwitches& Faults() const { return faults_; }
  SensorNoise& Dice() { return dice_; }
  NoiseAmplitudes& Noise() { return config_.noise; }
  const SimConfig& Config() const { return config_; }
  void SetRestraintsIn(bool in) { restraints_in_ = in; }
  // Puts the rolls at a speed at once (tests start coasts this way).
  void SetRollSpeedMph(double mph);

 private:
  void Step(double dt);
  DeviceReply RunCommand(char command);
  DeviceReply WriteVariable(const HostRequest& request);
  DeviceReply ReplyVariables(std::initializer_list<int> numbers);
  LossCurve StoredLosses() const;
  double CalWeightN() const { return vars_[88] / 10.0; }
  // Everything the load cell carries: the absorber and what hangs on it.
  double CellForceN() const { return absorber_true_n_ + operator_.LoadCellForceN(); }
  double ReadingNoNoise(int number) const;

  SimConfig config_;
  StoredVariables vars_;
  RollDynamics rolls_;
  DriveMotor motor_;
  Vehicle vehicle_;
  Regulators regulators_;
  Stopwatch stopwatch1_, stopwatch2_;
  Lifts lifts_;
  LoadCell load_cell_;
  OperatorModel operator_;
  Temperatures temperatures_;
  FaultSwitches faults_;
  SensorNoise dice_;

  std::int64_t now_micros_ = 0;
  double accel_filtered_ms2_ = 0;
  double absorber_true_n_ = 0;      // true force of the absorber
  double reading_extra_lbf_ = 0;    // loss (and GTRL) compensation shown in the reading
  double ise_error_sum_ = 0;
  double ise_weight_sum_ = 0;
  double host_code_ = 0;
  bool belt_compensation_ = false;
  bool augmented_braking_ = false;
  bool twelve_volt_ = false;
  bool igbt_test_ = false;
  bool restraints_in_ = false;
  bool zero_amp_calibration_ = false;
};

}  // namespace quorlex::sim
