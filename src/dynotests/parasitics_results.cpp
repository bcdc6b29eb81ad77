/*
 * Turns the coast times of the five windows into loss torques, fits a second-order curve of torque
 * over speed, and stores it as whole device values with the horsepower and torque forms derived
 * from them. The run must have set the times and fit weights, and the store must hold the inertia
 * and the torque constant K. ParasiticsResultsEntry only formats what the computation left in the
 * work record and the store, so it comes second.
 */
#include "dynotests/parasitics_results.h"

#include <cmath>
#include <cstdlib>

#include "core/process_context.h"
#include "dynotests/cls_polynomial_fit.h"
#include "dynotests/mod_math.h"
#include "dynotests/parasitics.h"
#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

// One HP is 0.7457 kW, or 74.57 hundredths. 1.5 HP gives 111.855, is kept as 112 and reads back as
// about 1.502 HP.
constexpr double kRawPerHP = 74.57;
constexpr float kTickTimeMargin = 4.0f;
constexpr const char* kCoefficientPattern = "#0.00000e+00;-0.00000e+00";

// The device keeps whole hundredths of a kW; halves go away from zero.
float DeviceRaw(double hp) { return CSng(std::round(hp * kRawPerHP)); }
float HPOfRaw(float raw) { return CSng(raw / kRawPerHP); }

}  // namespace

// Only the device store is protected on failure: Centre, LossTorque and LossPower in the work
// record keep the values of the windows already handled.
bool ComputeParasiticsResults(ProcessContext& ctx) {
  ParasiticsWork& p = ctx.testControl.Parasitics;
  const double K = ctx.store.TorqueHPConstant;
  const double inertia = ctx.store.BaseInertia;
  for (int i = 0; i < 5; ++i) {
    const ParasiticWindow& w = ParasiticWindows[i];
    p.Centre[i] = w.Centre;
    // Milliseconds to seconds. A window that missed a crossing still has TickTime 0 and gives 0
    // here.
    const float tPC = static_cast<float>(p.TickTime[i] / 1000.0);
    const float tSW = p.StopwatchTime[i];
    if (ctx.log.DynTst) {
      ctx.log.WriteLog("Idx:" + FormatNumber(i, "00") + "  Sec:" + FormatNumber(tSW, "00.0") +
                       "  Tim:" + FormatNumber(tPC, "00.0") + "  Dif:" + FormatNumber(std::fabs(tPC - tSW), "00.0"));
    }
    // Without a stopwatch read the ticks are compared with themselves below, so any time above 0
    // passes.
    const float T = p.StopwatchRead[i] ? ChooseCoastTime(tPC, tSW, kTickTimeMargin) : tPC;
    if (!PlausibleCoastTime(T, tPC)) {
      ctx.log.WriteLog("Parasitics window " + FormatNumber(w.High, "00.0") + "-" + FormatNumber(w.Low, "00.0") +
                       " mph has no plausible coast time (stopwatch " + FormatNumber(tSW, "0.00") + " s" +
                       (p.StopwatchRead[i] ? "" : ", not read") + ", crossings " + FormatNumber(tPC, "0.00") +
                       " s): the run is aborted and nothing is stored");
      return false;
    }
    const double P = CoastdownHP(w.High, w.Low, T, inertia);
    // Power is torque times speed over K, solved for torque. With an inertia of 2500, 4 s from 30
    // to 26 mph is about 8.51 HP.
    p.LossTorque[i] = w.Centre != 0.0f ? K * P / w.Centre : 0.0;
    p.LossPower[i] = K != 0.0 ? CSng(p.LossTorque[i] * w.Centre / K) : 0.0f;
  }

  DoubleVector X(0, std::vector<double>(p.Centre.begin(), p.Centre.end()));
  DoubleVector Y(0, std::vector<double>(p.LossTorque.begin(), p.LossTorque.end()));
  DoubleVector W(0, std::vector<double>(p.Weight.begin(), p.Weight.end()));
  // Indices 0 to 2 receive the constant, linear and square coefficients, the order EvalQuadratic
  // takes them in.
  DoubleVector c(0, 2);
  clsPolynomialFit(ctx.log).Calculate(X, Y, W, 2, c);
  // Without the roll diameter's constant there is no horsepower form of the curve.
  if (K == 0.0) throw RuntimeError::DivisionByZero();

  // Taken from the unrounded fit, so the rounding of the three coefficients does not add to that
  // of the two losses.
  const float hp15 = EvalQuadratic(c(0), c(1), c(2), 15.0) * 15.0 / K;
  const float hp25 = EvalQuadratic(c(0), c(1), c(2), 25.0) * 25.0 / K;
  // Each term of the curve becomes its horsepower at 50 mph: torque times 50 over K, with 50, 50²
  // and 50³ as the factors. For a constant of 8 and K of 1313 that is 0.305 HP, or 22.7, stored as
  // 23.
  const float rawA = DeviceRaw(c(0) * 50.0 / K);
  const float rawB = DeviceRaw(c(1) * 2500.0 / K);
  const float rawC = DeviceRaw(c(2) * 125000.0 / K);
  const float raw15 = DeviceRaw(hp15);
  const float raw25 = DeviceRaw(hp25);

  // Everything is computed before the store changes, so a failure above keeps the
  // previous curve whole.
  DyneStore& s = ctx.store;
  s.RawValVar51 = rawA;
  s.RawValVar52 = rawB;
  s.RawValVar53 = rawC;
  s.ParasiticLossesAHP = HPOfRaw(rawA);
  s.ParasiticLossesBHP = HPOfRaw(rawB);
  s.ParasiticLossesCHP = HPOfRaw(rawC);
  // Derived back from the rounded values so that both forms describe the same curve: the 23 above
  // returns a constant of about 8.10, not 8.
  s.TWDTorqueVsMPHCurveA = CSng(s.ParasiticLossesAHP * K / 50.0);
  s.TWDTorqueVsMPHCurveB = CSng(s.ParasiticLossesBHP * K / 2500.0);
  s.TWDTorqueVsMPHCurveC = CSng(s.ParasiticLossesCHP * K / 125000.0);
  s.RawValVar98 = raw15;
  s.RawValVar99 = raw25;
  s.ParasiticLossesHP15 = HPOfRaw(raw15);
  s.ParasiticLossesHP25 = HPOfRaw(raw25);
  return true;
}

