#pragma once

#include <string>

namespace quorlex::sim {

// The person at the dynamometer during calibrations: fits the calibration device to
// the load cell, hangs the calibration weights on it, puts the weight tray and its
// weights on a scale, and takes everything off again. Each action takes a handling
// time during which the load changes gradually, as it does when weights are put down.
class OperatorModel {
 public:
  struct Equipment {
    double device_force_n = 534.0;     // the calibration device alone, at the roll surface
    double weights_force_n = 1800.0;   // the three calibration weights, at the roll surface
    double tray_lb = 62.0;             // the weight-scale tray
    double tray_weights_lb = 440.8;    // the five weights that go on the tray
    double handling_seconds = 1.0;
    double bump_force_n = 1200.0;      // leaning on the calibration device
    double bump_lb = 150.0;            // leaning on a tray
  };

  explicit OperatorModel(Equipment equipment) : equipment_(equipment) {}

  void FitCalibrationDevice(bool fitted) { device_.target = fitted ? 1 : 0; }
  void HangCalibrationWeights(bool hung) { cell_weights_.target = hung ? 1 : LeftBehind(kCellWeights); }
  enum class Side { Left, Right };
  void PlaceTray(Side side, bool placed) { Tray(side).target = placed ? 1 : 0; }
  void LoadTray(Side side, bool loaded) { TrayWeights(side).target = loaded ? 1 : LeftBehind(kTrayWeights); }

  // A clumsy operator. Leaving a weight behind: told to take the calibration weights
  // off the load cell or a tray, one of them stays where it was until the operator is
  // told again with the habit gone. A bump: leaning on the equipment for a while, the
  // calibration device and every tray on a scale carry an extra load meanwhile.
  void SetLeavesWeight(bool leaves) { leaves_weight_ = leaves; }
  void Bump(double seconds) { bump_seconds_left_ = seconds > 0 ? seconds : 0; }
  bool Bumping() const { return bump_seconds_left_ > 0; }
  // A vehicle's axle on the scales (lb each side); 0 drives it off.
  void SetAxleLoad(double left_lb, double right_lb) {
    axle_left_lb_ = left_lb;
    axle_right_lb_ = right_lb;
  }

  void Step(double dt);

  double LoadCellForceN() const;
  double LeftScaleLb() const;
  double RightScaleLb() const;
  bool Busy() const;
  std::string Describe() const;

 private:
  // An item that is being put on (target 1) or taken off (target 0).
  struct Item {
    double share = 0;
    double target = 0;
  };
  static constexpr int kCellWeights = 3;
  static constexpr int kTrayWeights = 5;
  // What stays of `count` weights that are being taken off.
  double LeftBehind(int count) const { return leaves_weight_ ? 1.0 / count : 0.0; }
  double Bumped(const Item& under, double load) const { return Bumping() && under.share > 0 ? load : 0.0; }
  Item& Tray(Side side) { return side == Side::Left ? tray_left_ : tray_right_; }
  Item& TrayWeights(Side side) { return side == Side::Left ? tray_weights_left_ : tray_weights_right_; }

  Equipment equipment_;
  Item device_, cell_weights_, tray_left_, tray_right_, tray_weights_left_, tray_weights_right_;
  double axle_left_lb_ = 0;
  double axle_right_lb_ = 0;
  bool leaves_weight_ = false;
  double bump_seconds_left_ = 0;
};

}  // namespace quorlex::sim
