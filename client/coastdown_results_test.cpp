#include "client/coastdown_results.h"

#include <gtest/gtest.h>

namespace quorlex::client {
namespace {

TEST(CoastWindowResult, AWindowPassesWithinItsToleranceOfTheCalculatedTime) {
  struct Case {
    double calculated, actual, tolerance;
    double percent;
    bool pass;
  };
  const Case cases[] = {
      {10.0, 10.0, 7.0, 0.0, true},
      {10.0, 10.7, 7.0, 7.0, true},     // on the limit
      {10.0, 10.71, 7.0, 7.1, false},   // just beyond, slow
      {10.0, 9.29, 7.0, 7.1, false},    // just beyond, fast
      {10.0, 9.5, 7.0, 5.0, true},
      {10.0, 10.06, 0.01, 0.6, false},  // a tight tolerance
      {0.0, 3.0, 7.0, 0.0, false},      // no load: nothing to compare with
  };
  for (const Case& c : cases) {
    const CoastWindowResult w{"high", 30, 20, 8, c.calculated, c.actual};
    EXPECT_NEAR(w.Percent(), c.percent, 1e-9) << c.actual;
    EXPECT_EQ(w.Passes(c.tolerance), c.pass) << c.actual << " within " << c.tolerance;
  }
}

}  // namespace
}  // namespace quorlex::client