std::string ParasiticsResultsEntry(const ProcessContext& ctx) {
  const ParasiticsWork& p = ctx.testControl.Parasitics;
  const DyneStore& s = ctx.store;
  std::string entry = "**** Parasitics Results ****\r\n";
  // From window 4 down, the order in which the rolls passed them. The stopwatch time is printed
  // even where the ticks were used; those follow in parentheses in milliseconds.
  for (int i = 4; i >= 0; --i) {
    const ParasiticWindow& w = ParasiticWindows[i];
    entry += "       Window[" + FormatNumber(w.High, "00.0") + "-" + FormatNumber(w.Low, "00.0") + "]" +
             " ACCT: " + FormatNumber(p.StopwatchTime[i], "00.00") + " (" + FormatNumber(p.TickTime[i], "00000") +
             ")" + "  PLHP: " + FormatNumber(p.LossPower[i], "00.00") + "\r\n";
  }
  entry += "        Coefficients:\r\n";
  // The printed letters differ from the field names: the constant term, CurveA, is K, the linear
  // one A and the square one B. C is always printed as 0.
  entry += "           K: " + FormatNumber(s.TWDTorqueVsMPHCurveA, kCoefficientPattern) +
           ", Maha_Var51: " + FormatNumber(s.RawValVar51, "#0") + "\r\n";
  entry += "           A: " + FormatNumber(s.TWDTorqueVsMPHCurveB, kCoefficientPattern) +
           ", Maha_Var52: " + FormatNumber(s.RawValVar52, "#0") + "\r\n";
  entry += "           B: " + FormatNumber(s.TWDTorqueVsMPHCurveC, kCoefficientPattern) +
           ", Maha_Var53: " + FormatNumber(s.RawValVar53, "#0") + "\r\n";
  entry += "           C: " + FormatNumber(0.0, kCoefficientPattern) + "\r\n";
  entry += "        Loss_@15MPH: " + FormatNumber(s.ParasiticLossesHP15, "#0.00") +
           ", Maha_Var98: " + FormatNumber(s.RawValVar98, "#0") + "\r\n";
  entry += "        Loss_@25MPH: " + FormatNumber(s.ParasiticLossesHP25, "#0.00") +
           ", Maha_Var99: " + FormatNumber(s.RawValVar99, "#0");
  return entry;
}

}  // namespace quorlex
