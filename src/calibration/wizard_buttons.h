#pragma once

#include <string>

namespace quorlex {

class ProcessContext;
struct CalibrationState;

// The wizard's buttons, for the window and the bus alike. Continue and Abort only set
// the flags the procedure reads on its next tick; a button of a closed window or a
// hidden button does nothing (false).
bool cmdContinue_Click(CalibrationState& cal);
bool cmdAbort_Click(CalibrationState& cal);

// A box pointing to the operator's manual, OK only; returns its text once closed.
std::string cmdHelp_Click(ProcessContext& ctx);

}  // namespace quorlex
