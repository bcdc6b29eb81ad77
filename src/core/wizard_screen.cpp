#include "core/wizard_screen.h"

#include <algorithm>
#include <utility>

namespace quorlex {

WizardScreen WizardDesign(WizardForm form) {
  WizardScreen s;
  s.Open = true;
  s.Form = form;
  for (int i = 0; i < 9; ++i) s.Lines[i] = "Line" + std::to_string(i + 1);
  if (form == WizardForm::frmLCCal) {
    s.Caption = "Maha Dynamometer Load Cell Calibration";
    s.Stages = {"Offset adjustment", "Compensate calibration device", "Rough calibration", "Offset adjustment",
                "Exact calibration", "Offset adjustment"};
    s.Values = {"0.00 ft-lb"};
    s.NominalValue = "144.6 ft-lb";
  } else {
    s.Caption = "Maha Dynamometer Left and Right Weight Scale Calibration";
    s.Stages = {"Lift up",           "Compensate cal. device (Left)", "Calibrate (Left)", "Compensate cal. device (Right)",
                "Calibrate (Right)", "Lift down"};
    s.Values = {"0", "0"};
    s.NominalValue = "441 lbs";
  }
  s.ValueColours.assign(s.Values.size(), kWizardNavy);
  s.Lamps.fill(kWizardButtonFace);
  return s;
}

void CalibrationWizard::Load(WizardForm form) {
  // A window already loaded is only shown again; it keeps what it shows.
  if (screen_.Open && screen_.Form == form) return;
  screen_ = WizardDesign(form);
  Changed();
}

void CalibrationWizard::Unload() {
  if (screen_ == WizardScreen{}) return;
  screen_ = WizardScreen{};
  Changed();
}

template <typename T>
void CalibrationWizard::Assign(T& field, const T& value) {
  if (field == value) return;
  field = value;
  Changed();
}

// Writes to a control of a closed window, or to one the window does not have, go
// nowhere, as they would with the window unloaded.
void CalibrationWizard::SetLine(int line, const std::string& caption) {
  if (screen_.Open && line >= 1 && line <= 9) Assign(screen_.Lines[line - 1], caption);
}

void CalibrationWizard::SetLamp(int lamp, const std::string& colour) {
  if (screen_.Open && lamp >= 1 && lamp <= 6) Assign(screen_.Lamps[lamp - 1], colour);
}

void CalibrationWizard::SetValue(int display, const std::string& caption) {
  if (screen_.Open && display >= 0 && display < static_cast<int>(screen_.Values.size()))
    Assign(screen_.Values[display], caption);
}

void CalibrationWizard::SetValueColour(int display, const std::string& colour) {
  if (screen_.Open && display >= 0 && display < static_cast<int>(screen_.ValueColours.size()))
    Assign(screen_.ValueColours[display], colour);
}

void CalibrationWizard::SetNominalValue(const std::string& caption) {
  if (screen_.Open) Assign(screen_.NominalValue, caption);
}

void CalibrationWizard::SetContinueVisible(bool visible) {
  if (screen_.Open) Assign(screen_.ContinueVisible, visible);
}

void CalibrationWizard::SetAbortVisible(bool visible) {
  if (screen_.Open) Assign(screen_.AbortVisible, visible);
}

int CalibrationWizard::AddListener(Listener listener) {
  const int id = nextListenerId_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void CalibrationWizard::RemoveListener(int id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void CalibrationWizard::Changed() {
  if (batchDepth_ == 0) Notify();
}

void CalibrationWizard::Refresh() {
  if (batchDepth_ == 0) {
    Notify();
  } else {
    refreshed_ = true;
  }
}

void CalibrationWizard::Notify() {
  // A listener may add or remove listeners; it works on a copy of the list.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) listener(screen_);
}

// A screen that clears its lines and writes them again as they were is no change.
CalibrationWizard::ChangeBatch::ChangeBatch(CalibrationWizard& wizard) : wizard_(wizard) {
  if (wizard_.batchDepth_++ == 0) wizard_.batchStart_ = wizard_.screen_;
}

CalibrationWizard::ChangeBatch::~ChangeBatch() {
  if (--wizard_.batchDepth_ != 0) return;
  const bool refreshed = std::exchange(wizard_.refreshed_, false);
  if (refreshed || wizard_.screen_ != wizard_.batchStart_) wizard_.Notify();
}

}  // namespace quorlex
