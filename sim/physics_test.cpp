// The machine's physics against closed forms.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "sim/controller.h"
#include "sim/sim_units.h"

namespace quorlex::sim {
namespace {

constexpr double kMsPerMph = 0.44704;
constexpr double kNPerLbf = 4.4482216152605;

// Loss force in N of a curve in the controller's form (hp at v/50, (v/50)², (v/50)³).
double LossN(const LossCurve& c, double mph) {
  return 375.0 * (c.a_hp / 50 + c.b_hp * mph / 2500 + c.c_hp * mph * mph / 125000) * kNPerLbf;
}

// Time to coast from high to low mph under a retarding force (N), by Simpson's rule.
double CoastSeconds(double mass_kg, double high, double low, const std::function<double(double)>& force_n) {
  const int n = 20000;
  const double h = (high - low) / n;
  double sum = 0;
  for (int i = 0; i <= n; ++i) {
    const double mph = low + i * h;
    const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
    sum += w * mass_kg / force_n(mph);
  }
  return sum * h / 3 * kMsPerMph;
}

// The coast-down formula: seconds for weight w lb to coast from h to l mph absorbing hp.
double CoastdownFormulaSeconds(double h, double l, double hp, double w_lb) {
  return (h * h - l * l) * (w_lb / 32.17405) * 0.5 * (5280.0 / 3600.0) * (5280.0 / 3600.0) / (hp * 550);
}

HostRequest Command(char c) {
  HostRequest r;
  r.command = c;
  return r;
}

// Runs the controller step by step and notes when its speed falls through targets,
// interpolating inside the step.
class Coast {
 public:
  explicit Coast(Controller& c) : c_(c) {}
  // Seconds at which the speed first fell below each target.
  std::vector<double> Crossings(const std::vector<double>& targets, double until_mph) {
    std::vector<double> at(targets.size(), -1);
    double t0 = c_.SecondsNow(), v0 = c_.MeasuredSpeedMph();
    while (v0 > until_mph && c_.SecondsNow() < 600) {
      c_.AdvanceTo(c_.NowMicros() + c_.Config().step_micros);
      const double t1 = c_.SecondsNow(), v1 = c_.MeasuredSpeedMph();
      for (std::size_t i = 0; i < targets.size(); ++i) {
        if (at[i] < 0 && v0 >= targets[i] && v1 < targets[i]) at[i] = t0 + (targets[i] - v0) / (v1 - v0) * (t1 - t0);
      }
      t0 = t1;
      v0 = v1;
    }
    return at;
  }

