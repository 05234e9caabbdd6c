// The number conversions on the paths of every JSON reply and data load: integer writing
// into a reused buffer, float writing with 15 decimals, and fixed-point parsing.

#include "StringConvert.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// Runs each conversion over a fixed batch of 4096 inputs per iteration and reports the rate per
// number, as iterations times batch size. Constant generator seeds give the same inputs in every
// run. The integer set is built once, on the first call, and serves both the integer writer and
// the fixed-point parser.
const std::vector<int64_t>& Integers() {
  static const std::vector<int64_t> values = [] {
    std::mt19937_64 rng(7);
    std::vector<int64_t> v(4096);
    // The shift of 0 to 59 bits varies the digit counts while keeping the sign: a shift of 59
    // leaves only -16 to 15.
    for (auto& x : v) x = static_cast<int64_t>(rng()) >> (rng() % 60);
    return v;
  }();
  return values;
}

void WriteIntegersIntoReusedBuffer(benchmark::State& state) {
  // Declared outside the loops so that its capacity carries over between numbers.
  std::string out;
  for (auto _ : state)
    for (int64_t v : Integers()) {
      IntToStr(v, &out);
      benchmark::DoNotOptimize(out.data());
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Integers().size()));
}
BENCHMARK(WriteIntegersIntoReusedBuffer);

void WriteDoubles(benchmark::State& state) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  std::vector<double> values(4096);
  for (auto& x : values) x = dist(rng);
  for (auto _ : state)
    for (double v : values) benchmark::DoNotOptimize(FloatToStrSep(v, 0, 15, ".", ""));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(WriteDoubles);

void ParseFixedPoint(benchmark::State& state) {
  std::vector<std::string> texts;
  // The remainder keeps the sign and bounds the size: 1234567 becomes 1234.567, which three
  // decimals hold in full.
  for (int64_t v : Integers())
    texts.push_back(FloatToStrSep(static_cast<double>(v % 100000000) / 1000, 0, 3, ",", "."));
  for (auto _ : state)
    for (const std::string& t : texts) {
      double out;
      benchmark::DoNotOptimize(TryStrToFloatSep(t, out, ",", "."));
      benchmark::DoNotOptimize(out);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(ParseFixedPoint);

}  // namespace
