#pragma once

#include <QPointer>
#include <QWindow>

#include "calibration/wizard_window.h"

namespace quorlex {

class ProcessContext;

// Shows the wizard's state in a real window while a calibration has one open: opens
// frmLCCal or frmWSCal in front of whatever has the focus, renders every change, hands
// its buttons to the calibration and gives the focus back when the window closes.
// Only made where someone can see the window; without a display the bus object alone
// serves the wizard.
class WizardWindows {
 public:
  explicit WizardWindows(ProcessContext& ctx);
  ~WizardWindows();
  WizardWindows(const WizardWindows&) = delete;
  WizardWindows& operator=(const WizardWindows&) = delete;

  // The open window; nullptr while none is open.
  WizardWindow* Window() const { return window_.data(); }

 private:
  void Show(const WizardScreen& screen);
  void Open(const WizardScreen& screen);
  void Close();

  ProcessContext& ctx_;
  int listener_ = 0;
  QPointer<WizardWindow> window_;
  // The window that had the focus when the wizard opened.
  QPointer<QWindow> previous_;
};

}  // namespace quorlex
