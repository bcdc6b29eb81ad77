#pragma once

#include <vector>

#include "client/dyno_test_run.h"

namespace quorlex::client {

// The parasitic-loss test: driven up to 32 mph, then one free coast through the five
// windows, which quorlexctl times itself from the readings; the losses are the curve the
// server fitted.
TestRun ParasiticsRun();

// The coastdown check. high and low are TOP BOTTOM HP, empty for the server's current
// window; noLow runs the high window only. Each window passes when its actual coast
// time is within tolerancePercent of the calculated one; the check passes when each
// window does.
TestRun CoastdownRun(const std::vector<float>& high, const std::vector<float>& low, bool noLow, double tolerancePercent);

}  // namespace quorlex::client
