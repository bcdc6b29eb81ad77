#pragma once

#include <cstdint>
#include <string>

namespace quorlex {

class ProcessContext;

// The tick at which the speed crossed `target`, on the line through the earlier sample
// (x1 ticks, y1 mph) and the later one (x2, y2). The difference of the ticks, the slope
// and the intercept are held in single precision; equal ticks give x2. A line without
// slope raises RuntimeError 11 "Division by zero", a value beyond a Single 6 "Overflow".
double InterpolateCrossingTick(double y1, double y2, double x1, double x2, float target);

// The crossing of `target` between the two latest stored speed samples, as a whole tick
// (halves to even); the latest sample's tick when the interpolation fails.
std::int32_t CrossingTickFromStore(ProcessContext& ctx, float target);

// "PP-Pas:" trace line of one crossing.
std::string CrossingLine(const ProcessContext& ctx, std::int16_t pass, float target, std::int32_t tick);

}  // namespace quorlex
