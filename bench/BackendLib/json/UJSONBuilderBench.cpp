// A reply-sized JSON text written member by member: numbers, texts with escapes and
// nested arrays, the mix of the request server's replies.

#include "json/UJSONBuilder.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace DudizezAzevoz;

void WriteRows(benchmark::State& state) {
  const int64_t rows = state.range(0);
  size_t bytes = 0;
  for (auto _ : state) {
    TJSONArray list;
    for (int64_t i = 0; i < rows; ++i) {
      TJSONObject row;
      row.Add("id", i).Add("name", "Caf\xC3\xA9 \"row\" / item").Add("value", static_cast<double>(i) / 7);
      row.Add("ok", (i & 1) == 0).Add("uid", TUID(static_cast<uint64_t>(i), 42));
      list.AddObject(row);
    }
    const std::string json = list.GetJSON();
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(WriteRows)->Arg(10000);

}  // namespace
