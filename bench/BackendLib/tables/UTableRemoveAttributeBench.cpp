// Adding n plain attributes to a table of an application, and removing them one by one as the designer
// does (each with its descendants), front first and last first. Each should grow about linearly with n;
// the front-first removal also moves the rest of the table's list each time.

#include "BackendLib/tables/BenchTable.h"
#include "BenchPlainAttribute.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributePlain.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// The raw pointers borrow from App, which owns the table and through it the attributes, so they
// are valid only as long as App lives and the attribute is still in the table.
struct TAttributeSet {
  std::unique_ptr<TApplication> App = std::make_unique<TApplication>(nullptr);
  TTable* Table = nullptr;
  std::vector<TTableItem*> Attributes;

  // The seed is set before the table is made because the table's constructor already draws a
  // unique id; every set thus starts from the same id sequence. Opened must be true before
  // Initialize, since tables initialize only in an opened application.
  TAttributeSet() {
    lu_bench::RegisterPlainAttribute();
    SetUUIDSeed(FixedUUIDSeed());
    App->Opened = true;
    Table = App->MultiDataSet().AddTableWithoutNode(std::make_unique<bench::TBenchTable>("T", 4), true);
    Table->Initialize();
  }
  void Add(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      // Four texts, one for each of the table's 4 records, with "a" twice so that a value repeats.
      auto made = std::make_unique<TAttributePlain>(nullptr, "A" + std::to_string(i), adtString,
                                                    std::vector<std::string>{"a", "b", "a", "c"});
      made->SetUID(TUID::CreateUnique());
      TTableItem* added = Table->AddAttribute(std::move(made), false, false);
      App->MultiDataSet().AddToAttributeUIDCache(added);
      Attributes.push_back(added);
    }
  }
};

void BM_TableAddAttributes(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto set = std::make_unique<TAttributeSet>();
    state.ResumeTiming();
    set->Add(n);
    // Tearing down the application and its n attributes stays outside the measured time.
    state.PauseTiming();
    set.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_TableAddAttributes)->Arg(500)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

void Remove(benchmark::State& state, bool lastFirst) {
  const auto n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto set = std::make_unique<TAttributeSet>();
    set->Add(n);
    // Reverses only the order of the removal calls, not the table: for n = 3 the calls take A2,
    // A1, A0.
    if (lastFirst) std::reverse(set->Attributes.begin(), set->Attributes.end());
    state.ResumeTiming();
    // Walking the list relies on each call taking only its own attribute, as the attributes hold
    // plain values and do not refer to each other.
    for (TTableItem* a : set->Attributes) set->Table->RemoveAttribute(a, adRemoveAndDescendents, catUnknown);
    state.PauseTiming();
    // Checked with the timer paused; a removal that did nothing would otherwise pass as a fast
    // one.
    if (set->Table->AttributeCount() != 0) state.SkipWithError("attributes are left");
    set.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}

void BM_TableRemoveAttributes(benchmark::State& state) { Remove(state, false); }
BENCHMARK(BM_TableRemoveAttributes)->Arg(500)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_TableRemoveAttributesLastFirst(benchmark::State& state) { Remove(state, true); }
BENCHMARK(BM_TableRemoveAttributesLastFirst)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
