// The automatic type detection of one column of 10 million generated values per kind, as a loaded
// column holds them, with and without the shortcuts that skip readings a value cannot pass. The
// detection examines at most 50 values whatever the column's length, so the time is per column;
// every round's type is checked against the kind generated.

#include "datasources/UAutomaticTypeDetection.h"

#include "model/UFormatSettingsManager.h"
#include "storage/arrays/UMemoryMappedFile.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace DudizezAzevoz;

constexpr int64_t Values = 10'000'000;

std::string Two(int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

struct TKind {
  const char* Name;
  TAttribType Type;
  std::function<std::string(int64_t)> Make;
};

const std::array<TKind, 11> Kinds = {{
    {"integer", atInteger, [](int64_t i) { return std::to_string(i * 7 - 5'000'000); }},
    {"decimal comma", atDouble, [](int64_t i) { return std::to_string(i / 100) + "," + Two(i % 100); }},
    {"date", atDate,
     [](int64_t i) {
       return std::to_string(i % 28 + 1) + "-" + std::to_string(i / 28 % 12 + 1) + "-" + std::to_string(1950 + i % 97);
     }},
    {"date-time", atDateTime,
     [](int64_t i) {
       return std::to_string(i % 28 + 1) + "/" + std::to_string(i / 28 % 12 + 1) + "/" + std::to_string(1950 + i % 97) +
              " " + std::to_string(i % 24) + ":" + Two(i / 24 % 60) + ":" + Two(i % 60);
     }},
    {"time", atTime, [](int64_t i) { return std::to_string(i % 24) + ":" + Two(i / 24 % 60) + ":" + Two(i / 7 % 60); }},
    {"euro amount", atCurrency,
     [](int64_t i) { return "\xE2\x82\xAC" + std::to_string(i / 100) + "," + Two(i % 100); }},
    {"percentage", atPercentage,
     [](int64_t i) { return std::to_string(i % 1000) + "." + std::to_string(i % 10) + "%"; }},
    {"ISO date-time", atISODateTime,
     [](int64_t i) {
       return std::to_string(1950 + i % 97) + "-" + Two(i % 12 + 1) + "-" + Two(i % 28 + 1) + "T10:" + Two(i % 60) +
              ":00";
     }},
    {"Boolean", atBoolean, [](int64_t i) { return i % 2 == 0 ? std::string("true") : std::string("false"); }},
    {"words", atString, [](int64_t i) { return "customer " + std::to_string(i); }},
    // Shaped like dates, none valid: every date reading is scanned and fails.
    {"invalid dates", atString,
     [](int64_t i) { return "32-13-" + std::to_string(1950 + i % 97) + " 25:" + Two(i % 60); }},
}};

// One kind's column at a time: 10 million values take a few hundred megabytes.
const TMemoryMappedStrings& Column(size_t kind) {
  static size_t cached = Kinds.size();
  static std::unique_ptr<TMemoryMappedStrings> column;
  if (cached != kind) {
    column.reset();
    column = std::make_unique<TMemoryMappedStrings>();
    for (int64_t i = 0; i < Values; ++i) column->Add(Kinds[kind].Make(i));
    cached = kind;
  }
  return *column;
}

void BM_DetectColumnType(benchmark::State& state) {
  const auto kind = static_cast<size_t>(state.range(0));
  const bool shortcuts = state.range(1) != 0;
  const TMemoryMappedStrings& values = Column(kind);
  for (auto _ : state) {
    TFormatSettingsManager formats;
    const TAttribType type = TAutomaticTypeDetection(shortcuts).DetectType(values, formats);
    if (type != Kinds[kind].Type) {
      state.SkipWithError("detected another type");
      break;
    }
    benchmark::DoNotOptimize(formats);
  }
  state.SetLabel(std::string(Kinds[kind].Name) + (shortcuts ? "" : ", every reading"));
  state.counters["values"] = static_cast<double>(values.Count());
}

void KindsAndShortcuts(benchmark::internal::Benchmark* b) {
  for (int64_t kind = 0; kind < static_cast<int64_t>(Kinds.size()); ++kind) {
    b->Args({kind, 1});
    b->Args({kind, 0});
  }
}

BENCHMARK(BM_DetectColumnType)->Apply(KindsAndShortcuts)->Unit(benchmark::kMicrosecond);

}  // namespace
