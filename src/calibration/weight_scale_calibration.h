#pragma once

namespace quorlex {

class ProcessContext;

// One tick of the weight scale calibration, called by the update cycle while
// ActiveCalibration is 2: with the lifts up, each side in turn takes the empty tray as
// tare and five weights as the nominal load, and gets a new amplification from their
// ratio; frmWSCal guides the operator.
void PerformWeightScaleCalibration(ProcessContext& ctx);

}  // namespace quorlex
