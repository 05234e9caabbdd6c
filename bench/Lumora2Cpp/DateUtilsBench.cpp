/*
 * Measures how many date and duration values per second the date routines format and parse. The
 * date benchmarks share one generated column of 4096 moments, and each iteration goes through all
 * of it, so the item count is iterations times values.
 */
#include "DateUtils.h"

#include "SysUtils.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// A column of moments a little over a day apart, as a data set holds them.
std::vector<TDateTime> Column() {
  std::vector<TDateTime> values;
  // The fraction moves the time of day as well as the date: the second value is 2000-01-02, about
  // 00:17:46.
  for (int i = 0; i < 4096; ++i) values.push_back(EncodeDate(2000, 1, 1) + i * 1.0123456);
  return values;
}

void FormatStandardDateTimes(benchmark::State& state) {
  const std::vector<TDateTime> values = Column();
  for (auto _ : state)
    for (const TDateTime v : values) benchmark::DoNotOptimize(DateTimeToStr(v, StandardFormatSettings));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(FormatStandardDateTimes);

// Names come from the thread's cached locale, not from a new one per value.
void FormatDatesWithNames(benchmark::State& state) {
  const std::vector<TDateTime> values = Column();
  for (auto _ : state)
    for (const TDateTime v : values) benchmark::DoNotOptimize(FormatDateTime(v, "dddd d mmmm yyyy", "en"));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(FormatDatesWithNames);

void ScanStandardDateTimes(benchmark::State& state) {
  std::vector<std::string> texts;
  // The texts are made before the timed loop, so only the parsing is measured; they come from the
  // same settings that FormatStandardDateTimes uses.
  for (const TDateTime v : Column()) texts.push_back(DateTimeToStr(v, StandardFormatSettings));
  for (auto _ : state)
    for (const std::string& t : texts) benchmark::DoNotOptimize(StrToDateTime(t));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(ScanStandardDateTimes);

void FormatCustomDurations(benchmark::State& state) {
  TFormatSettings settings;
  settings.DurationFormat() = "dd{d }hhh{h }nnn{m }sss{s}";
  settings.DurationElements = 2;
  for (auto _ : state)
    for (int i = 0; i < 4096; ++i) benchmark::DoNotOptimize(FormatDuration(i * 0.0371, settings, 24, 0, 1, true));
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(FormatCustomDurations);

}  // namespace

BENCHMARK_MAIN();
