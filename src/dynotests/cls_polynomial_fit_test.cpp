/*
 * Checks the determinant, inverse, matrix-vector product and weighted polynomial fit of
 * clsPolynomialFit against hand-worked numbers, exact curves and an independent QR solution. The
 * fixture gives each test its own log file, so a test can tell the two ways of failing apart:
 * Determinant writes a report to the log and returns 0, while MakeInverse and Calculate raise a
 * RuntimeError and leave the log empty. Raised turns such an error into a value to compare.
 * Several tests hand in results with odd bounds or known contents, to show whether a call resized
 * them or left them alone.
 */
#include "dynotests/cls_polynomial_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/process_context.h"
#include "platform/virtual/virtual_platform.h"
#include "support/log_lines_for_tests.h"
#include "platform/runtime_error.h"
#include "support/test_folder.h"

namespace quorlex {
namespace {

// The source name that Determinant's reports carry; Report also uses its length to work out the
// indent of the second line.
const std::string kWhere = "clsPolynomialFit: Determinant";

class PolynomialFitTest : public ::testing::Test, public LogLinesForTests {
 protected:
  // The path is set after fit has been built from ctx.log, so the reports reach this file only
  // because fit works on that same log object.
  PolynomialFitTest() {
    ctx.log.LogFilePath = folder / "fit.LOG";
    ctx.log.LoggingControl = 64;
  }
  const std::string& LogPath() const override { return ctx.log.LogFilePath; }

  // The error report as the log shows it, the second line under the stamp's width.
  static std::vector<std::string> Report(long number, const std::string& description) {
    // The indent puts -Desc: right under -Code:. The name has 29 characters, so 10 for the stamp
    // plus 29 gives 39 blanks, and the six further blanks match the length of "-ERROR".
    return {kWhere + "-ERROR-Code:" + std::to_string(number),
            std::string(10 + kWhere.size(), ' ') + "      -Desc:" + description};
  }

  // The run-time error that f raises; number 0 when it raises none.
  template <typename F>
  static RuntimeError Raised(F&& f) {
    // An exception of another type is not caught here and fails the test through GoogleTest.
    try {
      f();
    } catch (const RuntimeError& e) {
      // Returned by value, so the error can still be examined after the handler has ended.
      return e;
    }
    return {0, ""};
  }

  // Unit weights turn the weighted fit into an ordinary one. Both bounds are inclusive, and they
  // have to match those of the X and Y vectors handed to Calculate.
  static DoubleVector Ones(std::int32_t lower, std::int32_t upper) {
    DoubleVector v(lower, upper);
    for (std::int32_t i = lower; i <= upper; ++i) v(i) = 1.0;
    return v;
  }

