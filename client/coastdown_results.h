#pragma once

#include <QJsonObject>

#include <string>
#include <vector>

#include "maha_proxy.h"

namespace quorlex::client {

// How far a window's measured coast may be from the calculated one and still pass,
// unless --tolerance says otherwise.
inline constexpr double kDefaultCoastTolerancePercent = 7.0;

// One window of the last completed coastdown, as the server keeps it.
struct CoastWindowResult {
  std::string name;  // "high" or "low"
  double topMph = 0, bottomMph = 0, hp = 0;
  double calculatedSeconds = 0, actualSeconds = 0;

  double DeltaSeconds() const { return actualSeconds - calculatedSeconds; }
  // |delta| against the calculated time; 0 where there is no calculated time (no load).
  double Percent() const;
  bool Passes(double tolerancePercent) const { return calculatedSeconds > 0 && Percent() <= tolerancePercent; }
};

// A window as the JSON objects carry it: name, speeds, load, both times, delta, percent.
QJsonObject CoastWindowJson(const CoastWindowResult& w);

// The windows of the last completed coastdown that ran, high first; none when no
// coastdown has completed.
std::vector<CoastWindowResult> LastCoastdownResults(clsMahaInterface& maha);

}  // namespace quorlex::client
