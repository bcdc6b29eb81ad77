#pragma once

#include <cstdint>

#include "core/wizard_screen.h"

namespace quorlex {

// Fields the load cell procedure keeps between its ticks.
struct LoadCellWorkRecord {
  float NominalTorque = 0.0f;
  std::int32_t StageStartTick = 0;
  std::int32_t NowTick = 0;
  std::int32_t StableSinceTick = 0;
  bool OutOfBandShown = false;
  bool InBandShown = false;
};

// Fields the weight scale procedure keeps between its ticks; they carry over from
// one weight scale run to the next except where a step sets them.
struct WeightScaleWorkRecord {
  float LeftScaleAvg = 0.0f;
  float RightScaleAvg = 0.0f;
  float LeftScaleOffset = 0.0f;
  float RightScaleOffset = 0.0f;
  std::int32_t StageStartTick = 0;
  std::int32_t NowTick = 0;
  std::int32_t StableSinceTick = 0;
  bool OutOfBandShown = false;
  bool InBandShown = false;
  bool AveragingStarted = false;
};

// Process-wide state of the calibrations: the running one, its step, the operator's
// buttons, its completion status and the open wizard window.
struct CalibrationState {
  // Running calibration selector: 0 none, 1 load cell, 2 weight scale.
  std::int32_t ActiveCalibration = 0;
  std::int16_t CalStep = 0;
  bool CalWizardShown = false;
  // Set by the wizard's buttons, read and cleared by the procedures.
  bool CalContinue = false;
  bool CalAbort = false;
  // The host ends the calibration (disconnect, release): honoured even before the
  // window has opened, when a stale Abort click would be dropped.
  bool CalEndRequested = false;
  // Completion status (Completed until a calibration starts).
  std::int16_t LCWS_CS = 3;

  LoadCellWorkRecord loadCell;
  WeightScaleWorkRecord weightScale;

  CalibrationWizard wizard;
};

}  // namespace quorlex
