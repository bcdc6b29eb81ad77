#pragma once

namespace quorlex {

class ProcessContext;

// One tick of the load cell calibration, called by the update cycle while
// ActiveCalibration is 1. The controller adjusts zero, amplification and offset
// itself; the procedure sends its commands at the right moments, checks the torque
// reading against each step's band and guides the operator through frmLCCal.
void PerformLoadCellCalibration(ProcessContext& ctx);

}  // namespace quorlex
