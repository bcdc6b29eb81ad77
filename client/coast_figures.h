#pragma once

#include <array>
#include <optional>
#include <vector>

namespace quorlex::client {

// The power in hp that weight lb absorbs when it coasts from topMph to bottomMph in
// seconds (0 for no time); the same formula gives the time for a power.
double CoastHp(double topMph, double bottomMph, double seconds, double weightLb);

// ft-lb at the rolls = hp × K ÷ mph, for the roll diameter in inches the server reports.
double TorqueHpConstant(double rollDiameterIn);

// A loss-torque curve in ft-lb against mph: a + b·v + c·v².
struct LossCurve {
  double a = 0, b = 0, c = 0;
  double TorqueFtLb(double mph) const { return a + b * mph + c * mph * mph; }
  double Hp(double mph, double k) const { return k > 0 ? TorqueFtLb(mph) * mph / k : 0; }
};

// The parasitic-loss test's five windows in mph, in the order the coast meets them.
struct SpeedWindow {
  double highMph, midMph, lowMph;
};
inline constexpr std::array<SpeedWindow, 5> kParasiticWindows{
    {{30, 28, 26}, {25, 23, 21}, {20, 18, 16}, {15, 13, 11}, {10, 8, 6}}};

// Times a falling speed through a window from the updates of the readings: each
// crossing is placed between the two updates around it.
class CrossingTimer {
 public:
  CrossingTimer(double highMph, double lowMph) : high_(highMph), low_(lowMph) {}
  // One update: its time in seconds and its speed.
  void Add(double seconds, double mph);
  bool Started() const { return highAt_.has_value(); }
  bool Done() const { return lowAt_.has_value(); }
  // The time from the high to the low crossing, once both are seen.
  std::optional<double> Seconds() const;

 private:
  double high_, low_;
  std::optional<double> lastSeconds_, lastMph_;
  std::optional<double> highAt_, lowAt_;
};

}  // namespace quorlex::client
