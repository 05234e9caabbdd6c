// AddOrFind into the unique-value arrays, one call per record and in bulk,
// beside sparsehash's dense_hash_map on the same input: 10 million values with
// a given number of distinct values (the records of the DuckDB comparison in
// peer/).

#include "storage/arrays/UHashedArray.h"

#include "peer/HashedArrayData.h"

#include <benchmark/benchmark.h>
#include <google/dense_hash_map>

#include <cstdint>
#include <limits>
#include <map>
#include <string_view>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// Three routes run over the same HashedArrayData input: one AddOrFind call per record, one
// AddOrFindAll call for the whole input, and a dense_hash_map paired with a vector of unique
// values. A pass starts with an empty container and, on the array routes, ends by taking the
// unique values out. Texts travel as string views, so the map route stores views and copies no
// characters. Inputs are cached per distinct count and fetched before timing starts.
constexpr size_t Records = HashedArrayData::Records;

const std::vector<double>& Numbers(int64_t distinct) {
  static std::map<int64_t, std::vector<double>> cache;
  auto& v = cache[distinct];
  // An empty vector marks a count whose input is still to be generated; later benchmarks with that
  // count reuse it.
  if (v.empty()) v = HashedArrayData::Numbers(static_cast<size_t>(distinct));
  return v;
}

const std::vector<std::string_view>& Texts(int64_t distinct) {
  // The whole TTexts is cached, not just its records, because views need their characters kept
  // alive elsewhere.
  static std::map<int64_t, HashedArrayData::TTexts> cache;
  auto& t = cache[distinct];
  if (t.records.empty()) t = HashedArrayData::Texts(static_cast<size_t>(distinct));
  return t.records;
}

void BM_HashedArray_Number(benchmark::State& state) {
  const auto& input = Numbers(state.range(0));
  for (auto _ : state) {
    THashedArray<double> unique;
    for (double v : input) benchmark::DoNotOptimize(unique.AddOrFind(v));
    benchmark::DoNotOptimize(unique.TakeArray());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Records));
}

void BM_HashedArray_NumberBulk(benchmark::State& state) {
  const auto& input = Numbers(state.range(0));
  // One slot per record, allocated before the loop so that passes reuse the memory and its
  // allocation is not timed.
  std::vector<int32_t> indexes(input.size());
  for (auto _ : state) {
    THashedArray<double> unique;
    unique.AddOrFindAll(input, indexes);
    benchmark::DoNotOptimize(unique.TakeArray());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Records));
}

void BM_DenseHashMap_Number(benchmark::State& state) {
  const auto& input = Numbers(state.range(0));
  for (auto _ : state) {
    google::dense_hash_map<double, int32_t> map;
    // The empty key has to be set before the first insert and can never serve as an input value.
    map.set_empty_key(-std::numeric_limits<double>::infinity());
    std::vector<double> values;
    for (double v : input) {
      // For a value seen before, insert keeps the old entry and it->second is the index of its
      // first appearance; the size offered here is then dropped.
      const auto [it, added] = map.insert({v, static_cast<int32_t>(values.size())});
      if (added) values.push_back(v);
      benchmark::DoNotOptimize(it->second);
    }
    benchmark::DoNotOptimize(values);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Records));
}

void BM_HashedArray_Text(benchmark::State& state) {
  const auto& input = Texts(state.range(0));
  for (auto _ : state) {
    THashedStringArray unique;
    for (std::string_view v : input) benchmark::DoNotOptimize(unique.AddOrFind(v));
    benchmark::DoNotOptimize(unique.TakeArray());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Records));
}

void BM_HashedArray_TextBulk(benchmark::State& state) {
  const auto& input = Texts(state.range(0));
  std::vector<int32_t> indexes(input.size());
  for (auto _ : state) {
    THashedStringArray unique;
    unique.AddOrFindAll(input, indexes);
    benchmark::DoNotOptimize(unique.TakeArray());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Records));
}

void BM_DenseHashMap_Text(benchmark::State& state) {
  const auto& input = Texts(state.range(0));
  for (auto _ : state) {
    google::dense_hash_map<std::string_view, int32_t> map;
    // The view points into a string literal, which lives as long as the program, so the key stays
    // valid for the life of the map.
    map.set_empty_key(std::string_view("\x01\x02 empty", 8));
    std::vector<std::string_view> values;
    for (std::string_view v : input) {
      const auto [it, added] = map.insert({v, static_cast<int32_t>(values.size())});
      // Stores a pointer and a length, so this vector too is free of character copies.
      if (added) values.push_back(v);
      benchmark::DoNotOptimize(it->second);
    }
    benchmark::DoNotOptimize(values);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Records));
}

// Stands directly behind BENCHMARK(...) because it expands to calls chained on the registered
// benchmark; MinTime asks for at least one second of measuring.
#define DISTINCT_COUNTS ->Arg(10)->Arg(1000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->MinTime(1.0)
BENCHMARK(BM_HashedArray_Number) DISTINCT_COUNTS;
BENCHMARK(BM_HashedArray_NumberBulk) DISTINCT_COUNTS;
BENCHMARK(BM_DenseHashMap_Number) DISTINCT_COUNTS;
BENCHMARK(BM_HashedArray_Text) DISTINCT_COUNTS;
BENCHMARK(BM_HashedArray_TextBulk) DISTINCT_COUNTS;
BENCHMARK(BM_DenseHashMap_Text) DISTINCT_COUNTS;

}  // namespace