 private:
  Controller& c_;
};

struct Window {
  double high, low;
};
const Window kWindows[] = {{30, 26}, {25, 21}, {20, 16}, {15, 11}, {10, 6}};

TEST(PhysicsTest, FreeCoastFollowsTheTrueLossCurve) {
  SimConfig config;
  config.true_losses = {2.4, 1.1, 1.9};
  Controller c(config);
  // The stored coefficients play no part in a free coast.
  c.Variables()[51] = 0;
  c.Variables()[52] = 0;
  c.Variables()[53] = 0;
  c.SetRollSpeedMph(32);
  std::vector<double> targets;
  for (const Window& w : kWindows) {
    targets.push_back(w.high);
    targets.push_back(w.low);
  }
  const std::vector<double> at = Coast(c).Crossings(targets, 5);
  for (std::size_t i = 0; i < std::size(kWindows); ++i) {
    const Window& w = kWindows[i];
    const double expected = CoastSeconds(config.roll_mass_kg, w.high, w.low,
                                         [&](double mph) { return LossN(config.true_losses, mph); });
    const double measured = at[2 * i + 1] - at[2 * i];
    EXPECT_NEAR(measured, expected, 0.005 * expected) << w.high << "-" << w.low;
  }
}

// A parasitic-loss determination against the machine: the device stopwatch times a
// free coast through each window, the coast-down formula turns each time into a loss
// power, and a quadratic fit of loss torque against speed gives the coefficients in
// the controller's form. They come out as the machine's true losses.
TEST(PhysicsTest, WindowedCoastTimesRecoverTheTrueLossCoefficients) {
  SimConfig config;
  config.true_losses = {2.4, 1.1, 1.9};
  Controller c(config);
  const double weight_lb = c.Variables()[6] * 2.20462;
  c.SetRollSpeedMph(32);
  std::vector<double> x, y;
  for (const Window& w : kWindows) {
    c.Variables()[207] = w.high;
    c.Variables()[208] = w.low;
    c.Execute(Command('I'));
    c.Execute(Command('H'));
    while (c.MeasuredSpeedMph() >= w.low - 0.1) c.AdvanceTo(c.NowMicros() + 50'000);
    const double t = c.Stopwatch1().Seconds(c.SecondsNow());
    const double hp = CoastdownFormulaSeconds(w.high, w.low, t, weight_lb);  // roles of t and hp swap
    const double centre = (w.high + w.low) / 2;
    x.push_back(centre);
    y.push_back(hp * 375 / centre);  // loss force in lbf at the centre speed
  }
  // Least squares y = c0 + c1 x + c2 x² through the five windows.
  double m[3][4] = {};
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double p[3] = {1, x[i], x[i] * x[i]};
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) m[r][k] += p[r] * p[k];
      m[r][3] += p[r] * y[i];
    }
  }
  for (int r = 0; r < 3; ++r) {
    for (int q = r + 1; q < 3; ++q) {
      const double f = m[q][r] / m[r][r];
      for (int k = r; k < 4; ++k) m[q][k] -= f * m[r][k];
    }
  }
  double coef[3];
  for (int r = 2; r >= 0; --r) {
    double sum = m[r][3];
    for (int k = r + 1; k < 3; ++k) sum -= m[r][k] * coef[k];
    coef[r] = sum / m[r][r];
  }
  // Force 375·(A/50 + B·v/2500 + C·v²/125000) lbf.
  EXPECT_NEAR(coef[0] * 50 / 375, config.true_losses.a_hp, 0.005 * config.true_losses.a_hp);
  EXPECT_NEAR(coef[1] * 2500 / 375, config.true_losses.b_hp, 0.01 * config.true_losses.b_hp);
  EXPECT_NEAR(coef[2] * 125000 / 375, config.true_losses.c_hp, 0.01 * config.true_losses.c_hp);
}

TEST(PhysicsTest, StopwatchTimesTheCrossingWithinOneStep) {
  Controller c;
  c.Variables()[207] = 25;
  c.Variables()[208] = 21;
  c.Variables()[232] = 23;
  c.SetRollSpeedMph(27);
  c.Execute(Command('H'));
  EXPECT_TRUE(c.Stopwatch1().Armed());
  const std::vector<double> at = Coast(c).Crossings({25, 23, 21}, 20);
  const double step = c.Config().step_micros * 1e-6;
  EXPECT_NEAR(c.Stopwatch1().Seconds(c.SecondsNow()), at[2] - at[0], step);
  EXPECT_NEAR(c.Stopwatch1().InterSeconds(), at[1] - at[0], step);
  EXPECT_FALSE(c.Stopwatch1().Running());
  c.Execute(Command('I'));
  EXPECT_EQ(c.Stopwatch1().Seconds(c.SecondsNow()), 0.0);
}

TEST(PhysicsTest, StopwatchArmedBelowItsStartSpeedWaitsForACrossing) {
  Controller c;
  c.Variables()[207] = 30;
  c.Variables()[208] = 26;
  c.SetRollSpeedMph(28);
  c.Execute(Command('H'));
  c.AdvanceTo(10'000'000);
  EXPECT_FALSE(c.Stopwatch1().Running());
  EXPECT_EQ(c.Stopwatch1().Seconds(c.SecondsNow()), 0.0);
}

