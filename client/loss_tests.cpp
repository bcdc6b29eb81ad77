#include "client/loss_tests.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/coast_figures.h"
#include "client/coastdown_results.h"

namespace quorlex::client {
namespace {

constexpr std::int32_t kParasiticsIndex = 2;
constexpr std::int32_t kCoastdownIndex = 3;
// The server drives the rolls this far above a window's top before the coast.
constexpr float kAboveTopMph = 2.0f;
// A low window's load that means: no low window.
constexpr float kNoLowWindowHp = -55.0f;

std::string Mph(double v) {
  char text[16];
  std::snprintf(text, sizeof text, "%.0f", v);
  return text;
}

std::string Fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

QJsonObject Point(double mph, double hp) { return {{"speedMph", mph}, {"lossHp", hp}}; }

class ParasiticsFollower : public TestFollower {
 public:
  void Follow(clsMahaInterface& maha, const ReadingSample& s, std::optional<double> updateSeconds) override {
    if (!weightLb_) weightLb_ = maha.TWDEquivalentWeight();
    motorOn_ = maha.WarmupMotorEnable();
    speed_ = s.speedMph;
    if (motorOn_) sawMotorOn_ = true;
    // The coast begins where the test switches the motor off.
    if (sawMotorOn_ && !motorOn_ && !coasting_) {
      coasting_ = true;
      coastFromMph_ = s.speedMph;
    }
    if (coasting_ && WindowsDone() == timers_.size() && brakeFromMph_ <= 0) brakeFromMph_ = s.speedMph;
    if (coasting_ && updateSeconds) {
      for (CrossingTimer& t : timers_) t.Add(*updateSeconds, s.speedMph);
    }
  }

  std::string Stage() const override {
    const double holdMph = kParasiticWindows.front().highMph + kAboveTopMph;
    if (!coasting_) {
      if (!motorOn_) return "starting";
      return speed_ >= holdMph ? "holding " + Mph(holdMph) + " mph" : "driving the rolls up to " + Mph(holdMph) + " mph";
    }
    const std::size_t i = WindowsDone();
    if (i == timers_.size()) return "braking to rest, fitting the curve";
    if (i == 0 && speed_ > kParasiticWindows.front().highMph) {
      return "coasting to the first window (" + Mph(kParasiticWindows.front().highMph) + " mph)";
    }
    const SpeedWindow& w = kParasiticWindows[i];
    return "coasting, window " + std::to_string(i + 1) + " of 5 (" + Mph(w.highMph) + "-" + Mph(w.lowMph) + " mph)";
  }

  // Each stage's own way: up to the hold speed, down to the first window, through the
  // windows, down to rest.
  std::optional<TestProgress> Progress() const override {
    const double holdMph = kParasiticWindows.front().highMph + kAboveTopMph;
    const double firstTop = kParasiticWindows.front().highMph;
    if (!coasting_) {
      if (!motorOn_) return std::nullopt;
      return TestProgress{speed_ / holdMph, "to " + Mph(holdMph) + " mph"};
    }
    const std::size_t done = WindowsDone();
    if (done == timers_.size()) {
      return TestProgress{brakeFromMph_ > 0 ? 1.0 - speed_ / brakeFromMph_ : 0.0,
                          std::to_string(done) + " of " + std::to_string(done) + " windows timed; to rest"};
    }
    if (done == 0 && speed_ > firstTop) {
      const double span = coastFromMph_ - firstTop;
      return TestProgress{span > 0 ? (coastFromMph_ - speed_) / span : 0.0, "to " + Mph(firstTop) + " mph"};
    }
    return TestProgress{double(done) / double(timers_.size()),
                        std::to_string(done) + " of " + std::to_string(timers_.size()) + " windows"};
  }

