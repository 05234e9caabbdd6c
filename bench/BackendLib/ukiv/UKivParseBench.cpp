// Compiling a generated filter "x = 1 or x = 2 or ... or x = n": tokenizing and parsing grow linearly with n.
// Stand-in nodes take the place of the operator and reference classes.

#include "fixtures/kiv/KivStandInNodes.h"
#include "fixtures/kiv/KivTesting.h"
#include "ukiv/UKiv.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace DudizezAzevoz;

std::string OrFilter(int64_t n) {
  std::string text = "x = 1";
  for (int64_t i = 2; i <= n; ++i) {
    text += " or x = ";
    text += std::to_string(i);
  }
  return text;
}

void BM_CompileOrFilter(benchmark::State& state) {
  const lu_test::TStandInNodes standIns;
  const std::string text = OrFilter(state.range(0));
  for (auto _ : state) {
    auto kiv = lu_test::CompileKiv(text);
    if (!kiv->Errors.empty() || !kiv->FRoot) state.SkipWithError("the filter did not compile");
    benchmark::DoNotOptimize(kiv);
  }
  state.SetComplexityN(state.range(0));
  state.counters["terms/s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CompileOrFilter)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
