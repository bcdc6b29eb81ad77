#pragma once

namespace quorlex {

// The two formulas of the math module that the parasitic-loss test and the coastdown
// use. Both compute in double precision and return a Single; a result beyond the
// Single range raises RuntimeError 6 "Overflow", as the classic return conversion did.

// A + B·X + C·X².
float EvalQuadratic(double A, double B, double C, double X);

// Average power in HP absorbed while a mass of weight W (lb) slows from V1 to V2 mph in
// T seconds; exactly 0 when T is 0. With T a power in HP the result is the coast time in
// seconds for that power: the formula is symmetric in T and its result.
float CoastdownHP(double V1, double V2, double T, double W);

}  // namespace quorlex