  bool Results(clsMahaInterface& maha, bool completed, std::ostream& table, QJsonObject& json) override {
    if (!completed) {
      table << "  Losses                 none found: the server keeps the ones it had\n";
      return true;
    }
    const double k = TorqueHpConstant(maha.RollDiameter());
    const LossCurve curve{maha.TWDTorqueVsMPHCurveA(), maha.TWDTorqueVsMPHCurveB(), maha.TWDTorqueVsMPHCurveC()};
    double topMph = maha.ParasiticsTestTopSpeedMPH();
    if (!(topMph > 0)) topMph = kParasiticWindows.front().highMph;

    QJsonArray curvePoints;
    for (int v = 0; v <= static_cast<int>(std::floor(topMph)); ++v) curvePoints.append(Point(v, curve.Hp(v, k)));
    QJsonArray windows;
    table << "  Loss at 15 mph         " << Fixed(curve.Hp(15, k), 2) << " hp\n";
    table << "  Loss at 25 mph         " << Fixed(curve.Hp(25, k), 2) << " hp\n";
    table << "  Loss torque curve      " << Fixed(curve.a, 4) << " + " << Fixed(curve.b, 5) << " v + "
          << Fixed(curve.c, 6) << " v^2 ft-lb (v in mph)\n";
    table << "  Window      Coast time   Measured loss   On the curve\n";
    for (std::size_t i = 0; i < timers_.size(); ++i) {
      const SpeedWindow& w = kParasiticWindows[i];
      const std::optional<double> seconds = timers_[i].Seconds();
      char row[128];
      if (seconds) {
        const double hp = CoastHp(w.highMph, w.lowMph, *seconds, weightLb_);
        windows.append(Point(w.midMph, hp));
        std::snprintf(row, sizeof row, "  %2.0f-%-2.0f mph   %8.2f s   %10.2f hp   %9.2f hp\n", w.highMph, w.lowMph,
                      *seconds, hp, curve.Hp(w.midMph, k));
      } else {
        std::snprintf(row, sizeof row, "  %2.0f-%-2.0f mph   %10s   %13s   %9.2f hp\n", w.highMph, w.lowMph, "not seen",
                      "", curve.Hp(w.midMph, k));
      }
      table << row;
    }
    table << "  Loss curve (hp)  ";
    for (int v = 0; v <= static_cast<int>(topMph); v += 5) table << " " << v << " mph " << Fixed(curve.Hp(v, k), 2);
    table << "\n";
    json.insert("losses", QJsonObject{{"hp15", curve.Hp(15, k)},
                                      {"hp25", curve.Hp(25, k)},
                                      {"curve", curvePoints},
                                      {"windows", windows}});
    return true;
  }

 private:
  std::size_t WindowsDone() const {
    std::size_t done = 0;
    while (done < timers_.size() && timers_[done].Done()) ++done;
    return done;
  }

  std::vector<CrossingTimer> timers_ = [] {
    std::vector<CrossingTimer> timers;
    for (const SpeedWindow& w : kParasiticWindows) timers.emplace_back(w.highMph, w.lowMph);
    return timers;
  }();
  float weightLb_ = 0;
  float speed_ = 0;
  float coastFromMph_ = 0;
  float brakeFromMph_ = 0;
  bool motorOn_ = false;
  bool sawMotorOn_ = false;
  bool coasting_ = false;
};

struct CoastWindow {
  const char* name;
  float top, bottom, hp;
};

class CoastdownFollower : public TestFollower {
 public:
  explicit CoastdownFollower(double tolerancePercent) : tolerance_(tolerancePercent) {}

  void Follow(clsMahaInterface& maha, const ReadingSample& s, std::optional<double>) override {
    if (windows_.empty()) {
      windows_.push_back({"high", maha.CDTestHiWinTopSpeed(), maha.CDTestHiWinBottomSpeed(), maha.CDTestHiWinTargetLoadHP()});
      // The server runs the low window when its load is 0 or more.
      const float lowHp = maha.CDTestLoWinTargetLoadHP();
      if (lowHp >= 0) windows_.push_back({"low", maha.CDTestLoWinTopSpeed(), maha.CDTestLoWinBottomSpeed(), lowHp});
    }
    motorOn_ = maha.WarmupMotorEnable();
    speed_ = s.speedMph;
    if (pass_ >= windows_.size()) return;
    const CoastWindow& w = windows_[pass_];
    switch (phase_) {
      case Phase::Up:
        if (motorOn_) sawMotorOn_ = true;
        // The absorber's regulator takes over from the motor for the loaded coast.
        if (sawMotorOn_ && !motorOn_) phase_ = Phase::Coast;
        break;
      case Phase::Coast:
        if (speed_ < w.bottom - 1.0f) phase_ = Phase::Braking;
        break;
      case Phase::Braking:
        if (motorOn_) {
          ++pass_;
          phase_ = Phase::Up;
          sawMotorOn_ = true;
        }
        break;
    }
  }

