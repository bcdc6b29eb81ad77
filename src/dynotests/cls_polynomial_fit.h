#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace quorlex {

class Logger;

// A one-dimensional array of Doubles with any lower bound, as the fit's callers hand
// them over. An index outside the bounds raises RuntimeError 9 "Subscript out of range".
class DoubleVector {
 public:
  // No elements: the upper bound is one below the lower bound.
  DoubleVector() = default;
  // Zeros at Lower .. Upper.
  DoubleVector(std::int32_t Lower, std::int32_t Upper);
  // The values from index Lower on.
  DoubleVector(std::int32_t Lower, std::initializer_list<double> values);
  DoubleVector(std::int32_t Lower, std::vector<double> values);

  std::int32_t LBound() const { return lower_; }
  std::int32_t UBound() const { return lower_ + static_cast<std::int32_t>(values_.size()) - 1; }
  // Zeros at Lower .. Upper, the old contents gone.
  void ReDim(std::int32_t Lower, std::int32_t Upper);

  double& operator()(std::int32_t i);
  double operator()(std::int32_t i) const;

 private:
  std::size_t Offset(std::int32_t i) const;

  std::int32_t lower_ = 0;
  std::vector<double> values_;
};

// A two-dimensional array of Doubles with any lower bounds; element (i, j) has first
// index i and second index j.
class DoubleMatrix {
 public:
  DoubleMatrix() = default;
  // Zeros at Lower1 .. Upper1 by Lower2 .. Upper2.
  DoubleMatrix(std::int32_t Lower1, std::int32_t Upper1, std::int32_t Lower2, std::int32_t Upper2);
  // Rows of equal length at indices from 0; each row lists the second index's values.
  DoubleMatrix(std::initializer_list<std::initializer_list<double>> rows);

  // Dimension 1 or 2.
  std::int32_t LBound(int dimension) const;
  std::int32_t UBound(int dimension) const;
  void ReDim(std::int32_t Lower1, std::int32_t Upper1, std::int32_t Lower2, std::int32_t Upper2);

  double& operator()(std::int32_t i, std::int32_t j);
  double operator()(std::int32_t i, std::int32_t j) const;

 private:
  std::size_t Offset(std::int32_t i, std::int32_t j) const;

  std::int32_t lower1_ = 0;
  std::int32_t count1_ = 0;
  std::int32_t lower2_ = 0;
  std::int32_t count2_ = 0;
  std::vector<double> values_;
};

// Weighted least-squares polynomial fit through the normal equations, solved with an
// explicit inverse by cofactors whose determinants come from Gaussian elimination with
// partial pivoting. Holds no state between calls; reports through the logger only where
// Determinant catches an error.
//
// No result ever holds inf or NaN: a Double operation that leaves the finite range
// raises RuntimeError 6 "Overflow"; a zero determinant in MakeInverse raises
// RuntimeError 11 "Division by zero".
class clsPolynomialFit {
 public:
  explicit clsPolynomialFit(Logger& log) : log_(log) {}

  // The determinant of the square matrix M. Any run-time error inside (a matrix that is
  // not square raises 9 "Matrix is not square") is written to the error log under
  // "clsPolynomialFit: Determinant" and gives 0. A 0 × 0 matrix gives 1.
  double Determinant(const DoubleMatrix& M);

  // Fills Inv (0 .. n−1 in both indices) with the inverse of the n × n matrix M, by
  // cofactors. Raises 11 "Division by zero" when M is singular.
  void MakeInverse(const DoubleMatrix& M, DoubleMatrix& Inv);

  // Fills R (0 .. upper bound of V) with M·V; an element below 1e-10 in magnitude
  // becomes exactly 0.
  void MultMatrixVector(const DoubleMatrix& M, const DoubleVector& V, DoubleVector& R);

  // Fits y ≈ Coeff(0) + Coeff(1)·x + ... + Coeff(Order)·x^Order to the points
  // (X(k), Y(k)) with weights W(k), filling Coeff(0 .. Order). Raises 9 "Mismatched
  // entry bounds" when X, Y and W differ in either bound, 11 "Division by zero" when
  // the normal equations are singular (also where only rounding keeps their
  // determinant off zero: fewer distinct X than Order + 1, no weight), 9 "Subscript out
  // of range" for a negative Order. Coeff keeps its contents when an error is raised.
  void Calculate(const DoubleVector& X, const DoubleVector& Y, const DoubleVector& W, std::int16_t Order,
                 DoubleVector& Coeff);

 private:
  Logger& log_;
};

}  // namespace quorlex
