#pragma once

#include <cstdint>

namespace quorlex {

// Process-wide state of the calibrations: the running one and its completion status.
struct CalibrationState {
  // Running calibration selector; 0 = none.
  std::int32_t ActiveCalibration = 0;
  // Completion status (Completed until a calibration starts) and the abort request.
  std::int16_t LCWS_CS = 3;
  bool CalAbort = false;
};

}  // namespace quorlex
