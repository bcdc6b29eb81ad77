// Slices of the soak: an hour of the lane from a freshly booted counter, and lanes
// whose tick counter passes its sign change (24.8 days) and its wrap (49.7 days) a few
// minutes in. Each must keep the books, the timings and the jobs' own figures.
#include <gtest/gtest.h>

#include "soak/soak_checks.h"
#include "soak/soak_lane.h"
#include "support/test_folder.h"

namespace quorlex::soak {
namespace {

struct Slice {
  const char* name;
  double hours;
  std::int32_t startTick;
};

class SoakSlice : public ::testing::TestWithParam<Slice> {};

TEST_P(SoakSlice, KeepsTheBooksTheTimingsAndTheFigures) {
  TestFolder folder;
  SoakOptions options;
  options.hours = GetParam().hours;
  options.startTick = GetParam().startTick;
  options.folder = folder.path();
  const SoakReport report = RunSoak(options);
  EXPECT_EQ(Faults(report), std::vector<std::string>{}) << FormatReport(report, options, 0.0);
}

constexpr std::int32_t kMinutes = 60'000;
INSTANTIATE_TEST_SUITE_P(Lane, SoakSlice,
                         ::testing::Values(Slice{"OneHour", 1.0, 5'000'000},
                                           Slice{"AcrossTheSignChange", 0.5, 2147483647 - 5 * kMinutes},
                                           Slice{"AcrossTheWrap", 0.5, -5 * kMinutes}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorlex::soak
