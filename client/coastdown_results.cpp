/*
 * Collects the windows of a coastdown from the server's figures and lays each one out as JSON with
 * its deviation.
 */
#include "client/coastdown_results.h"

#include <cmath>

namespace quorlex::client {

double CoastWindowResult::Percent() const {
  // The absolute value makes a fast coast count like a slow one: 9.29 s against 10 s gives 7.1. A
  // calculated time of 0 skips the division.
  return calculatedSeconds != 0 ? std::fabs(DeltaSeconds() * 100.0 / calculatedSeconds) : 0.0;
}

QJsonObject CoastWindowJson(const CoastWindowResult& w) {
  return {{"name", QString::fromStdString(w.name)},
          {"topMph", w.topMph},
          {"bottomMph", w.bottomMph},
          {"hp", w.hp},
          {"calculatedSeconds", w.calculatedSeconds},
          {"actualSeconds", w.actualSeconds},
          {"deltaSeconds", w.DeltaSeconds()},
          {"percent", w.Percent()}};
}

std::vector<CoastWindowResult> LastCoastdownResults(clsMahaInterface& maha) {
  std::vector<CoastWindowResult> windows;
  // A window that did not run is left out, so the first entry may be the low one; tell them apart
  // by name, not by index.
  if (maha.CDTestTopWindowRun()) {
    // The values fill CoastWindowResult by position, calculated time before actual time; swapping
    // those two would still compile but turn the sign of the delta.
    windows.push_back({"high", maha.CDTestTopWindowActualTopSpeed(), maha.CDTestTopWindowActualBottomSpeed(),
                       maha.CDTestHiWinTargetLoadHP(), maha.CDTestTopWindowCalcTime(), maha.CDTestTopWindowActualTime()});
  }
  if (maha.CDTestBottomWindowRun()) {
    windows.push_back({"low", maha.CDTestBottomWindowActualTopSpeed(), maha.CDTestBottomWindowActualBottomSpeed(),
                       maha.CDTestLoWinTargetLoadHP(), maha.CDTestBottomWindowCalcTime(),
                       maha.CDTestBottomWindowActualTime()});
  }
  return windows;
}

}  // namespace quorlex::client
