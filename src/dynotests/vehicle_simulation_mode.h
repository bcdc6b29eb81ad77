#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dynotests/variable_write.h"
#include "link/variable_catalogue.h"

namespace quorlex {

struct DyneStore;
struct TestControlState;

// The road load of the vehicle simulation as the host describes it: a weight and two
// horsepower curves, each as its horsepower at 50 mph and the fractions of it that
// make the controller's A, B and C coefficients.
struct VehSimParameters {
  bool AugBrakingEnabled = false;
  float VehicleWeight = 0.0f;
  float TRLHPAt50 = 0.0f;
  float TRLHPAPF = 0.0f;
  float TRLHPBPF = 0.0f;
  float TRLHPCPF = 0.0f;
  float GTRLHPAt50 = 0.0f;
  float GTRLHPAPF = 0.0f;
  float GTRLHPBPF = 0.0f;
  float GTRLHPCPF = 0.0f;
};

// The six coefficients: total road load A, B, C and GTRL A, B, C (HP).
struct VehSimCoefficients {
  float A = 0.0f;
  float B = 0.0f;
  float C = 0.0f;
  float GA = 0.0f;
  float GB = 0.0f;
  float GC = 0.0f;
};

// Whether every value that goes to the controller or is kept is a finite number.
bool VehSimParametersFinite(const VehSimParameters& params);

// The products of the at-50 values and their fractions, in single precision. Throws
// RuntimeError 6 "Overflow" when a product does not fit a Single.
VehSimCoefficients VehSimCoefficientsOf(const VehSimParameters& params);

// DSR_VEHWEIGHT, DSR_A, DSR_B, DSR_C, GTRL_A, GTRL_B, GTRL_C, in that order.
std::vector<VariableWrite> VehSimWrites(const VehSimParameters& params, const VehSimCoefficients& coefficients);

// Keeps the augmented-braking flag, the weight, both at-50 values and the fractions.
void StoreVehSimParameters(TestControlState& state, const VehSimParameters& params);

// The success entry after "clsMahaInterface: SetVehSimTestParameters": eight lines of
// weight, at-50 values and each fraction with its coefficient.
std::string VehSimSuccessText(const VehSimParameters& params, const VehSimCoefficients& coefficients);

// The variables the getter reads back, in order.
inline constexpr std::array<std::uint8_t, 7> kVehSimReadBack = {DSR_VEHWEIGHT, DSR_A, DSR_B, DSR_C,
                                                                 GTRL_A,        GTRL_B, GTRL_C};

// Takes the read-back coefficients as the fractions and derives the at-50 values from
// the A coefficients with the fixed A shares (0.35 total road load, 0.76 GTRL).
// Throws RuntimeError 6 "Overflow", changing nothing, when an at-50 value does not fit
// a Single.
void TakeVehSimReadBack(TestControlState& state, const DyneStore& store);

}  // namespace quorlex
