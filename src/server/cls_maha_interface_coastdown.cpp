/*
 * Hands coastdown settings to the coastdown code and gives the host the windows and results held
 * in the context's test control data. Settings and results live in separate arrays,
 * CoastdownWindows and Coastdown.Results, both with index 0 for the high or top window and 1 for
 * the low or bottom one. The getters neither check the connection nor talk to the controller.
 */
#include "core/process_context.h"
#include "dynotests/coastdown.h"
#include "dynotests/coastdown_results_io.h"
#include "server/cls_maha_interface.h"

namespace quorlex {

std::int32_t clsMahaInterface::SetCoastdownTestParameters(float NewHiWinHiSpeed, float NewHiWinLoSpeed,
                                                          float NewHiWinLoadHP, float NewLoWinHiSpeed,
                                                          float NewLoWinLoSpeed, float NewLoWinLoadHP) {
  // The quorlex:: prefix is needed: without it the name finds this six-parameter member first, and
  // the call with the context as a seventh argument does not compile.
  return quorlex::SetCoastdownTestParameters(ctx_, NewHiWinHiSpeed, NewHiWinLoSpeed, NewHiWinLoadHP, NewLoWinHiSpeed,
                                             NewLoWinLoSpeed, NewLoWinLoadHP);
}

// The window settings are read straight from memory by the getters below, so there is nothing to
// fetch first.
std::int32_t clsMahaInterface::GetCoastdownTestParameters() { return gQEDRAErrNoError; }

std::int32_t clsMahaInterface::GetLastCoastdownTestResults() {
  // Comes before the fixed status, so the call has finished by the time the host goes on to the
  // result getters.
  CoastdownResultsIO(ctx_, false);
  return gQEDRAErrNoError;
}

float clsMahaInterface::CDTestHiWinTopSpeed() { return ctx_.testControl.CoastdownWindows[0].TopSpeed; }
float clsMahaInterface::CDTestHiWinBottomSpeed() { return ctx_.testControl.CoastdownWindows[0].BottomSpeed; }
float clsMahaInterface::CDTestHiWinTargetLoadHP() { return ctx_.testControl.CoastdownWindows[0].TargetLoadHP; }
float clsMahaInterface::CDTestLoWinTopSpeed() { return ctx_.testControl.CoastdownWindows[1].TopSpeed; }
float clsMahaInterface::CDTestLoWinBottomSpeed() { return ctx_.testControl.CoastdownWindows[1].BottomSpeed; }
float clsMahaInterface::CDTestLoWinTargetLoadHP() { return ctx_.testControl.CoastdownWindows[1].TargetLoadHP; }

// The results as they are in memory: window 0 is the top window, 1 the bottom one.
bool clsMahaInterface::CDTestTopWindowRun() { return ctx_.testControl.Coastdown.Results[0].Run; }
// Returns the stored time whatever Run holds, so a host has to look at CDTestTopWindowRun to know
// whether the number belongs to a window that was run.
float clsMahaInterface::CDTestTopWindowCalcTime() { return ctx_.testControl.Coastdown.Results[0].CalcTime; }
float clsMahaInterface::CDTestTopWindowActualTime() { return ctx_.testControl.Coastdown.Results[0].ActualTime; }
float clsMahaInterface::CDTestTopWindowActualTopSpeed() { return ctx_.testControl.Coastdown.Results[0].ActualTopSpeed; }
float clsMahaInterface::CDTestTopWindowActualBottomSpeed() { return ctx_.testControl.Coastdown.Results[0].ActualBottomSpeed; }
float clsMahaInterface::CDTestTopWindowActualHP() { return ctx_.testControl.Coastdown.Results[0].ActualHP; }
bool clsMahaInterface::CDTestBottomWindowRun() { return ctx_.testControl.Coastdown.Results[1].Run; }
// Each getter reads one field on its own; if the results change between two calls, the host can
// end up with values from different runs.
float clsMahaInterface::CDTestBottomWindowCalcTime() { return ctx_.testControl.Coastdown.Results[1].CalcTime; }
float clsMahaInterface::CDTestBottomWindowActualTime() { return ctx_.testControl.Coastdown.Results[1].ActualTime; }
float clsMahaInterface::CDTestBottomWindowActualTopSpeed() { return ctx_.testControl.Coastdown.Results[1].ActualTopSpeed; }
float clsMahaInterface::CDTestBottomWindowActualBottomSpeed() { return ctx_.testControl.Coastdown.Results[1].ActualBottomSpeed; }
float clsMahaInterface::CDTestBottomWindowActualHP() { return ctx_.testControl.Coastdown.Results[1].ActualHP; }

}  // namespace quorlex
