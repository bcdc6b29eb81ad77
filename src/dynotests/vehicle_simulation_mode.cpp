/*
 * Converts the vehicle simulation's road load between the host's form, a horsepower at 50 mph with
 * fractions of it, and the controller's A, B and C coefficients. Going out, one set of computed
 * coefficients feeds both the variable writes and the trace text, while the state keeps the
 * fractions. Coming back, only coefficients are available, so the at-50 values are worked out from
 * fixed A shares.
 */
#include "dynotests/vehicle_simulation_mode.h"

#include <cmath>

#include "core/test_control_state.h"
#include "link/variable_catalogue.h"
#include "core/dyne_store.h"
#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

constexpr double kTRLShareOfA = 0.35;
constexpr double kGTRLShareOfA = 0.76;

// Two finite factors can still overflow: 1e30 times 1e10 exceeds a float and becomes infinity,
// which is thrown here instead of reaching the controller.
float Product(float at50, float fraction) {
  const float product = at50 * fraction;
  if (!std::isfinite(product)) throw RuntimeError::Overflow();
  return product;
}

std::string Line(const char* label, const std::string& value) {
  return std::string("\r\n                  ") + label + value;
}

// With 10 HP at 50 mph, a fraction of 0.35 gives "0.35, 3.50".
std::string FractionAndCoefficient(float fraction, float coefficient) {
  return FormatNumber(fraction, "#0.00") + ", " + FormatNumber(coefficient, "#0.00");
}

}  // namespace

// NaN fails as well as infinity. Passing does not mean that the products fit, which Product checks
// separately.
bool VehSimParametersFinite(const VehSimParameters& p) {
  for (float v : {p.VehicleWeight, p.TRLHPAt50, p.TRLHPAPF, p.TRLHPBPF, p.TRLHPCPF, p.GTRLHPAt50, p.GTRLHPAPF,
                  p.GTRLHPBPF, p.GTRLHPCPF}) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

VehSimCoefficients VehSimCoefficientsOf(const VehSimParameters& p) {
  return {Product(p.TRLHPAt50, p.TRLHPAPF),  Product(p.TRLHPAt50, p.TRLHPBPF),  Product(p.TRLHPAt50, p.TRLHPCPF),
          Product(p.GTRLHPAt50, p.GTRLHPAPF), Product(p.GTRLHPAt50, p.GTRLHPBPF), Product(p.GTRLHPAt50, p.GTRLHPCPF)};
}

// Same variables and order as kVehSimReadBack; the two lists are separate, so a change to one must
// be made in the other.
std::vector<VariableWrite> VehSimWrites(const VehSimParameters& p, const VehSimCoefficients& c) {
  return {{DSR_VEHWEIGHT, p.VehicleWeight}, {DSR_A, c.A},   {DSR_B, c.B},  {DSR_C, c.C},
          {GTRL_A, c.GA},                   {GTRL_B, c.GB}, {GTRL_C, c.GC}};
}

void StoreVehSimParameters(TestControlState& s, const VehSimParameters& p) {
  s.VehSimTestAugBreakingEnabled = p.AugBrakingEnabled;
  s.VehSimTestVehicleWeight = p.VehicleWeight;
  s.VehSimTestTRLHPAt50 = p.TRLHPAt50;
  s.VehSimTestTRLHPAPF = p.TRLHPAPF;
  s.VehSimTestTRLHPBPF = p.TRLHPBPF;
  s.VehSimTestTRLHPCPF = p.TRLHPCPF;
  s.VehSimTestGTRLHPAt50 = p.GTRLHPAt50;
  s.VehSimTestGTRLHPAPF = p.GTRLHPAPF;
  s.VehSimTestGTRLHPBPF = p.GTRLHPBPF;
  s.VehSimTestGTRLHPCPF = p.GTRLHPCPF;
}

std::string VehSimSuccessText(const VehSimParameters& p, const VehSimCoefficients& c) {
  return Line("Vehicle Weight: ", FormatNumber(p.VehicleWeight, "#0.0")) +
         Line("TRLHP  @ 50   : ", FormatNumber(p.TRLHPAt50, "#0.00")) +
         Line("GTRLHP @ 50   : ", FormatNumber(p.GTRLHPAt50, "#0.00")) +
         Line("TRLHP  Coef A : ", FractionAndCoefficient(p.TRLHPAPF, c.A)) +
         Line("TRLHP  Coef B : ", FractionAndCoefficient(p.TRLHPBPF, c.B)) +
         Line("TRLHP  Coef C : ", FractionAndCoefficient(p.TRLHPCPF, c.C)) +
         Line("GTRLHP Coef A : ", FractionAndCoefficient(p.GTRLHPAPF, c.GA)) +
         Line("GTRLHP Coef B : ", FractionAndCoefficient(p.GTRLHPBPF, c.GB)) +
         Line("GTRLHP Coef C : ", FractionAndCoefficient(p.GTRLHPCPF, c.GC));
}

void TakeVehSimReadBack(TestControlState& s, const DyneStore& store) {
  // Both divisions come before the first assignment, so an overflow leaves the state whole. A
  // DSR_A of 3.5 gives 3.5 / 0.35 = 10 HP at 50 mph.
  const float trlAt50 = CSng(store.DSRCoefA / kTRLShareOfA);
  const float gtrlAt50 = CSng(store.GTRLCoefA / kGTRLShareOfA);
  // The augmented-braking flag keeps its value, since none of the variables read back carries it.
  s.VehSimTestVehicleWeight = store.DSRVehWeight;
  s.VehSimTestTRLHPAPF = store.DSRCoefA;
  s.VehSimTestTRLHPBPF = store.DSRCoefB;
  s.VehSimTestTRLHPCPF = store.DSRCoefC;
  s.VehSimTestGTRLHPAPF = store.GTRLCoefA;
  s.VehSimTestGTRLHPBPF = store.GTRLCoefB;
  s.VehSimTestGTRLHPCPF = store.GTRLCoefC;
  s.VehSimTestTRLHPAt50 = trlAt50;
  s.VehSimTestGTRLHPAt50 = gtrlAt50;
}

}  // namespace quorlex