  std::string Stage() const override {
    if (windows_.empty()) return "starting";
    if (pass_ >= windows_.size()) return "braking to rest";
    const CoastWindow& w = windows_[pass_];
    const std::string which = std::string(w.name) + " window: ";
    switch (phase_) {
      case Phase::Up:
        return which + (motorOn_ ? "driving the rolls up to " + Mph(w.top + kAboveTopMph) + " mph" : "starting");
      case Phase::Coast:
        return which + "loaded coast " + Mph(w.top) + "-" + Mph(w.bottom) + " mph at " + Fixed(w.hp, 1) + " hp";
      case Phase::Braking:
        break;
    }
    return which + "braking to rest";
  }

  std::optional<TestProgress> Progress() const override {
    if (windows_.empty()) return std::nullopt;
    std::size_t done = std::min(pass_ + (phase_ == Phase::Braking ? 1 : 0), windows_.size());
    double part = double(done);
    if (pass_ < windows_.size() && phase_ == Phase::Coast) {
      const CoastWindow& w = windows_[pass_];
      part += std::clamp((w.top - speed_) / (w.top - w.bottom), 0.0f, 1.0f);
    }
    return TestProgress{part / double(windows_.size()),
                        std::to_string(done) + " of " + std::to_string(windows_.size()) + " windows"};
  }

  bool Results(clsMahaInterface& maha, bool completed, std::ostream& table, QJsonObject& json) override {
    if (!completed) {
      table << "  Windows                no results: a coastdown that does not complete saves none\n";
      return true;
    }
    QJsonArray windows;
    bool allPass = true;
    table << "  Window   Speeds          Load      Calculated   Actual     Delta      Percent   Within " << Fixed(tolerance_, 1)
          << " %\n";
    for (const CoastWindowResult& w : LastCoastdownResults(maha)) {
      const bool pass = w.Passes(tolerance_);
      allPass = allPass && pass;
      QJsonObject window = CoastWindowJson(w);
      window.insert("pass", pass);
      windows.append(window);
      char row[192];
      std::snprintf(row, sizeof row, "  %-6s %5.1f-%-5.1f mph  %5.1f hp  %8.2f s  %8.2f s  %+7.2f s  %7.2f %%   %s\n",
                    w.name.c_str(), w.topMph, w.bottomMph, w.hp, w.calculatedSeconds, w.actualSeconds, w.DeltaSeconds(),
                    w.Percent(), pass ? "PASS" : "FAIL");
      table << row;
    }
    table << "  Coastdown check        " << (allPass ? "PASS" : "FAIL") << " (tolerance " << Fixed(tolerance_, 1)
          << " % of the calculated time)\n";
    json.insert("windows", windows);
    json.insert("tolerancePercent", tolerance_);
    json.insert("pass", allPass);
    return allPass;
  }

 private:
  enum class Phase { Up, Coast, Braking };
  double tolerance_;
  std::vector<CoastWindow> windows_;
  std::size_t pass_ = 0;
  Phase phase_ = Phase::Up;
  float speed_ = 0;
  bool motorOn_ = false;
  bool sawMotorOn_ = false;
};

}  // namespace

TestRun ParasiticsRun() {
  TestRun run;
  run.name = "parasitics";
  run.key = "parasitics";
  run.index = kParasiticsIndex;
  run.follower = std::make_shared<ParasiticsFollower>();
  return run;
}

TestRun CoastdownRun(const std::vector<float>& high, const std::vector<float>& low, bool noLow, double tolerancePercent) {
  TestRun run;
  run.name = "coastdown";
  run.key = "coastdown";
  run.index = kCoastdownIndex;
  run.follower = std::make_shared<CoastdownFollower>(tolerancePercent);
  run.setParameters = [high, low, noLow](clsMahaInterface& maha) {
    // A window not given keeps the server's.
    const std::vector<float> h =
        high.empty() ? std::vector<float>{maha.CDTestHiWinTopSpeed(), maha.CDTestHiWinBottomSpeed(),
                                          maha.CDTestHiWinTargetLoadHP()}
                     : high;
    std::vector<float> l =
        low.empty() ? std::vector<float>{maha.CDTestLoWinTopSpeed(), maha.CDTestLoWinBottomSpeed(),
                                         maha.CDTestLoWinTargetLoadHP()}
                    : low;
    if (noLow) l[2] = kNoLowWindowHp;
    RequireAccepted(maha, "SetCoastdownTestParameters", maha.SetCoastdownTestParameters(h[0], h[1], h[2], l[0], l[1], l[2]));
  };
  return run;
}

}  // namespace quorlex::client
