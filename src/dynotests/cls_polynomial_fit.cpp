/*
 * Fits a weighted polynomial by least squares, on top of array classes that take any lower bound
 * and check their indices. Calculate sums the points into a square matrix and a right-hand side,
 * tests the matrix for singularity, inverts it with MakeInverse and multiplies with
 * MultMatrixVector. Determinant serves both the test and the cofactors, and eliminates on a copy
 * so that its argument stays unchanged. Failures travel as RuntimeError, except those raised
 * inside Determinant, which logs them and returns 0.
 */
#include "dynotests/cls_polynomial_fit.h"

#include <cmath>
#include <limits>
#include <utility>

#include "support/logger.h"
#include "platform/runtime_error.h"

namespace quorlex {

namespace {

// The classic runtime raised Overflow where a Double operation left the finite range.
double Finite(double value) {
  if (!std::isfinite(value)) throw RuntimeError::Overflow();
  return value;
}

std::int32_t CountOf(std::int32_t lower, std::int32_t upper) {
  // An upper bound one below the lower is a valid empty range: 0 .. -1 counts 0, while 0 .. -2
  // raises the error.
  if (upper < lower - 1) throw RuntimeError::SubscriptOutOfRange();
  return upper - lower + 1;
}

// Elimination leaves every element the fit needs in a working copy with indices from 0.
class Square {
 public:
  explicit Square(std::int32_t n) : n_(n), a_(static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {}
  // Elements lie row by row and the indices are not checked here, so callers must stay within 0 ..
  // n-1.
  double& operator()(std::int32_t i, std::int32_t j) { return a_[static_cast<std::size_t>(i) * n_ + j]; }
  std::int32_t Size() const { return n_; }

 private:
  std::int32_t n_;
  std::vector<double> a_;
};

// Column operations clear each row to the right of the diagonal, which leaves the determinant as
// the product of the diagonal, negated once per column swap. For {{1, 2}, {3, 4}} the 2 becomes
// the pivot, the swap gives {{2, 1}, {4, 3}} and sign -1, f = -0.5 turns the second column into 0
// and 1, and the result is -1 · 2 · 1 = -2.
double EliminatedDeterminant(Square& a) {
  const std::int32_t n = a.Size();
  double sign = 1.0;
  for (std::int32_t k = 0; k + 1 < n; ++k) {
    // Ties keep the earlier column.
    std::int32_t p = k;
    for (std::int32_t j = k + 1; j < n; ++j) {
      if (std::fabs(a(k, j)) > std::fabs(a(k, p))) p = j;
    }
    if (p != k) {
      for (std::int32_t i = 0; i < n; ++i) std::swap(a(i, k), a(i, p));
      sign = -sign;
    }
    // A zero pivot means the whole row is zero: nothing to eliminate, and the
    // product below is 0.
    for (std::int32_t j = k + 1; j < n; ++j) {
      if (a(k, j) == 0.0) continue;
      // The pivot is at least as large as a(k, j), which is not 0 here, so the division is defined
      // and f stays within -1 .. 1, which keeps rounding errors from being magnified.
      const double f = -a(k, j) / a(k, k);
      for (std::int32_t i = 0; i < n; ++i) a(i, j) = Finite(f * a(i, k) + a(i, j));
    }
  }
  double result = sign;
  for (std::int32_t i = 0; i < n; ++i) result = Finite(result * a(i, i));
  return result;
}

}  // namespace

DoubleVector::DoubleVector(std::int32_t Lower, std::int32_t Upper) { ReDim(Lower, Upper); }

DoubleVector::DoubleVector(std::int32_t Lower, std::initializer_list<double> values)
    : lower_(Lower), values_(values) {}

DoubleVector::DoubleVector(std::int32_t Lower, std::vector<double> values)
    : lower_(Lower), values_(std::move(values)) {}

void DoubleVector::ReDim(std::int32_t Lower, std::int32_t Upper) {
  // Bad bounds raise the error in CountOf before anything is changed, so the old contents survive
  // it.
  values_.assign(static_cast<std::size_t>(CountOf(Lower, Upper)), 0.0);
  lower_ = Lower;
}

std::size_t DoubleVector::Offset(std::int32_t i) const {
  if (i < lower_ || i > UBound()) throw RuntimeError::SubscriptOutOfRange();
  return static_cast<std::size_t>(i - lower_);
}

double& DoubleVector::operator()(std::int32_t i) { return values_[Offset(i)]; }
double DoubleVector::operator()(std::int32_t i) const { return values_[Offset(i)]; }

DoubleMatrix::DoubleMatrix(std::int32_t Lower1, std::int32_t Upper1, std::int32_t Lower2, std::int32_t Upper2) {
  ReDim(Lower1, Upper1, Lower2, Upper2);
}

DoubleMatrix::DoubleMatrix(std::initializer_list<std::initializer_list<double>> rows) {
  const std::int32_t columns = rows.size() == 0 ? 0 : static_cast<std::int32_t>(rows.begin()->size());
  ReDim(0, static_cast<std::int32_t>(rows.size()) - 1, 0, columns - 1);
  std::int32_t i = 0;
  for (const auto& row : rows) {
    // The first row sets the width that the others must match.
    if (static_cast<std::int32_t>(row.size()) != columns) throw RuntimeError::SubscriptOutOfRange();
    std::int32_t j = 0;
    for (double v : row) (*this)(i, j++) = v;
    ++i;
  }
}

std::int32_t DoubleMatrix::LBound(int dimension) const {
  if (dimension == 1) return lower1_;
  if (dimension == 2) return lower2_;
  throw RuntimeError::SubscriptOutOfRange();
}

std::int32_t DoubleMatrix::UBound(int dimension) const {
  if (dimension == 1) return lower1_ + count1_ - 1;
  if (dimension == 2) return lower2_ + count2_ - 1;
  throw RuntimeError::SubscriptOutOfRange();
}

void DoubleMatrix::ReDim(std::int32_t Lower1, std::int32_t Upper1, std::int32_t Lower2, std::int32_t Upper2) {
  // Both counts are worked out before any member changes, so bad bounds in either dimension leave
  // the matrix as it was.
  const std::int32_t count1 = CountOf(Lower1, Upper1);
  const std::int32_t count2 = CountOf(Lower2, Upper2);
  values_.assign(static_cast<std::size_t>(count1) * static_cast<std::size_t>(count2), 0.0);
  lower1_ = Lower1;
  count1_ = count1;
  lower2_ = Lower2;
  count2_ = count2;
}

std::size_t DoubleMatrix::Offset(std::int32_t i, std::int32_t j) const {
  if (i < lower1_ || i - lower1_ >= count1_ || j < lower2_ || j - lower2_ >= count2_) {
    throw RuntimeError::SubscriptOutOfRange();
  }
  // Row by row, counted from the lower bounds: with bounds 1 .. 2 by 0 .. 2, element (2, 1) is at
  // 1 · 3 + 1 = 4.
  return static_cast<std::size_t>(i - lower1_) * static_cast<std::size_t>(count2_) +
         static_cast<std::size_t>(j - lower2_);
}

double& DoubleMatrix::operator()(std::int32_t i, std::int32_t j) { return values_[Offset(i, j)]; }
double DoubleMatrix::operator()(std::int32_t i, std::int32_t j) const { return values_[Offset(i, j)]; }

double clsPolynomialFit::Determinant(const DoubleMatrix& M) {
  try {
    const std::int32_t n = M.UBound(1) - M.LBound(1) + 1;
    if (M.UBound(2) - M.LBound(2) + 1 != n) throw RuntimeError(9, "Matrix is not square");
    Square a(n);
    for (std::int32_t i = 0; i < n; ++i) {
      // Shifts the indices to start at 0, whatever the lower bounds of M.
      for (std::int32_t j = 0; j < n; ++j) a(i, j) = M(M.LBound(1) + i, M.LBound(2) + j);
    }
    return EliminatedDeterminant(a);
  } catch (const RuntimeError& e) {
    log_.LogError(e.Number(), e.Description(), "clsPolynomialFit: Determinant", 0);
    return 0.0;
  }
}

// The inverse is the transposed matrix of cofactors divided by the determinant. For {{2, 1}, {4,
// 3}} the determinant is 2; row 0, column 1 leaves the minor {4}, its cofactor is -4, and Inv(1,
// 0) becomes -2. Inv must not be the same object as M, since it is zeroed before the minors are
// read.
void clsPolynomialFit::MakeInverse(const DoubleMatrix& M, DoubleMatrix& Inv) {
  const std::int32_t n = M.UBound(1) - M.LBound(1) + 1;
  const double d = Determinant(M);
  Inv.ReDim(0, n - 1, 0, n - 1);
  DoubleMatrix minor;
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t j = 0; j < n; ++j) {
      // For n = 1 the minor is empty and its determinant 1, so the single element becomes 1 / d.
      minor.ReDim(0, n - 2, 0, n - 2);
      std::int32_t r = 0;
      for (std::int32_t mi = 0; mi < n; ++mi) {
        if (mi == i) continue;
        std::int32_t c = 0;
        for (std::int32_t mj = 0; mj < n; ++mj) {
          if (mj == j) continue;
          minor(r, c++) = M(M.LBound(1) + mi, M.LBound(2) + mj);
        }
        ++r;
      }
      const double cofactor = ((i + j) % 2 == 0 ? 1.0 : -1.0) * Determinant(minor);
      if (d == 0.0) throw RuntimeError::DivisionByZero();
      Inv(j, i) = Finite(cofactor / d);
    }
  }
}

