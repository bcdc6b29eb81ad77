#pragma once

// A connected automation object against the simulated controller with an operator at
// the dynamometer who reads the wizard's lines, does what they say with the simulated
// calibration device, weights and tray, and presses Continue once the button shows.

#include <string>
#include <vector>

#include "calibration/calibration_state.h"
#include "calibration/wizard_buttons.h"
#include "dynotests/procedure_sim_test_support.h"

namespace quorlex::calibration_test {

using procedure_test::Commands;
using procedure_test::WithoutPolls;

class WizardOperator {
 public:
  // Looks at the window every `lookMs` of virtual time.
  WizardOperator(VirtualPlatform& platform, CalibrationState& cal, sim::Controller& machine, int lookMs = 400)
      : platform_(platform), cal_(cal), machine_(machine), lookMs_(lookMs) {}
  ~WizardOperator() { Stop(); }

  void Start() { Schedule(); }
  void Stop() {
    if (event_ != 0) platform_.Cancel(event_);
    event_ = 0;
  }

  // A clumsy operator knocks the tray's weights off once just after pressing Continue,
  // and puts them back when the window asks again.
  bool clumsy = false;
  // Presses made, and the instruction screens seen (first line), in order.
  int presses = 0;
  std::vector<std::string> screens;

 private:
  using Side = sim::OperatorModel::Side;

  void Schedule() {
    event_ = platform_.ScheduleAt(platform_.NowMicros() + lookMs_ * 1000, [this] {
      event_ = 0;
      Look();
      Schedule();
    });
  }

  void Press() {
    if (cmdContinue_Click(cal_)) ++presses;
  }

  void Look() {
    const WizardScreen& s = cal_.wizard.Screen();
    if (!s.Open) return;
    sim::OperatorModel& op = machine_.Operator();
    const std::string& first = s.Lines[0];
    if (first == "Processing...") return;
    if (screens.empty() || screens.back() != first) screens.push_back(first);
    if (first == "Connect calibration") {
      if (s.Lines[3] == " left weight scale.") side_ = Side::Left;
      if (s.Lines[3] == " right weight scale.") side_ = Side::Right;
      if (s.Form == WizardForm::frmLCCal) {
        op.FitCalibrationDevice(true);
      } else {
        op.PlaceTray(side_, true);
      }
    } else if (first == "Place 3 calibration") {
      op.HangCalibrationWeights(true);
    } else if (first == "Place 5 calibration") {
      op.LoadTray(side_, true);
    } else if (first == "Remove the calibration" && s.Lines[1] == " weights from the") {
      op.HangCalibrationWeights(false);
    } else if (first == "Remove the calibration") {
      op.HangCalibrationWeights(false);
      op.FitCalibrationDevice(false);
      for (Side side : {Side::Left, Side::Right}) {
        op.LoadTray(side, false);
        op.PlaceTray(side, false);
      }
    }
    if (op.Busy() || !s.ContinueVisible) return;
    Press();
    if (clumsy && !fumbled_ && first == "Place 5 calibration") {
      fumbled_ = true;
      op.LoadTray(side_, false);
    }
  }

  VirtualPlatform& platform_;
  CalibrationState& cal_;
  sim::Controller& machine_;
  int lookMs_;
  std::uint64_t event_ = 0;
  Side side_ = Side::Left;
  bool fumbled_ = false;
};

}  // namespace quorlex::calibration_test