  TestFolder folder;
  // The order of these members matters: ctx is built from platform and fit from ctx.log, and
  // members are constructed in the order of declaration and destroyed in reverse.
  VirtualPlatform platform;
  ProcessContext ctx{platform};
  clsPolynomialFit fit{ctx.log};
};

// Exchanging two columns flips the sign. For {{1, 3}, {2, 4}} the pivot 3 moves to the front,
// elimination gives 3 * (2 - 4/3) = 2, and the one exchange makes it -2. Singular matrices must
// give a plain 0 without a report, which the empty log at the end confirms.
TEST_F(PolynomialFitTest, DeterminantByEliminationWithColumnExchanges) {
  struct Case {
    const char* name;
    DoubleMatrix m;
    double expected;
  } cases[] = {
      {"one exchange", {{0, 1}, {1, 0}}, -1.0},
      {"diagonal", {{2, 0}, {0, 3}}, 6.0},
      {"dependent rows", {{1, 2}, {2, 4}}, 0.0},
      {"1 x 1", {{-7.5}}, -7.5},
      {"larger pivot later in the row", {{1, 3}, {2, 4}}, -2.0},
      {"zero pivot row", {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}, 0.0},
      {"3 x 3", {{2, -3, 1}, {2, 0, -1}, {1, 4, 5}}, 49.0},
      {"4 x 4", {{1, 0, 2, -1}, {3, 0, 0, 5}, {2, 1, 4, -3}, {1, 0, 5, 0}}, 30.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(fit.Determinant(c.m), c.expected) << c.name;
  EXPECT_TRUE(LogLines().empty());
}

// EXPECT_EQ is needed here: the competing pivot rules differ by a few units in the last place,
// which the tolerance of EXPECT_DOUBLE_EQ would let through.
TEST_F(PolynomialFitTest, DeterminantPivotRuleShowsInTheRounding) {
  // Each pivot rule rounds its own way; these results are the rule's to the last bit.
  // The largest magnitude in the row: the first non-zero element would give
  // 0.04066666666666667.
  EXPECT_EQ(fit.Determinant({{-0.1, -0.2, -0.3}, {1.0 / 3, 0.2, 0.7}, {-0.7, 0.2, -0.2}}), 0.04066666666666666);
  // A tie keeps the earlier column: taking the later one would give -0.245.
  EXPECT_EQ(fit.Determinant({{-0.2, 0.2, -0.1}, {0.1, 0.2, 0.7}, {-0.7, -0.7, 0.7}}), -0.24499999999999994);
}

TEST_F(PolynomialFitTest, DeterminantUsesTheMatrixBounds) {
  // Rows run from 1 to 3 and columns from -1 to 1, so code that assumed index 0, or the same
  // bounds for both dimensions, would go wrong. The values are those of the 3 x 3 case above,
  // hence 49 again.
  DoubleMatrix m(1, 3, -1, 1);
  const double values[3][3] = {{2, -3, 1}, {2, 0, -1}, {1, 4, 5}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m(1 + i, -1 + j) = values[i][j];
  }
  EXPECT_DOUBLE_EQ(fit.Determinant(m), 49.0);
  // An upper bound below the lower one makes an empty matrix. Its determinant is the empty
  // product, 1, which is also the cofactor needed to invert a 1 x 1 matrix.
  EXPECT_EQ(fit.Determinant(DoubleMatrix(0, -1, 0, -1)), 1.0);
}

TEST_F(PolynomialFitTest, DeterminantReportsItsErrorsAndGivesZero) {
  // Two rows by three columns.
  EXPECT_EQ(fit.Determinant(DoubleMatrix(0, 1, 0, 2)), 0.0);
  EXPECT_EQ(LogLines(), Report(9, "Matrix is not square"));

  // The log is compared as a whole, so the previous report has to go before the next error is
  // provoked.
  std::filesystem::remove(ctx.log.LogFilePath);
  // The true value is 2e600, far beyond the largest double of about 1.8e308.
  EXPECT_EQ(fit.Determinant({{1e300, 1e300}, {-1e300, 1e300}}), 0.0);
  EXPECT_EQ(LogLines(), Report(6, "Overflow"));

  std::filesystem::remove(ctx.log.LogFilePath);
  // NaN is reported with the same number as a result that is too large, so a caller sees 0 and not
  // NaN.
  EXPECT_EQ(fit.Determinant({{std::numeric_limits<double>::quiet_NaN(), 1}, {1, 1}}), 0.0);
  EXPECT_EQ(LogLines(), Report(6, "Overflow"));
}

TEST_F(PolynomialFitTest, InverseByCofactorsFromIndexZero) {
  // The input starts at index 1 while the result is expected from index 0, so the two index ranges
  // must be kept apart.
  DoubleMatrix m(1, 3, 1, 3);
  const double values[3][3] = {{2, -3, 1}, {2, 0, -1}, {1, 4, 5}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m(1 + i, 1 + j) = values[i][j];
  }
  // Wrong in size and bounds on purpose: MakeInverse has to replace them with 0 to 2 in both
  // dimensions.
  DoubleMatrix inv(5, 9, 5, 5);
  fit.MakeInverse(m, inv);
  ASSERT_EQ(inv.LBound(1), 0);
  ASSERT_EQ(inv.UBound(1), 2);
  ASSERT_EQ(inv.LBound(2), 0);
  ASSERT_EQ(inv.UBound(2), 2);
  // The adjugate over 49.
  const double adjugate[3][3] = {{4, 19, 3}, {-11, 9, 4}, {8, -11, 6}};
  // Row 0 of the matrix times column 0 of the adjugate gives 2*4 + 3*11 + 1*8 = 49, the
  // determinant, so dividing by 49 yields the 1 of the identity.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(inv(i, j), adjugate[i][j] / 49.0) << i << "," << j;
  }
  DoubleMatrix one;
  fit.MakeInverse({{4}}, one);
  EXPECT_EQ(one(0, 0), 0.25);
  EXPECT_TRUE(LogLines().empty());
}

// A zero determinant is an ordinary result for Determinant but an error for the inverse. It is
// raised to the caller and not logged.
TEST_F(PolynomialFitTest, SingularInverseIsADivisionByZero) {
  for (const DoubleMatrix& m : {DoubleMatrix{{1, 2}, {2, 4}}, DoubleMatrix{{0, 0}, {0, 0}}, DoubleMatrix{{0}}}) {
    DoubleMatrix inv;
    RuntimeError e = Raised([&] { fit.MakeInverse(m, inv); });
    EXPECT_EQ(e.Number(), 11);
    EXPECT_EQ(e.Description(), "Division by zero");
  }
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(PolynomialFitTest, ProductSetsTinyElementsToZero) {
  DoubleMatrix identity{{1, 0}, {0, 1}};
  // Bounds 3 to 7 are there to be replaced by 0 to 1.
  DoubleVector r(3, 7);
  fit.MultMatrixVector(identity, DoubleVector(0, {1e-11, 2}), r);
  ASSERT_EQ(r.LBound(), 0);
  ASSERT_EQ(r.UBound(), 1);
  EXPECT_EQ(r(0), 0.0);
  EXPECT_EQ(r(1), 2.0);

  // These two values pin the limit: the magnitude counts, so -9.99e-11 becomes 0, while exactly
  // 1e-10 is kept.
  fit.MultMatrixVector(identity, DoubleVector(0, {-9.99e-11, 1e-10}), r);
  EXPECT_EQ(r(0), 0.0);
  EXPECT_EQ(r(1), 1e-10);

  // 1*5 + 2*6 = 17 and 3*5 + 4*6 = 39; a transposed product would give 23 and 34.
  fit.MultMatrixVector({{1, 2}, {3, 4}}, DoubleVector(0, {5, 6}), r);
  EXPECT_EQ(r(0), 17.0);
  EXPECT_EQ(r(1), 39.0);
}

TEST_F(PolynomialFitTest, FitsThroughExactPoints) {
  DoubleVector coeff;
  DoubleVector x(0, {10, 15, 20, 25, 30});
  DoubleVector y(0, 4);
  // The points lie exactly on the parabola, for example y = 1 + 1 + 1 = 3 at x = 10, so the fit
  // must return its coefficients up to rounding.
  for (int k = 0; k <= 4; ++k) y(k) = 1 + 0.1 * x(k) + 0.01 * x(k) * x(k);
  fit.Calculate(x, y, Ones(0, 4), 2, coeff);
  ASSERT_EQ(coeff.LBound(), 0);
  ASSERT_EQ(coeff.UBound(), 2);
  // The tolerances tighten with the power, since an error in coeff(2) is multiplied by x², up to
  // 900 here.
  EXPECT_NEAR(coeff(0), 1.0, 1e-9);
  EXPECT_NEAR(coeff(1), 0.1, 1e-10);
  EXPECT_NEAR(coeff(2), 0.01, 1e-12);

  // A line through two points, handed over from index 1.
  fit.Calculate(DoubleVector(1, {12.5, 27.5}), DoubleVector(1, {3.0, -1.5}), Ones(1, 2), 1, coeff);
  // The same vector held three coefficients before, so this also shows that Calculate shrinks it
  // to the new order.
  ASSERT_EQ(coeff.UBound(), 1);
  // The slope is (-1.5 - 3) / (27.5 - 12.5) = -0.3, and the constant 3 + 0.3 * 12.5 = 6.75.
  EXPECT_NEAR(coeff(1), -0.3, 1e-12);
  EXPECT_NEAR(coeff(0), 6.75, 1e-12);

  // Order 0 is the weighted mean.
  fit.Calculate(DoubleVector(0, {1, 2, 3}), DoubleVector(0, {2, 4, 9}), DoubleVector(0, {1, 1, 2}), 0, coeff);
  ASSERT_EQ(coeff.UBound(), 0);
  // (1*2 + 1*4 + 2*9) / 4 = 6.
  EXPECT_DOUBLE_EQ(coeff(0), 6.0);
  EXPECT_TRUE(LogLines().empty());
}

// Weighted least squares by Householder QR on √w·V·c = √w·y, in long double: a solution
// that does not go through the normal equations at all.
std::vector<long double> ReferenceFit(const std::vector<double>& x, const std::vector<double>& y,
                                      const std::vector<double>& w, int order) {
  // Needs at least as many points as coefficients and columns that are independent after
  // weighting; otherwise vv or a diagonal element can become zero and the divisions below fail.
  const std::size_t m = x.size();
  const std::size_t n = static_cast<std::size_t>(order) + 1;
  std::vector<std::vector<long double>> a(m, std::vector<long double>(n));
  std::vector<long double> b(m);
  for (std::size_t k = 0; k < m; ++k) {
    // The square root is used because the residuals are squared later, which brings back the full
    // weight.
    const long double s = std::sqrt(static_cast<long double>(w[k]));
    long double p = 1;
    for (std::size_t j = 0; j < n; ++j, p *= x[k]) a[k][j] = s * p;
    b[k] = s * y[k];
  }
  for (std::size_t j = 0; j < n; ++j) {
    long double norm = 0;
    for (std::size_t k = j; k < m; ++k) norm += a[k][j] * a[k][j];
    norm = std::sqrt(norm);
    // The sign is opposite to that of the diagonal element, so v[j] adds two magnitudes and loses
    // no digits. With an element of 3 and a norm of 5, alpha is -5 and v[j] becomes 8.
    const long double alpha = a[j][j] > 0 ? -norm : norm;
    // A copy of the column is required, because the loop below overwrites column j while still
    // using v.
    std::vector<long double> v(m, 0);
    for (std::size_t k = j; k < m; ++k) v[k] = a[k][j];
    v[j] -= alpha;
    long double vv = 0;
    for (std::size_t k = j; k < m; ++k) vv += v[k] * v[k];
    for (std::size_t c = j; c < n; ++c) {
      long double dot = 0;
      for (std::size_t k = j; k < m; ++k) dot += v[k] * a[k][c];
      for (std::size_t k = j; k < m; ++k) a[k][c] -= 2 * dot / vv * v[k];
    }
    // The right side gets the same reflection as the columns, which leaves the least-squares
    // solution unchanged.
    long double dot = 0;
    for (std::size_t k = j; k < m; ++k) dot += v[k] * b[k];
    for (std::size_t k = j; k < m; ++k) b[k] -= 2 * dot / vv * v[k];
  }
  std::vector<long double> c(n);
  // Back-substitution from the last coefficient to the first. The index is unsigned, so it is
  // tested before being decremented, and the body sees n-1 down to 0.
  for (std::size_t j = n; j-- > 0;) {
    long double s = b[j];
    for (std::size_t i = j + 1; i < n; ++i) s -= a[j][i] * c[i];
    c[j] = s / a[j][j];
  }
  return c;
}

TEST_F(PolynomialFitTest, WeightedNoisyFitAgreesWithQRInLongDouble) {
  struct Case {
    const char* name;
    int points;
    double from, to;
    int order;
    std::vector<double> truth;
  } cases[] = {
      {"loss torque windows", 5, 12.5, 42.5, 2, {3.2, 0.045, 0.0021}},
      {"many samples", 40, 5.0, 55.0, 2, {-1.5, 0.8, -0.004}},
      {"line", 12, 0.0, 30.0, 1, {7.0, -0.25}},
      {"cubic", 20, 10.0, 60.0, 3, {2.0, -0.3, 0.01, -5e-5}},
  };
  // A fixed seed makes runs repeatable. The exact numbers do not matter, as both solutions are
  // computed from the same points.
  std::mt19937 random(20261218);
  std::uniform_real_distribution<double> noise(-0.05, 0.05);
  std::uniform_real_distribution<double> weight(0.25, 4.0);
  for (const Case& c : cases) {
    std::vector<double> x(c.points), y(c.points), w(c.points);
    for (int k = 0; k < c.points; ++k) {
      // Evenly spaced with both ends included: five points from 12.5 to 42.5 are 7.5 apart. At
      // least two points are needed for the division.
      x[k] = c.from + (c.to - c.from) * k / (c.points - 1);
      double p = 1;
      y[k] = noise(random);
      for (double t : c.truth) {
        y[k] += t * p;
        p *= x[k];
      }
      w[k] = weight(random);
    }
    DoubleVector coeff;
    fit.Calculate(DoubleVector(0, x), DoubleVector(0, y), DoubleVector(0, w), c.order, coeff);
    const std::vector<long double> reference = ReferenceFit(x, y, w, c.order);
    ASSERT_EQ(coeff.UBound(), c.order) << c.name;
    for (int i = 0; i <= c.order; ++i) {
      const double expected = static_cast<double>(reference[i]);
      // The tolerance is relative because the coefficients differ by orders of magnitude; a fixed
      // one would be meaningless for the cubic term near -5e-5.
      EXPECT_NEAR(coeff(i), expected, 1e-9 * std::fabs(expected)) << c.name << " c" << i;
    }
  }
}

// Bounds are compared, not counts: weights from 1 to 5 are refused beside points from 0 to 4,
// although both hold five elements.
TEST_F(PolynomialFitTest, MismatchedEntryBoundsReachTheCaller) {
  struct Case {
    const char* name;
    DoubleVector x, y, w;
  } cases[] = {
      {"Y shorter", DoubleVector(0, 4), DoubleVector(0, 3), DoubleVector(0, 4)},
      {"W longer", DoubleVector(0, 4), DoubleVector(0, 4), DoubleVector(0, 5)},
      {"W from 1, same count", DoubleVector(0, 4), DoubleVector(0, 4), DoubleVector(1, 5)},
      {"X from 1", DoubleVector(1, 4), DoubleVector(0, 4), DoubleVector(0, 4)},
  };
  for (const Case& c : cases) {
    // Known contents, so that coeff(2) still being 3 shows a failed call left the caller's
    // coefficients alone.
    DoubleVector coeff(0, {1, 2, 3});
    RuntimeError e = Raised([&] { fit.Calculate(c.x, c.y, c.w, 2, coeff); });
    EXPECT_EQ(e.Number(), 9) << c.name;
    EXPECT_EQ(e.Description(), "Mismatched entry bounds") << c.name;
    EXPECT_EQ(coeff(2), 3.0) << c.name;
  }
  EXPECT_TRUE(LogLines().empty());
}

// A fit of order n needs n + 1 distinct speeds with a weight above zero. Order 2 therefore fails
// with two speeds however often they repeat, and order 5 fails with five points.
TEST_F(PolynomialFitTest, SingularFitIsADivisionByZeroNeverInfOrNaN) {
  struct Case {
    const char* name;
    std::vector<double> x, w;
    int order;
  } cases[] = {
      {"all at one speed, line", {17.3, 17.3, 17.3}, {1, 1, 1}, 1},
      {"all at one speed, quadratic", {20, 20, 20, 20, 20}, {1, 1, 1, 1, 1}, 2},
      {"two speeds, quadratic", {10, 10, 20, 20, 20}, {1, 1, 1, 1, 1}, 2},
      {"two speeds, weighted", {13.7, 22.1, 13.7, 22.1, 22.1}, {0.5, 2, 1, 3, 0.25}, 2},
      {"no weight", {10, 15, 20, 25, 30}, {0, 0, 0, 0, 0}, 2},
      {"weight on two points only", {10, 15, 20, 25, 30}, {1, 0, 0, 0, 1}, 2},
      {"fewer points than coefficients", {10, 15, 20, 25, 30}, {1, 1, 1, 1, 1}, 5},
      {"no points", {}, {}, 2},
      {"speeds closer than rounding", {20, 20.001, 20.002, 20.003, 20.004}, {1, 1, 1, 1, 1}, 2},
  };
  for (const Case& c : cases) {
    std::vector<double> y(c.x.size());
    // All points lie on one line, so the data do not contradict each other; it is the missing
    // spread or weight that makes the fit impossible.
    for (std::size_t k = 0; k < y.size(); ++k) y[k] = 1 + 0.1 * c.x[k];
    DoubleVector coeff(0, {1, 2, 3});
    RuntimeError e = Raised([&] {
      fit.Calculate(DoubleVector(0, c.x), DoubleVector(0, y), DoubleVector(0, c.w), c.order, coeff);
    });
    EXPECT_EQ(e.Number(), 11) << c.name;
    EXPECT_EQ(e.Description(), "Division by zero") << c.name;
    EXPECT_EQ(coeff(2), 3.0) << c.name;
  }
  EXPECT_TRUE(LogLines().empty());
}

// The counterpart of the "closer than rounding" case: speeds 0.001 apart must be refused, speeds
// 0.1 apart must not. A change to the singularity check has to keep both tests passing.
TEST_F(PolynomialFitTest, IllConditionedButRegularFitStillFits) {
  // Five windows within 0.4 mph: close together, yet well above rounding.
  DoubleVector x(0, {20, 20.1, 20.2, 20.3, 20.4});
  DoubleVector y(0, 4);
  for (int k = 0; k <= 4; ++k) y(k) = 2 + 0.5 * x(k) + 0.03 * x(k) * x(k);
  DoubleVector coeff;
  fit.Calculate(x, y, Ones(0, 4), 2, coeff);
  // The tolerance is loose, about 0.3 percent of 0.03, because such close speeds cost many digits.
  EXPECT_NEAR(coeff(2), 0.03, 1e-4);
}

// A quadratic fit by normal equations sums x to the fourth power, and 1e80 to the fourth is 1e320,
// beyond a double. NaN has to end in the same error and must not slip through a comparison, since
// each ordered comparison with NaN is false.
TEST_F(PolynomialFitTest, NumbersOutOfRangeAreAnOverflowNeverInfOrNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> x, y;
  } cases[] = {
      {"x^4 beyond Double", {1e80, 2e80, 3e80}, {1, 2, 3}},
      {"y not a number", {1, 2, 3}, {1, nan, 3}},
      {"x not a number", {1, nan, 3}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    DoubleVector coeff(0, {1, 2, 3});
    RuntimeError e = Raised([&] {
      fit.Calculate(DoubleVector(0, c.x), DoubleVector(0, c.y), Ones(0, 2), 2, coeff);
    });
    EXPECT_EQ(e.Number(), 6) << c.name;
    EXPECT_EQ(coeff(2), 3.0) << c.name;
  }
}

TEST_F(PolynomialFitTest, NegativeOrderIsOutOfRange) {
  DoubleVector coeff;
  RuntimeError e = Raised([&] { fit.Calculate(DoubleVector(0, {1, 2}), DoubleVector(0, {1, 2}), Ones(0, 1), -1, coeff); });
  EXPECT_EQ(e.Number(), 9);
  // Number 9 is shared with mismatched bounds, so the description is what tells the two apart.
  EXPECT_EQ(e.Description(), "Subscript out of range");
}

}  // namespace
}  // namespace quorlex
