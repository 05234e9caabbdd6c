// Naming n columns of empty names (A2, A3, ...), as a text file with an empty header line gives
// them, and reading n names of which all but the first repeat. Both should grow linearly with n.

#include "tables/UVisualizationDataSet.h"

#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

using namespace DudizezAzevoz;

void BM_EmptyColumnNames(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string last = "A" + std::to_string(n + 1);
  for (auto _ : state) {
    TVisualizationDataSet ds;
    for (int64_t i = 0; i < n; ++i) ds.AddColumn("");
    if (ds.FColumns.back()->Name != last) state.SkipWithError("wrong last name");
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_EmptyColumnNames)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Complexity();

// The names of a stored data set, each "x": read as x, x2, x3, ...
void BM_RepeatedReadNames(benchmark::State& state) {
  const int64_t n = state.range(0);
  const TBXMLNodePtr node = MakeBXMLNode("data");
  const TBXMLNodePtr names = node->GetOrAddChild("names", lutArray);
  const TBXMLNodePtr values = node->GetOrAddChild("values", lutArray);
  for (int64_t i = 0; i < n; ++i) {
    names->AddChild("")->SetValue("x");
    values->AddChild("", lutArray);
  }
  const TLoadSave ls(lseLoadJson, TVersionSet(-1, {}), TVersionSet(-1, {}));
  const std::string last = "x" + std::to_string(n);
  for (auto _ : state) {
    TVisualizationDataSet ds;
    ds.tofromJSON(ls, node);
    if (ds.FColumns.back()->Name != last) state.SkipWithError("wrong last name");
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_RepeatedReadNames)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
