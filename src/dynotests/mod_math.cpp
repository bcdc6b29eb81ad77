#include "dynotests/mod_math.h"

#include <cmath>

#include "support/runtime.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

// The classic runtime raised Overflow where a Double operation left the finite range.
double Finite(double value) {
  if (!std::isfinite(value)) throw RuntimeError::Overflow();
  return value;
}

constexpr double kStandardGravityFtPerS2 = 32.17405;  // lb to slugs
constexpr double kMphToFtPerS = 5280.0 / 3600.0;
constexpr double kFtLbPerSPerHP = 550.0;

}  // namespace

float EvalQuadratic(double A, double B, double C, double X) {
  return CSng(Finite(A + B * X + C * X * X));
}

float CoastdownHP(double V1, double V2, double T, double W) {
  if (T == 0.0) return 0.0f;
  double energy = (V1 * V1 - V2 * V2) * (W / kStandardGravityFtPerS2) * 0.5;
  return CSng(Finite(energy * (kMphToFtPerS * kMphToFtPerS) / (T * kFtLbPerSPerHP)));
}

}  // namespace quorlex
