#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/cls_average.h"
#include "platform/local_date_time.h"

namespace quorlex {

// What one coastdown window measured. Date, Run, CalcTime, ActualTime, ActualTopSpeed,
// ActualBottomSpeed and ActualHP are kept in the settings file.
struct CoastdownResult {
  bool Run = false;
  LocalDateTime Date;
  float CalcTime = 0.0f;
  float ActualTime = 0.0f;
  float StopwatchTime = 0.0f;
  std::int32_t TickTime = 0;
  float ActualTopSpeed = 0.0f;
  float ActualBottomSpeed = 0.0f;
  float ActualHP = 0.0f;
  float Time_Delta = 0.0f;
  float Percent_Delta = 0.0f;
};

// Work fields of the coastdown, kept between ticks, and the results of both windows
// (index 0 the high window, 1 the low one).
struct CoastdownWork {
  bool Aborted = false;
  // 1 for the high window's pass, 2 for the low window's.
  std::int16_t Pass = 0;
  std::int32_t HighTick = 0;
  std::int32_t LowTick = 0;
  // Whether the current window's stopwatch read came through.
  bool StopwatchRead = false;
  // The loaded coast's moving average of the power reading, from the regulator's start
  // to the window's results.
  std::optional<clsAverage> Power;
  std::array<CoastdownResult, 2> Results{};
};

}  // namespace quorlex
