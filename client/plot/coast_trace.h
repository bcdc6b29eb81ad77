#pragma once

#include <QPointF>
#include <vector>

#include "client/plot/run_results.h"
#include "client/reading_sample.h"

namespace quorlex::client {

// The coastdown test's index, as the recording's test column holds it.
inline constexpr std::int32_t kCoastdownTest = 3;

// A window's coast as recorded: the rows of the window's own pass of the coastdown (the
// high window's the first, the low window's the second, each pass ending at rest) where
// the speed falls from the window's top to its bottom, as (seconds since the top speed
// was passed, mph). The row before the top is passed and the first at or below the
// bottom are included, so the trace spans the whole window. The high pass falls through
// the low window's speeds too, while it is braked to rest; that fall is not the low
// window's coast. Empty when the recording holds no such fall.
std::vector<QPointF> RecordedCoast(const std::vector<ReadingSample>& samples, const CoastWindow& window);

// The coast the test expected: the rolls shedding the window's constant power, so that
// their energy, and with it the square of the speed, falls evenly over the calculated
// time. steps + 1 points from the top to the bottom.
std::vector<QPointF> CalculatedCoast(const CoastWindow& window, int steps);

}  // namespace quorlex::client
