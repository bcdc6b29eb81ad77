#pragma once

#include <cstdint>
#include <string>

#include "core/wizard_screen.h"
#include "core/tick_count.h"

namespace quorlex {

class ProcessContext;

// What the load cell and the weight scale procedures share: their steps 900 and 901,
// the abort rule, the lifts as the status record reports them, tick arithmetic.

inline constexpr std::int16_t kCalFinishStep = 900;
inline constexpr std::int16_t kCalCloseStep = 901;

// Written with the DynTst switch on.
void TraceCalibration(ProcessContext& ctx, const std::string& line);

// Loads the wizard window, raised to the front by whoever renders it, and marks it
// shown.
void OpenCalibrationWizard(ProcessContext& ctx, WizardForm form);

// A calibration whose controller has answered nothing for this long, with the update
// cycle polling, ends Aborted: it cannot go on without its readings, and a wizard that
// no longer moves must not hold the dynamometer. A healthy controller answers several
// polls a second.
inline constexpr std::int32_t kCalibrationSilenceMs = 15000;

// At the start of each tick, before the abort rule: requests the end of a calibration
// whose controller has gone silent (window open or not), and says so in the log once.
void EndOnSilentController(ProcessContext& ctx);

// The abort rule at the start of each tick. With the window open an abort moves to
// step 900, then one step on. Before it opens a click left from an earlier window is
// dropped, but a host's end request closes the calibration at once.
void ApplyCalAbort(ProcessContext& ctx);

// Whether the serial port is open; a device gone from under it closes it.
bool PortTakesFrames(ProcessContext& ctx);

bool CalLiftsUp(ProcessContext& ctx);
bool CalLiftsDown(ProcessContext& ctx);

// Issues one device command from the tick; false when the port refused it, and the
// step then tries again on its next tick.
bool IssueCalCommand(ProcessContext& ctx, std::int32_t Command, std::uint8_t VarNum = 0, float Value = 0.0f);

// The band-step rule: outside the band the screen without Continue and a red value
// display, inside it the screen with Continue and a blue display, each shown once.
// Returns whether the step's exit is due (inside the band with Continue pressed);
// CalContinue is left as it is, so a press made before the reading left the band
// still counts when it comes back.
using BandScreen = void (*)(CalibrationWizard&, bool);
bool BandStep(ProcessContext& ctx, bool inBand, BandScreen screen, int display, bool& OutOfBandShown,
              bool& InBandShown);

// Step 900: every ending sends "Auto Offset Adjust Normal" once, and stays while the
// abort is set so that the next tick's abort rule moves it to 901.
void CalFinishStep(ProcessContext& ctx);

// Step 901: closes the window and sets the completion status.
void CalCloseStep(ProcessContext& ctx, const std::string& completedTrace, const std::string& abortedTrace);

}  // namespace quorlex