class LoadedCoastTest : public ::testing::Test {
 protected:
  LoadedCoastTest() {
    // True losses that the controller's whole-number coefficients can hold exactly.
    config.true_losses = LossCurve::FromRaw(179, 112, 97);
  }
  // Coasts from 32 mph with the ASM regulator absorbing 8 hp at 25 mph; returns the
  // stopwatch's 30-to-20 time.
  double LoadedCoastSeconds(double a_raw, double b_raw, double c_raw) {
    Controller c(config);
    auto& v = c.Variables();
    v[51] = a_raw;
    v[52] = b_raw;
    v[53] = c_raw;
    v[228] = 8;
    v[229] = 0;
    v[230] = 25;
    v[207] = 30;
    v[208] = 20;
    c.SetRollSpeedMph(32);
    c.Execute(Command('H'));
    c.Execute(Command('4'));
    while (c.MeasuredSpeedMph() > 19 && c.SecondsNow() < 300) c.AdvanceTo(c.NowMicros() + 100'000);
    return c.Stopwatch1().Seconds(c.SecondsNow());
  }
  SimConfig config;
};

TEST_F(LoadedCoastTest, WithTheTrueLossesStoredTheCoastTakesTheFormulasTime) {
  const double expected = CoastdownFormulaSeconds(30, 20, 8, 1000 * 2.20462);
  EXPECT_NEAR(LoadedCoastSeconds(179, 112, 97), expected, 0.01 * expected);
}

TEST_F(LoadedCoastTest, WithNoLossesStoredTheCoastIsShortenedByTheLosses) {
  const double absorbed_n = 8 * 375.0 / 25 * kNPerLbf;
  const double expected = CoastSeconds(config.roll_mass_kg, 30, 20,
                                       [&](double mph) { return absorbed_n + LossN(config.true_losses, mph); });
  const double measured = LoadedCoastSeconds(0, 0, 0);
  EXPECT_NEAR(measured, expected, 0.01 * expected);
  EXPECT_LT(measured, 0.95 * CoastdownFormulaSeconds(30, 20, 8, 1000 * 2.20462));
}

// A noiseless machine whose stored loss coefficients are its true losses.
class CalibratedMachineTest : public ::testing::Test {
 protected:
  CalibratedMachineTest() {
    v[51] = 179;
    v[52] = 112;
    v[53] = 97;
  }
  static SimConfig Config() {
    SimConfig config;
    config.true_losses = LossCurve::FromRaw(179, 112, 97);
    config.noise = {};
    return config;
  }
  SimConfig config = Config();
  Controller c{config};
  StoredVariables& v = c.Variables();
};

TEST_F(CalibratedMachineTest, TorqueRegulatorBrakesWithItsTargetAndShowsIt) {
  v[201] = 150;  // lbf
  c.SetRollSpeedMph(40);
  c.Execute(Command('2'));
  c.AdvanceTo(1'000'000);
  const double mph0 = c.MeasuredSpeedMph();
  double force = 0;
  c.ReadVariable(231, force);
  EXPECT_NEAR(force, 150, 0.5);
  c.AdvanceTo(2'000'000);
  const double decel_expected = 150 * kNPerLbf / config.roll_mass_kg / kMsPerMph;  // mph/s
  EXPECT_NEAR(mph0 - c.MeasuredSpeedMph(), decel_expected, 0.02 * decel_expected);
  double power = 0;
  c.ReadVariable(211, power);
  EXPECT_NEAR(power, 150 * c.MeasuredSpeedMph() / 375, 0.05);
}

TEST_F(CalibratedMachineTest, AsmRegulatorAbsorbsTheRoadLoadLessTheTyresShare) {
  v[228] = 10;  // TRL hp
  v[229] = 2;   // GTRL hp, taken by the tyres on a real vehicle
  v[230] = 25;
  c.SetRollSpeedMph(25.5);
  c.Execute(Command('4'));
  c.AdvanceTo(10'000);
  double force = 0, power = 0;
  c.ReadVariable(231, force);
  c.ReadVariable(211, power);
  EXPECT_NEAR(force, 10 * 375.0 / 25, 0.5) << "the reading shows the whole road load";
  EXPECT_NEAR(power, force * c.MeasuredSpeedMph() / 375, 0.01);
  const double mph0 = c.MeasuredSpeedMph();
  c.AdvanceTo(510'000);
  const double decel_expected = 8 * 375.0 / 25 * kNPerLbf / config.roll_mass_kg / kMsPerMph * 0.5;
  EXPECT_NEAR(mph0 - c.MeasuredSpeedMph(), decel_expected, 0.02 * decel_expected);
}

TEST(PhysicsTest, ConstantForceRegulatorsShowTheirTargetInTheForceReading) {
  struct Case {
    char command;
    int variable;
    double value;
    double force_lbf;
  } cases[] = {{'2', 201, 222.0, 222.0}, {'Q', 206, 40.0, 0.4 * 1500}};
  for (const Case& k : cases) {
    SimConfig config;
    config.noise = {};
    Controller c(config);
    c.Variables()[k.variable] = k.value;
    c.SetRollSpeedMph(30);
    c.Execute(Command(k.command));
    c.AdvanceTo(10'000);
    double force = 0;
    c.ReadVariable(231, force);
    EXPECT_NEAR(force, k.force_lbf, 0.5) << k.command;
    EXPECT_TRUE(c.StatusBits()[2]) << "regulator on";
  }
}

TEST_F(CalibratedMachineTest, DriveRegulatorLoadsTheRoadAndSimulatesTheVehiclesInertia) {
  v[202] = 3500;  // lb
  v[205] = 3.5;   // DSR_A, B, C in hp
  v[204] = 1.0;
  v[203] = 5.5;
  v[212] = 0.8;   // GTRL_A: part of the road load the tyres take, not the rolls
  c.SetRollSpeedMph(40);
  c.Execute(Command('3'));
  c.AdvanceTo(10'000);
  const double mph0 = c.MeasuredSpeedMph();
  c.AdvanceTo(1'010'000);
  const double road_n = LossN({3.5 - 0.8, 1.0, 5.5}, 39.5);
  const double decel_expected = road_n / (3500 / 2.20462) / kMsPerMph;
  EXPECT_NEAR(mph0 - c.MeasuredSpeedMph(), decel_expected, 0.02 * decel_expected);
  double ise = -1;
  c.ReadVariable(218, ise);
  EXPECT_NEAR(ise, 0, 0.5) << "the absorber had room for the simulated inertia";
}

TEST(PhysicsTest, SpeedRegulatorHoldsItsTargetAgainstTheVehicle) {
  Controller c;
  c.Variables()[200] = 30;
  c.Car().Drive(50);
  c.Execute(Command('1'));
  c.AdvanceTo(30'000'000);
  EXPECT_NEAR(c.MeasuredSpeedMph(), 30, 0.2);
  EXPECT_GT(c.AbsorberForceLbf(), 50) << "the absorber brakes the vehicle";
}

TEST(PhysicsTest, AVehicleOnTheRollsDrivesAgainstItsTyreLossesAndTheRollsLosses) {
  SimConfig config;
  config.noise = {};
  Controller c(config);
  c.Car().Drive(30);
  c.AdvanceTo(40'000'000);
  const double v = MphToMs(c.TrueSpeedMph());
  EXPECT_NEAR(c.TrueSpeedMph(), 30, 0.5);
  EXPECT_NEAR(c.Car().ForceN(v), c.Car().TyreLossN(v) + config.true_losses.ForceN(v), 1.0) << "steady: traction = losses";
  EXPECT_GT(c.Car().TyreLossN(v), 100.0);
  c.Car().Drive(0);
  EXPECT_EQ(c.Car().TyreLossN(v), 0.0) << "off the rolls";
}

TEST(PhysicsTest, MotorReachesSixtyFiveMphAndARegulatorTakesOver) {
  Controller c;
  c.Execute(Command('J'));
  c.AdvanceTo(60'000'000);
  EXPECT_GE(c.MeasuredSpeedMph(), 65);
  EXPECT_TRUE(c.StatusBits()[15]);
  c.Execute(Command('4'));
  EXPECT_FALSE(c.StatusBits()[15]) << "a regulator switches the drive motor off";
}

TEST(PhysicsTest, MotorThatWillNotStartLeavesTheRollsStill) {
  Controller c;
  c.Faults().motor_will_not_start = true;
  c.Execute(Command('J'));
  c.AdvanceTo(30'000'000);
  EXPECT_EQ(c.TrueSpeedMph(), 0);
  EXPECT_TRUE(c.StatusBits()[15]) << "the controller has switched it on";
}

TEST(PhysicsTest, VehicleBrakesHoldTheRollsAgainstTheMotorAndStopThemWhenTurning) {
  Controller c;
  c.Car().HoldBrakes(true);
  c.Execute(Command('J'));
  c.AdvanceTo(30'000'000);
  EXPECT_EQ(c.TrueSpeedMph(), 0) << "the brakes hold more than the motor drives";
  EXPECT_TRUE(c.StatusBits()[15]) << "the motor is on all the same";
  c.Car().HoldBrakes(false);
  c.AdvanceTo(40'000'000);
  EXPECT_GT(c.MeasuredSpeedMph(), 20);
  c.Execute(Command('K'));
  c.Car().HoldBrakes(true);
  c.AdvanceTo(50'000'000);
  EXPECT_EQ(c.TrueSpeedMph(), 0) << "braked turning rolls come to rest";
}

TEST(PhysicsTest, LiftsTravelBetweenTheirEndsAndRefuseTurningRolls) {
  Controller c;
  EXPECT_TRUE(c.StatusBits()[1]);
  ASSERT_EQ(c.Execute(Command('5')).kind, DeviceReply::Kind::Ack);
  c.AdvanceTo(2'000'000);
  EXPECT_FALSE(c.StatusBits()[0]);
  EXPECT_FALSE(c.StatusBits()[1]);
  c.AdvanceTo(4'100'000);
  EXPECT_TRUE(c.StatusBits()[0]);
  // With the lifts up the motor cannot turn the rolls.
  c.Execute(Command('J'));
  c.AdvanceTo(6'000'000);
  EXPECT_EQ(c.TrueSpeedMph(), 0);
  c.Execute(Command('6'));
  c.AdvanceTo(10'200'000);
  EXPECT_TRUE(c.StatusBits()[1]);
  c.AdvanceTo(14'000'000);
  EXPECT_GT(c.MeasuredSpeedMph(), 0.5);
  EXPECT_EQ(c.Execute(Command('5')).kind, DeviceReply::Kind::Nak);
}

TEST(PhysicsTest, DistanceCountsAndResets) {
  SimConfig config;
  config.true_losses = {0, 0, 0};
  Controller c(config);
  c.SetRollSpeedMph(36);
  c.AdvanceTo(100'000'000);  // 100 s at 36 mph is one mile
  EXPECT_NEAR(c.DistanceMiles(), 1.0, 1e-6);
  c.Execute(Command('9'));
  EXPECT_EQ(c.DistanceMiles(), 0.0);
}

TEST(PhysicsTest, StoredRollDiameterScalesTheMeasuredSpeed) {
  SimConfig config;
  config.true_losses = {0, 0, 0};
  Controller c(config);
  c.SetRollSpeedMph(30);
  c.Variables()[1] = 2173 * 1.1;
  EXPECT_NEAR(c.MeasuredSpeedMph(), 33, 1e-9);
  EXPECT_NEAR(c.TrueSpeedMph(), 30, 1e-9);
}

TEST(PhysicsTest, SwitchesTheControllerReportsInItsStatus) {
  struct Case {
    char on, off;
    int bit;
    std::function<bool(const Controller&)> state;
  } cases[] = {
      {'a', 'b', 3, [](const Controller& c) { return c.BeltCompensation(); }},
      {'A', 'B', 5, [](const Controller& c) { return c.AugmentedBraking(); }},
      {'X', 'Y', 4, [](const Controller& c) { return c.TwelveVolt(); }},
  };
  for (const Case& k : cases) {
    Controller c;
    EXPECT_FALSE(c.StatusBits()[k.bit]) << k.on;
    EXPECT_EQ(c.Execute(Command(k.on)).kind, DeviceReply::Kind::Ack);
    EXPECT_TRUE(c.StatusBits()[k.bit]) << k.on;
    EXPECT_TRUE(k.state(c)) << k.on;
    c.Execute(Command(k.off));
    EXPECT_FALSE(c.StatusBits()[k.bit]) << k.off;
    EXPECT_FALSE(k.state(c)) << k.off;
  }
}

TEST(PhysicsTest, StopwatchTwoTimesItsOwnWindowAndShowsThatItRuns) {
  SimConfig config;
  config.noise = {};
  Controller c(config);
  c.Variables()[234] = 30;  // STOPWATCH2_START_SPEED
  c.Variables()[235] = 20;  // STOPWATCH2_STOP_SPEED
  c.SetRollSpeedMph(32);
  c.Execute(Command('R'));
  EXPECT_FALSE(c.StatusBits()[10]) << "armed, waiting for its start speed";
  const std::vector<double> at = Coast(c).Crossings({30, 25}, 25);
  EXPECT_TRUE(c.StatusBits()[10]) << "timing between its speeds";
  EXPECT_FALSE(c.StatusBits()[9]) << "stopwatch 1 stays off";
  Coast(c).Crossings({20}, 19.5);
  EXPECT_FALSE(c.StatusBits()[10]);
  double seconds = 0;
  c.ReadVariable(236, seconds);
  const double expected = CoastSeconds(config.roll_mass_kg, 30, 20, [&](double mph) { return LossN(config.true_losses, mph); });
  EXPECT_NEAR(seconds, expected, 0.01 * expected);
  EXPECT_GT(at[1], at[0]);
  c.Execute(Command('S'));
  c.ReadVariable(236, seconds);
  EXPECT_EQ(seconds, 0.0) << "switched off, it reads nothing";
}

TEST(PhysicsTest, IseGrowsWhenTheAbsorberCannotFollowTheSimulatedInertia) {
  // A vehicle pulls away with the drive regulator simulating 6000 lb; the absorber must
  // brake hard to stand in for the mass the rolls lack.
  auto ise_after_pulling_away = [](double torque_plus_lbf) {
    SimConfig config;
    config.noise = {};
    Controller c(config);
    auto& v = c.Variables();
    v[202] = 6000;
    v[205] = 3.5;
    v[204] = 1.0;
    v[203] = 5.5;
    v[221] = torque_plus_lbf;  // how hard the absorber may brake
    c.SetRollSpeedMph(5);
    c.Car().Drive(50);
    c.Execute(Command('3'));
    c.AdvanceTo(5'000'000);
    double ise = -1;
    c.ReadVariable(218, ise);
    return ise;
  };
  EXPECT_NEAR(ise_after_pulling_away(1500), 0, 0.5) << "room enough";
  const double clipped = ise_after_pulling_away(200);
  EXPECT_GT(clipped, 20) << "the absorber could give only part of the inertia force";
  EXPECT_LT(clipped, 100);
}

}  // namespace
}  // namespace quorlex::sim
