#pragma once

#include "core/wizard_screen.h"

namespace quorlex {

// The instruction screens the procedures write into the nine lines of either wizard
// window. Each notifies the window's listeners once.

void ClearInstructions(CalibrationWizard& w);
void ShowContinuePrompt(CalibrationWizard& w, bool Show);

void ShowLiftRaiseCaution(CalibrationWizard& w);
void ShowLiftLowerCaution(CalibrationWizard& w);
void ShowProcessing(CalibrationWizard& w);
void ShowClearDyne(CalibrationWizard& w);
void ShowConnectDevices(CalibrationWizard& w, bool Show);
void ShowPlace3Weights(CalibrationWizard& w, bool Show);
void ShowPlace5Weights(CalibrationWizard& w, bool Show);
void ShowRemoveWeights(CalibrationWizard& w, bool Show);
void ShowRemoveWeightsAndDevices(CalibrationWizard& w, bool Show);
void ShowConnectLeftScale(CalibrationWizard& w, bool Show);
void ShowConnectRightScale(CalibrationWizard& w, bool Show);
// Hides Abort too, so the last confirmation cannot turn a completed calibration into
// an aborted one.
void ShowCalibrationComplete(CalibrationWizard& w);

}  // namespace quorlex
