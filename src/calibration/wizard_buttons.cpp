#include "calibration/wizard_buttons.h"

#include "core/calibration_state.h"
#include "core/process_context.h"

namespace quorlex {

bool cmdContinue_Click(CalibrationState& cal) {
  const WizardScreen& s = cal.wizard.Screen();
  if (!s.Open || !s.ContinueVisible) return false;
  cal.CalContinue = true;
  return true;
}

bool cmdAbort_Click(CalibrationState& cal) {
  const WizardScreen& s = cal.wizard.Screen();
  if (!s.Open || !s.AbortVisible) return false;
  cal.CalAbort = true;
  return true;
}

std::string cmdHelp_Click(ProcessContext& ctx) {
  // The box carries the program's title, as every box of the server does.
  ctx.platform.MsgBox(kWizardHelpText, vbOKOnly, "Quorlex");
  return kWizardHelpText;
}

}  // namespace quorlex
