#pragma once

#include <cstdint>

#include "core/enumerations.h"

namespace quorlex {

class ProcessContext;

// Fills in the update cycle's ticks of the two calibrations, by ActiveCalibration.
void InstallCalibrationProcedures(ProcessContext& ctx);

// Whether SpanAnalogInput starts a calibration for this input: the load cell (1) or
// either weight scale (3, 4; both sides are calibrated together).
bool IsCalibratedInput(std::int32_t WhichInput);

// Sets the calibration state so that the update cycle's next pass starts the
// calibration of the input; a calibration already running starts again at step 0.
void StartCalibration(ProcessContext& ctx, std::int32_t WhichInput);

// Ends a running calibration as an Abort would, also one whose window has not opened
// yet; the update cycle's next ticks close it.
void RequestCalibrationEnd(ProcessContext& ctx);

// Ends a running calibration Aborted at once with its closing step, for when the update
// cycle stands still (a run-time error ended its last tick) and will give it no tick.
void CloseCalibrationNow(ProcessContext& ctx);

}  // namespace quorlex
