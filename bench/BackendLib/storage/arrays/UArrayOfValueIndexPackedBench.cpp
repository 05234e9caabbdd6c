// Bytes per record of packed value-index arrays after compaction.

#include "storage/arrays/UArrayOfValueIndexPacked.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace DudizezAzevoz;

constexpr int32_t Records = 10'000'000;

// Records in random order (nothing to compact) and sorted by value (long runs at both ends).
void BM_PackedValueIndexes(benchmark::State& state) {
  const int32_t distinct = static_cast<int32_t>(state.range(0));
  const bool sorted = state.range(1) != 0;
  std::mt19937 rng(1);
  std::uniform_int_distribution<int32_t> pick(0, distinct - 1);
  double bytes = 0;
  for (auto _ : state) {
    TArrayOfValueIndexPacked a;
    a.SetLength(0);
    a.SetBitsFor(distinct - 1);
    a.SetLength(Records);
    for (int32_t r = 0; r < Records; ++r) {
      a.Set(r, sorted ? static_cast<int32_t>(int64_t{r} * distinct / Records) : (r < distinct ? r : pick(rng)));
    }
    a.Compact();
    bytes = static_cast<double>(a.PackedBytes());
    benchmark::DoNotOptimize(a.Get(0));
  }
  state.counters["bytes_per_record"] = bytes / Records;
}

BENCHMARK(BM_PackedValueIndexes)
    ->ArgsProduct({{2, 250, 60000, 1000000}, {0, 1}})
    ->ArgNames({"distinct", "sorted"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
