#include "calibration/wizard_screens.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace quorlex {

namespace {

using Lines = std::initializer_list<std::pair<int, const char*>>;

// A screen that starts from empty lines, writes its own and ends with the prompt.
void ShowScreen(CalibrationWizard& w, Lines lines, bool Show) {
  // The calls below open batches of their own; this outer one folds them into a single
  // notification, so listeners do not see the half-written screen.
  CalibrationWizard::ChangeBatch batch(w);
  ClearInstructions(w);
  for (const auto& [line, text] : lines) w.SetLine(line, text);
  ShowContinuePrompt(w, Show);
}

// The cautions write over the screen before them.
void ShowCaution(CalibrationWizard& w, const char* line2) {
  CalibrationWizard::ChangeBatch batch(w);
  w.SetLine(1, "      *** CAUTION ***");
  w.SetLine(2, line2);
  ShowContinuePrompt(w, true);
}

}  // namespace

// Leaves the visibility of both buttons as it was.
void ClearInstructions(CalibrationWizard& w) {
  CalibrationWizard::ChangeBatch batch(w);
  for (int line = 1; line <= 9; ++line) w.SetLine(line, "");
}

// Text and button change together, so the operator is not told to select a button that is hidden.
void ShowContinuePrompt(CalibrationWizard& w, bool Show) {
  CalibrationWizard::ChangeBatch batch(w);
  w.SetLine(8, Show ? "Select 'Continue' when" : "");
  w.SetLine(9, Show ? " ready." : "");
  w.SetContinueVisible(Show);
}

void ShowLiftRaiseCaution(CalibrationWizard& w) { ShowCaution(w, "  Dyne lift will be raised."); }

void ShowLiftLowerCaution(CalibrationWizard& w) { ShowCaution(w, "  Dyne lift will be lowered."); }

void ShowProcessing(CalibrationWizard& w) {
  CalibrationWizard::ChangeBatch batch(w);
  ShowScreen(w, {{1, "Processing..."}}, false);
  w.SetLine(9, "Please wait...");
}

void ShowClearDyne(CalibrationWizard& w) {
  ShowScreen(w, {{1, "Clear dyne of vehicle and"}, {2, " all calibration devices."}}, true);
}

void ShowConnectDevices(CalibrationWizard& w, bool Show) {
  ShowScreen(w,
             {{1, "Connect calibration"}, {2, " devices including"}, {3, " weight tray."}, {5, "DO NOT place weights."}},
             Show);
}

void ShowPlace3Weights(CalibrationWizard& w, bool Show) {
  ShowScreen(w, {{1, "Place 3 calibration"}, {2, " weights on the"}, {3, " calibration device."}}, Show);
}

void ShowPlace5Weights(CalibrationWizard& w, bool Show) {
  ShowScreen(w, {{1, "Place 5 calibration"}, {2, " weights on the"}, {3, " calibration device."}}, Show);
}

void ShowRemoveWeights(CalibrationWizard& w, bool Show) {
  ShowScreen(w, {{1, "Remove the calibration"}, {2, " weights from the"}, {3, " calibration device."}}, Show);
}

void ShowRemoveWeightsAndDevices(CalibrationWizard& w, bool Show) {
  ShowScreen(w, {{1, "Remove the calibration"}, {2, " weights and devices."}}, Show);
}

void ShowConnectLeftScale(CalibrationWizard& w, bool Show) {
  ShowScreen(w,
             {{1, "Connect calibration"},
              {2, " devices including"},
              {3, " weight tray to the"},
              {4, " left weight scale."},
              {6, "DO NOT place weights."}},
             Show);
}

void ShowConnectRightScale(CalibrationWizard& w, bool Show) {
  ShowScreen(w,
             {{1, "Connect calibration"},
              {2, " devices including"},
              {3, " weight tray to the"},
              {4, " right weight scale."},
              {6, "DO NOT place weights."}},
             Show);
}

void ShowCalibrationComplete(CalibrationWizard& w) {
  CalibrationWizard::ChangeBatch batch(w);
  ShowScreen(w,
             {{1, "Calibration complete."},
              {3, "Remove AC power from"},
              {4, "the dyne then"},
              {5, "restore AC power to the"},
              {6, "dyne before continuing."}},
             true);
  // No other screen here shows Abort again; it comes back with the next Load.
  w.SetAbortVisible(false);
}

}  // namespace quorlex
