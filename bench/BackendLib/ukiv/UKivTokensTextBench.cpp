// Renaming identifiers through the tokens of 10,000 generated expressions of about 40 tokens each, with
// a map of 100 renames; the counter "us_per_expression" is the time of one expression's rename.

#include "ukiv/UKivTokensText.h"

#include "ukiv/UKiv.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

constexpr int Expressions = 10000;

// Attribute names a0..a199 (half of them in the map), function calls, strings, comments and an assignment.
std::vector<std::string> Texts() {
  uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&state](uint64_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % n;
  };
  std::vector<std::string> texts;
  for (int e = 0; e < Expressions; ++e) {
    std::string text = "var v := a" + std::to_string(next(200)) + ";\n";
    for (int i = 0; i < 6; ++i) {
      text += "sum(a" + std::to_string(next(200)) + ") * {a" + std::to_string(next(200)) + "} + '" +
              std::to_string(next(100)) + "' + ";
    }
    texts.push_back(text + "v // a" + std::to_string(next(200)));
  }
  return texts;
}

void BM_KivRenameIdentifiers(benchmark::State& state) {
  const std::vector<std::string> texts = Texts();
  TKivRenameMap renames;
  for (int i = 0; i < 200; i += 2) renames["a" + std::to_string(i)] = "renamed" + std::to_string(i);
  const TExpressionStringSettings settings(eslBoth, ertAny, {}, genNoHTML);
  int64_t changed = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& text : texts) {
      TExpressionString expression(settings, text);
      changed += RenameIdentifiers(expression, nullptr, DefaultLoadSave(), renames) ? 1 : 0;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (changed == 0) state.SkipWithError("the generated texts must name renamed attributes");
  state.SetItemsProcessed(state.iterations() * Expressions);
  state.counters["us_per_expression"] = seconds * 1e6 / (static_cast<double>(state.iterations()) * Expressions);
}
BENCHMARK(BM_KivRenameIdentifiers)->Unit(benchmark::kMillisecond);

}  // namespace
