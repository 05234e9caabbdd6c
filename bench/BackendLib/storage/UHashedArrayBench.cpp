// AddOrFind into the unique-value arrays beside sparsehash's dense_hash_map on
// the same input: 10 million values with a given number of distinct values.

#include "storage/UHashedArray.h"

#include <benchmark/benchmark.h>
#include <google/dense_hash_map>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// Both contestants turn the same cached vector into an index per record plus an array of the
// unique values, which is why the map side keeps a vector beside its map. A pass starts with an
// empty container, so growth, the hand-over of the unique values and the release of memory all
// fall inside the timed loop. Numbers and Texts build their input before that loop and keep it for
// the next benchmark with the same distinct count.
constexpr size_t Records = 10'000'000;

// The records: every distinct value appears at least once, in random order.
const std::vector<double>& Numbers(int64_t distinct) {
  // References into a std::map survive later insertions, so an input handed out earlier stays
  // valid when another count is added.
  static std::map<int64_t, std::vector<double>> cache;
  auto& v = cache[distinct];
  if (v.empty()) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> value(0.0, 1e6);
    std::vector<double> pool(static_cast<size_t>(distinct));
    for (double& d : pool) d = value(rng);
    v.resize(Records);
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    // The first pool.size() records take the pool in order, which covers all of it; with distinct
    // 10 the other 9,999,990 are random draws. distinct must be at least 1, or the upper bound of
    // pick wraps around.
    for (size_t i = 0; i < Records; ++i) v[i] = i < pool.size() ? pool[i] : pool[pick(rng)];
    std::shuffle(v.begin(), v.end(), rng);
  }
  return v;
}

const std::vector<std::string>& Texts(int64_t distinct) {
  static std::map<int64_t, std::vector<std::string>> cache;
  auto& v = cache[distinct];
  if (v.empty()) {
    std::mt19937_64 rng(7);
    // The index at the end keeps two texts apart when their random parts agree, as in c17-3 and
    // c17-8.
    std::vector<std::string> pool(static_cast<size_t>(distinct));
    // Short texts such as codes and names, held inside the std::string itself.
    for (size_t i = 0; i < pool.size(); ++i) pool[i] = "c" + std::to_string(rng() % 1000) + "-" + std::to_string(i);
    v.resize(Records);
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    for (size_t i = 0; i < Records; ++i) v[i] = i < pool.size() ? pool[i] : pool[pick(rng)];
    std::shuffle(v.begin(), v.end(), rng);
  }
  return v;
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

void BM_DenseHashMap_Number(benchmark::State& state) {
  const auto& input = Numbers(state.range(0));
  for (auto _ : state) {
    google::dense_hash_map<double, int32_t> map;
    // dense_hash_map needs its empty key before the first insert, and that key may never be
    // inserted itself; the inputs are not below 0.
    map.set_empty_key(-std::numeric_limits<double>::infinity());
    std::vector<double> values;
    for (double v : input) {
      // The index offered is the current count of values. insert leaves an existing entry alone,
      // so inputs 5, 7, 5 give indexes 0, 1, 0.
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
    for (const std::string& v : input) benchmark::DoNotOptimize(unique.AddOrFind(v));
    benchmark::DoNotOptimize(unique.TakeArray());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Records));
}

void BM_DenseHashMap_Text(benchmark::State& state) {
  const auto& input = Texts(state.range(0));
  for (auto _ : state) {
    google::dense_hash_map<std::string, int32_t> map;
    map.set_empty_key(std::string("\x01\x02 empty", 8));
    std::vector<std::string> values;
    for (const std::string& v : input) {
      const auto [it, added] = map.insert({v, static_cast<int32_t>(values.size())});
      if (added) values.push_back(v);
      benchmark::DoNotOptimize(it->second);
    }
    benchmark::DoNotOptimize(values);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Records));
}

// At 10,000,000 the count equals Records, so each pool entry is used once and no random draw is
// made.
#define DISTINCT_COUNTS ->Arg(10)->Arg(1000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->MinTime(1.0)
BENCHMARK(BM_HashedArray_Number) DISTINCT_COUNTS;
BENCHMARK(BM_DenseHashMap_Number) DISTINCT_COUNTS;
BENCHMARK(BM_HashedArray_Text) DISTINCT_COUNTS;
BENCHMARK(BM_DenseHashMap_Text) DISTINCT_COUNTS;

}  // namespace