// V is read from index 0 and M from (0, 0), both up to V's upper bound, so their bounds must cover
// that range or the access raises an error.
void clsPolynomialFit::MultMatrixVector(const DoubleMatrix& M, const DoubleVector& V, DoubleVector& R) {
  const std::int32_t upper = V.UBound();
  R.ReDim(0, upper);
  for (std::int32_t i = 0; i <= upper; ++i) {
    double sum = 0.0;
    for (std::int32_t j = 0; j <= upper; ++j) sum = Finite(sum + M(i, j) * V(j));
    // The cut is absolute, not relative to the other elements: 5e-11 becomes 0, 2e-10 stays.
    R(i) = std::fabs(sum) < 1e-10 ? 0.0 : sum;
  }
}

// A(i, j) sums w·x^(i+j) and B(i) sums w·x^i·y over the points; the coefficients are the inverse
// of A times B. The points (0, 1), (1, 3), (2, 5) with weight 1 and Order 1 give A = {{3, 3}, {3,
// 5}} and B = {9, 13}, hence the coefficients 1 and 2.
void clsPolynomialFit::Calculate(const DoubleVector& X, const DoubleVector& Y, const DoubleVector& W,
                                 std::int16_t Order, DoubleVector& Coeff) {
  if (X.LBound() != Y.LBound() || X.LBound() != W.LBound() || X.UBound() != Y.UBound() ||
      X.UBound() != W.UBound()) {
    throw RuntimeError(9, "Mismatched entry bounds");
  }
  if (Order < 0) throw RuntimeError::SubscriptOutOfRange();
  const std::int32_t n = Order + 1;
  // Holds for Y and W too, as their bounds are equal. Empty arrays give 0 and are refused below,
  // since n is at least 1.
  const std::int32_t points = X.UBound() - X.LBound() + 1;
  // Fewer points than coefficients leave the normal equations singular by their rank.
  if (points < n) throw RuntimeError::DivisionByZero();
  DoubleMatrix A(0, Order, 0, Order);
  DoubleVector B(0, Order);
  for (std::int32_t k = X.LBound(); k <= X.UBound(); ++k) {
    for (std::int32_t i = 0; i <= Order; ++i) {
      // std::pow(0, 0) is 1, so a point at x = 0 still counts in the constant term.
      for (std::int32_t j = 0; j <= Order; ++j) A(i, j) = Finite(A(i, j) + Finite(std::pow(X(k), i + j)) * W(k));
      B(i) = Finite(B(i) + Finite(std::pow(X(k), i)) * Y(k) * W(k));
    }
  }
  // Rounding in the sums and in the elimination leaves the determinant of singular
  // normal equations slightly off zero, and the inverse would then hand out rounding
  // noise as a fit. Scaled by the diagonal (Hadamard's bound for these positive
  // semi-definite matrices) that noise stays below (points + n)·n·eps; a determinant
  // within it is zero, as the division in MakeInverse would find for an exact 0.
  double scaled = std::fabs(Determinant(A));
  for (std::int32_t i = 0; i < n; ++i) {
    // With weights that are not negative, a zero on the diagonal means a zero row and a zero
    // determinant; skipping it avoids 0 / 0 and leaves scaled at 0.
    if (A(i, i) != 0.0) scaled /= std::fabs(A(i, i));
  }
  const double noise = (static_cast<double>(points) + n) * n * std::numeric_limits<double>::epsilon();
  if (scaled <= noise) throw RuntimeError::DivisionByZero();

  DoubleMatrix inverse;
  MakeInverse(A, inverse);
  DoubleVector result;
  MultMatrixVector(inverse, B, result);
  // Coeff is replaced only after the last step that can raise an error, and after X, Y and W have
  // been read.
  Coeff = std::move(result);
}

}  // namespace quorlex
