#include <benchmark/benchmark.h>

#include "core/process_context.h"
#include "core/cls_average.h"
#include "dynotests/cls_polynomial_fit.h"
#include "platform/virtual/virtual_platform.h"

namespace quorlex {
namespace {

// The parasitic-loss test's fit: five window centres, weights 1, order 2.
void BM_ParasiticsFit(benchmark::State& state) {
  VirtualPlatform platform;
  ProcessContext ctx{platform};
  clsPolynomialFit fit{ctx.log};
  const DoubleVector x(0, {15, 20, 25, 30, 35});
  const DoubleVector y(0, {4.1, 4.6, 5.3, 6.0, 6.9});
  const DoubleVector w(0, {1, 1, 1, 1, 1});
  DoubleVector coeff;
  for (auto _ : state) {
    fit.Calculate(x, y, w, 2, coeff);
    benchmark::DoNotOptimize(coeff(2));
  }
}
BENCHMARK(BM_ParasiticsFit);

// One sample in and the mean out, at the coastdown's depth and at a deep window: the
// running sum keeps the cost flat.
void BM_AverageSample(benchmark::State& state) {
  clsAverage average;
  average.Reset(static_cast<double>(state.range(0)));
  double x = 0;
  for (auto _ : state) {
    average.Value(x);
    x += 0.25;
    benchmark::DoNotOptimize(average.Value());
  }
}
BENCHMARK(BM_AverageSample)->Arg(15)->Arg(30000);

}  // namespace
}  // namespace quorlex

BENCHMARK_MAIN();
