// The structures behind the list functions: whole doubles into the double hash array beside the unmixed
// slot formula (probes per value as a counter), and the list work over a million values (counting distinct
// values, the most frequent value, the sorted list with its repetitions, membership in a value set).

#include "ukiv/UKivDynamicHash.h"

#include "lu/fmix64.h"
#include "ukiv/values/UKivVar.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;

constexpr int64_t ListLength = 1000000;

// The slot formula without mixing: whole numbers have zero low bits, so they crowd into few home slots.
class TUnmixedDoubleArray : public TDynHashArrayDouble {
 public:
  using TDynHashArrayDouble::TDynHashArrayDouble;
  uint32_t Hash() const override {
    const auto bits = std::bit_cast<uint64_t>(FKey);
    return (static_cast<uint32_t>(bits >> 32) ^ static_cast<uint32_t>(bits)) % FSize;
  }
};

lu::owning_ptr<TDynHashArray> MakeUnmixed(uint32_t size) { return std::make_unique<TUnmixedDoubleArray>(size); }

double ProbesPerValue(TDynHashArray& array) {
  int64_t probes = 0;
  for (int32_t i = 0; i < array.FCount; ++i) {
    array.SetKeyFromArray(array, i);
    uint32_t slot = array.Hash();
    for (++probes; array.FKeys[slot] != i; ++probes) slot = (slot + static_cast<uint32_t>(array.FStep)) % array.FSize;
  }
  return static_cast<double>(probes) / array.FCount;
}

// Arg 0: the mixed slots of the double array; 1: the unmixed formula.
void BM_WholeDoubles(benchmark::State& state) {
  const bool unmixed = state.range(0) == 1;
  const int64_t count = state.range(1);
  TKivVar_Double holder;
  double probes = 0;
  for (auto _ : state) {
    auto hash = unmixed ? std::make_unique<TKivDynamicHash>(MakeUnmixed, 256)
                        : lu::owning_ptr<TKivDynamicHash>(std::make_unique<TKivDynamicHashDouble>());
    for (int64_t i = 1; i <= count; ++i) {
      holder.Value = static_cast<double>(i);
      benchmark::DoNotOptimize(hash->Add(holder));
    }
    state.PauseTiming();
    probes = ProbesPerValue(hash->Array());
    state.ResumeTiming();
  }
  state.SetLabel(unmixed ? "unmixed" : "mixed");
  state.counters["probes/value"] = probes;
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_WholeDoubles)->Args({0, 100000})->Args({1, 100000})->Unit(benchmark::kMillisecond);

enum TListKind : int64_t { lkInteger, lkDouble, lkText };
constexpr const char* ListKindNames[] = {"integer", "double", "text"};

// A million holders drawn from the given number of distinct values, the same list on every call.
const std::vector<TKivVarPtr>& List(TListKind kind, int64_t distinct) {
  static std::map<std::pair<int64_t, int64_t>, std::vector<TKivVarPtr>> cache;
  std::vector<TKivVarPtr>& list = cache[{kind, distinct}];
  if (!list.empty()) return list;
  list.reserve(ListLength);
  for (int64_t i = 0; i < ListLength; ++i) {
    const auto value = static_cast<int64_t>(lu::fmix64(static_cast<uint64_t>(i) + 1) % static_cast<uint64_t>(distinct));
    if (kind == lkInteger) {
      auto holder = std::make_unique<TKivVar_Integer>();
      holder->Value = value * 7919;
      list.push_back(std::move(holder));
    } else if (kind == lkDouble) {
      auto holder = std::make_unique<TKivVar_Double>();
      holder->Value = static_cast<double>(value);
      list.push_back(std::move(holder));
    } else {
      list.push_back(std::make_unique<TKivVar_String>("case " + std::to_string(value)));
    }
  }
  return list;
}

// Each run starts from the cleared array, which keeps the slots it grew to, as in its function node.
TDynHashArray& Counted(TKivDynamicHash& hash, const std::vector<TKivVarPtr>& list) {
  hash.Array().Clear();
  for (const TKivVarPtr& holder : list) hash.Add(*holder);
  return hash.Array();
}

// Args: the list kind and the number of distinct values.
void BM_CountDistinct(benchmark::State& state) {
  const auto& list = List(static_cast<TListKind>(state.range(0)), state.range(1));
  auto hash = CreateDynamicHash(*list.front());
  for (auto _ : state) benchmark::DoNotOptimize(Counted(*hash, list).FCount);
  state.SetLabel(ListKindNames[state.range(0)]);
  state.SetItemsProcessed(state.iterations() * ListLength);
}

void BM_MostFrequent(benchmark::State& state) {
  const auto& list = List(static_cast<TListKind>(state.range(0)), state.range(1));
  auto hash = CreateDynamicHash(*list.front());
  TKivVarPtr result = CreateVar(list.front()->Type);
  for (auto _ : state) {
    const TDynHashArray& array = Counted(*hash, list);
    int32_t best = 0;
    for (int32_t i = 1; i < array.FCount; ++i)
      if (array.FMultiplicity[static_cast<size_t>(i)] > array.FMultiplicity[static_cast<size_t>(best)]) best = i;
    array.WriteToVar(best, *result);
    benchmark::DoNotOptimize(result.get());
  }
  state.SetLabel(ListKindNames[state.range(0)]);
  state.SetItemsProcessed(state.iterations() * ListLength);
}

void BM_SortWithRepetitions(benchmark::State& state) {
  const auto& list = List(static_cast<TListKind>(state.range(0)), state.range(1));
  auto hash = CreateDynamicHash(*list.front());
  TKivVarPtr out = CreateVar(list.front()->Type);
  for (auto _ : state) {
    TDynHashArray& array = Counted(*hash, list);
    array.Sort();
    for (int32_t i = 0; i < array.FCount; ++i)
      for (int32_t n = array.FMultiplicity[static_cast<size_t>(i)]; n > 0; --n) {
        array.WriteToVar(i, *out);
        benchmark::DoNotOptimize(out.get());
      }
  }
  state.SetLabel(ListKindNames[state.range(0)]);
  state.SetItemsProcessed(state.iterations() * ListLength);
}

// The second list goes into the set, then every element of the first is looked up, as list difference does.
void BM_ValueSetMembership(benchmark::State& state) {
  const auto kind = static_cast<TListKind>(state.range(0));
  const auto& first = List(kind, state.range(1));
  const auto& second = List(kind, state.range(1) * 2);
  TKivValueSet set(*first.front(), static_cast<size_t>(state.range(1)) * 2);
  int64_t kept = 0;
  for (auto _ : state) {
    set.Clear();
    for (const TKivVarPtr& holder : second) set.Insert(*holder);
    kept = 0;
    for (const TKivVarPtr& holder : first) kept += set.Contains(*holder) ? 0 : 1;
    benchmark::DoNotOptimize(kept);
  }
  state.SetLabel(ListKindNames[kind]);
  state.SetItemsProcessed(state.iterations() * ListLength * 2);
}

void ListArgs(benchmark::internal::Benchmark* b) {
  for (const int64_t kind : {lkInteger, lkDouble, lkText})
    for (const int64_t distinct : {1000, 100000}) b->Args({kind, distinct});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_CountDistinct)->Apply(ListArgs);
BENCHMARK(BM_MostFrequent)->Apply(ListArgs);
BENCHMARK(BM_SortWithRepetitions)->Apply(ListArgs);
BENCHMARK(BM_ValueSetMembership)->Apply(ListArgs);

}  // namespace
