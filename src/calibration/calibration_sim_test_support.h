#pragma once

// A connected automation object against the simulated controller with an operator at
// the dynamometer who reads the wizard's lines, does what they say with the simulated
// calibration device, weights and tray, and presses Continue once the button shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/calibration_state.h"
#include "calibration/wizard_buttons.h"
#include "dynotests/procedure_sim_test_support.h"

namespace quorlex::calibration_test {

using procedure_test::Commands;
using procedure_test::WithoutPolls;

inline constexpr double kScaleNominalLb = 440.8;

// How far from the nominal load a scale calibrated on the simulator may read it: the
// most the simulated device allows. Each weight is reported in whole pounds after
// noise of up to `noise_lb`, and the update cycle brings each scale round once in six
// rotations, so the tare and the loaded reading are each a single reading, off by up
// to half a pound plus the noise; the new amplification then goes to the controller as
// a whole number.
inline double ScaleToleranceLb(double amp_before, double true_amp, double noise_lb) {
  const double per_reading = 0.5 + noise_lb;
  const double measured = kScaleNominalLb * amp_before / true_amp;
  double worst = 0;
  for (double error : {-2 * per_reading, 2 * per_reading}) {
    for (double written : {-0.5, 0.5}) {
      const double amp = kScaleNominalLb * amp_before / (measured + error) + written;
      worst = std::max(worst, std::fabs(kScaleNominalLb * amp / true_amp - kScaleNominalLb));
    }
  }
  return worst;
}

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
  // The screen (its first line) at which the operator, seeing Continue, leans on the
  // equipment once for `bumpSeconds` instead of pressing; the press comes when the
  // prompt is back. Nobody presses while leaning on the equipment.
  std::string bumpAt;
  double bumpSeconds = 2.0;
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
    if (op.Busy() || op.Bumping() || !s.ContinueVisible) return;
    if (!bumped_ && first == bumpAt) {
      bumped_ = true;
      op.Bump(bumpSeconds);
      return;
    }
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
  bool bumped_ = false;
};

// The object against the simulated controller with the operator at the dynamometer.
class CalibrationSimTest : public procedure_test::SimulatedDyneTest {
 protected:
  explicit CalibrationSimTest(sim::SimConfig config = {}) : SimulatedDyneTest(config) {}
  ~CalibrationSimTest() override { op.Stop(); }

  // Connects, starts the calibration of `input` and sends the operator to the window.
  void Start(QEDRAAnalogInputIndeces input) {
    ConnectAndClear();
    ASSERT_EQ(dyne.SpanAnalogInput(input), gQEDRAErrNoError);
    op.Start();
  }
  bool RunUntilStep(std::int16_t step, int maxMs) {
    return platform.RunUntil([&] { return ctx.calibration.CalStep == step; }, maxMs);
  }
  bool RunUntilClosed(int maxMs) {
    return platform.RunUntil([&] { return ctx.calibration.ActiveCalibration == 0; }, maxMs);
  }
  // The host's frames other than the update cycle's polls; a Get Variable in `kept`
  // (one of the calibration's own variables) stays.
  Commands Frames(const std::set<std::string>& kept = {}) const { return WithoutPolls(Sent(), kept); }

  WizardOperator op{platform, ctx.calibration, Machine()};
};

}  // namespace quorlex::calibration_test
