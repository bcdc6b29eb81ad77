#include "sim/operator_model.h"

#include <algorithm>
#include <sstream>

namespace quorlex::sim {

void OperatorModel::Step(double dt) {
  const double step = equipment_.handling_seconds > 0 ? dt / equipment_.handling_seconds : 1.0;
  for (Item* item : {&device_, &cell_weights_, &tray_left_, &tray_right_, &tray_weights_left_, &tray_weights_right_}) {
    if (item->share < item->target) item->share = std::min(item->target, item->share + step);
    if (item->share > item->target) item->share = std::max(item->target, item->share - step);
  }
  // Weights only stay on a tray or device that is there.
  tray_weights_left_.share = std::min(tray_weights_left_.share, tray_left_.share);
  tray_weights_right_.share = std::min(tray_weights_right_.share, tray_right_.share);
  cell_weights_.share = std::min(cell_weights_.share, device_.share);
  bump_seconds_left_ = std::max(0.0, bump_seconds_left_ - dt);
}

double OperatorModel::LoadCellForceN() const {
  return device_.share * equipment_.device_force_n + cell_weights_.share * equipment_.weights_force_n +
         Bumped(device_, equipment_.bump_force_n);
}

double OperatorModel::LeftScaleLb() const {
  return tray_left_.share * equipment_.tray_lb + tray_weights_left_.share * equipment_.tray_weights_lb + axle_left_lb_ +
         Bumped(tray_left_, equipment_.bump_lb);
}

double OperatorModel::RightScaleLb() const {
  return tray_right_.share * equipment_.tray_lb + tray_weights_right_.share * equipment_.tray_weights_lb +
         axle_right_lb_ + Bumped(tray_right_, equipment_.bump_lb);
}

bool OperatorModel::Busy() const {
  for (const Item* item : {&device_, &cell_weights_, &tray_left_, &tray_right_, &tray_weights_left_, &tray_weights_right_}) {
    if (item->share != item->target) return true;
  }
  return false;
}

std::string OperatorModel::Describe() const {
  std::ostringstream text;
  const auto weights = [](const Item& item, int count, const char* all) -> std::string {
    if (item.target >= 1) return all;
    return item.target > 0 ? " one weight left on (of " + std::to_string(count) + ")" : "";
  };
  text << "calibration device " << (device_.target ? "fitted" : "off") << ", weights "
       << (cell_weights_.target >= 1 ? "hung" : cell_weights_.target > 0 ? "one left hanging" : "off")
       << ", left tray " << (tray_left_.target ? "on" : "off") << weights(tray_weights_left_, kTrayWeights, " loaded")
       << ", right tray " << (tray_right_.target ? "on" : "off") << weights(tray_weights_right_, kTrayWeights, " loaded")
       << ", axle " << axle_left_lb_ << "/" << axle_right_lb_ << " lb";
  if (leaves_weight_) text << ", leaves a weight behind";
  if (Bumping()) text << ", leaning on the equipment";
  text << (Busy() ? ", still handling" : ", hands free");
  return text.str();
}

}  // namespace quorlex::sim
