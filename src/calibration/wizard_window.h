#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <string>

#include "core/wizard_screen.h"

class QLabel;
class QPushButton;

namespace quorlex {

// One wizard window, frmLCCal or frmWSCal, laid out as designed. It holds no
// calibration logic: Render shows the wizard's state, and the buttons call back.
class WizardWindow : public QWidget {
 public:
  struct Buttons {
    std::function<void()> onContinue;
    std::function<void()> onAbort;
    std::function<void()> onHelp;
  };

  WizardWindow(WizardForm form, Buttons buttons);

  WizardForm Form() const { return form_; }
  void Render(const WizardScreen& screen);
  // A control by its design name; nullptr for a name the window does not have.
  QWidget* Control(const std::string& name) const;

 protected:
  // The window closes when its calibration ends, not from its frame.
  void closeEvent(QCloseEvent* event) override;

 private:
  WizardForm form_;
  std::map<std::string, QWidget*> controls_;
};

}  // namespace quorlex
