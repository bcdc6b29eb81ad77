#include "calibration/wizard_windows.h"

#include <QGuiApplication>

#include "calibration/wizard_buttons.h"
#include "core/process_context.h"

namespace quorlex {

WizardWindows::WizardWindows(ProcessContext& ctx) : ctx_(ctx) {
  listener_ = ctx_.calibration.wizard.AddListener([this](const WizardScreen& screen) { Show(screen); });
  Show(ctx_.calibration.wizard.Screen());
}

WizardWindows::~WizardWindows() {
  ctx_.calibration.wizard.RemoveListener(listener_);
  delete window_.data();
}

void WizardWindows::Show(const WizardScreen& screen) {
  if (!screen.Open) {
    Close();
    return;
  }
  // Loaded again with the other window's design: that window replaces this one.
  if (window_ && window_->Form() != screen.Form) Close();
  if (window_) {
    window_->Render(screen);
  } else {
    Open(screen);
  }
}

void WizardWindows::Open(const WizardScreen& screen) {
  previous_ = QGuiApplication::focusWindow();
  window_ = new WizardWindow(screen.Form, {[this] { cmdContinue_Click(ctx_.calibration); },
                                    [this] { cmdAbort_Click(ctx_.calibration); },
                                    [this] { cmdHelp_Click(ctx_); }});
  window_->Render(screen);
  window_->show();
  // In front of every other window once, and the one that takes the keyboard. The
  // offscreen platform has no stack of windows to raise it in.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) window_->raise();
  window_->activateWindow();
}

void WizardWindows::Close() {
  if (!window_) return;
  // A button's handler may still be on the stack (the Help box waits inside it), so
  // the window goes once the event loop is back above it.
  window_->hide();
  window_->deleteLater();
  window_ = nullptr;
  if (previous_) previous_->requestActivate();
  previous_ = nullptr;
}

}  // namespace quorlex
