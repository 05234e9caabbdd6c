// Compiling and first evaluating "case" and "if" with n constant branches: typing and optimizing grow
// linearly with n, with a constant selector (the whole call folds) and without (nothing folds).

#include "fixtures/kiv/KivTesting.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivEvaluate.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace DudizezAzevoz;

// The letter cycles with i, so 1 gives 'b', 25 gives 'z' and 26 gives 'a' again; every branch
// value stays one character long however large n gets.
std::string BranchValue(int64_t i) { return "'" + std::string(1, static_cast<char>('a' + i % 26)) + "'"; }

// case(selector, 1, 'a', 2, 'b', ..., 'z').
std::string CaseText(const std::string& selector, int64_t n) {
  std::string text = "case(" + selector;
  // For n = 2 and selector 7 the text becomes case(7, 1, 'b', 2, 'c', 'z'), the last argument
  // being the default.
  for (int64_t i = 1; i <= n; ++i) text += ", " + std::to_string(i) + ", " + BranchValue(i);
  return text + ", 'z')";
}

// if(selector = 1, 'a', selector = 2, 'b', ..., 'z').
std::string IfText(const std::string& selector, int64_t n) {
  std::string text = "if(";
  // The selector is written out again in every condition, so a nooptimize call appears n times
  // here but once in CaseText.
  for (int64_t i = 1; i <= n; ++i) text += selector + " = " + std::to_string(i) + ", " + BranchValue(i) + ", ";
  return text + "'z')";
}

// The caller builds the text before the loop; compiling inside it makes every evaluation a first
// one.
void CompileAndEvaluate(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto kiv = lu_test::CompileKiv(text);
    const TKivEvaluation result = EvaluateKiv(*kiv);
    if (!result.Evaluated) state.SkipWithError("the expression did not evaluate");
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(state.range(0));
}

// The smallest n is 10, so selector 7 matches a branch at every size and the default is not
// reached.
void BM_CaseConstantSelector(benchmark::State& state) { CompileAndEvaluate(state, CaseText("7", state.range(0))); }
void BM_CaseVaryingSelector(benchmark::State& state) {
  CompileAndEvaluate(state, CaseText("nooptimize(7)", state.range(0)));
}
void BM_IfConstantConditions(benchmark::State& state) { CompileAndEvaluate(state, IfText("7", state.range(0))); }
void BM_IfVaryingConditions(benchmark::State& state) {
  CompileAndEvaluate(state, IfText("nooptimize(7)", state.range(0)));
}

// Sizes are 10, 100 and 1000; Complexity without an argument picks the best fitting curve itself.
BENCHMARK(BM_CaseConstantSelector)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_CaseVaryingSelector)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_IfConstantConditions)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_IfVaryingConditions)->RangeMultiplier(10)->Range(10, 1000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
