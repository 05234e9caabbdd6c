// A change at the start of a chain of n items reaching its end: the de-initialization of every
// item and the removal order of the first one. Both should grow linearly with n.

#include "tables/UDependencyTracker.h"

#include "application/document/UApplication.h"
#include "tableitems/UTableItemDummy.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

using namespace DudizezAzevoz;

// Reads the item before it in the chain.
class TLink : public TTableItemDummy {
 public:
  using TTableItemDummy::TTableItemDummy;
  TUID FPrevious;

 protected:
  void InitializeImpl() override {
    if (!FPrevious.empty()) GetDependencyItem(FPrevious, loSearchCurrentTableOnly)->InitializedOutput();
    EditableOutput();
    SetComputedDisplaySettings(TDisplaySettings());
  }
};

struct TChain {
  // Tables initialize only in an opened application.
  TApplication App{nullptr};
  TMultiDataSet& DataSet = App.MultiDataSet();
  TTable* Table = nullptr;
  std::vector<TTableItem*> Links;

  explicit TChain(int64_t length) {
    App.Opened = true;
    auto table = std::make_unique<TTable>();
    table->FUID = TUID(0xAB, 0xCD);
    table->FName = "T";
    Table = table.get();
    DataSet.Tables.Add(std::move(table));
    Table->MultiDataSet = &DataSet;
    for (int64_t i = 0; i < length; ++i) {
      auto link = std::make_unique<TLink>(nullptr);
      link->SetUID(TUID(0x100, static_cast<uint64_t>(i) + 1));
      link->SetName("c" + std::to_string(i));
      link->FDisplayName = link->Name();
      if (i > 0) link->FPrevious = Links.back()->UID();
      Links.push_back(Table->AddAttribute(std::move(link), false, false));
    }
  }

  void InitializeAll() {
    for (TTableItem* link : Links) link->EnsureInitialized();
  }
};

void BM_ChainDeInitialize(benchmark::State& state) {
  TChain chain(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    chain.InitializeAll();
    state.ResumeTiming();
    chain.Links.front()->DeInitialize("bench");
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ChainDeInitialize)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Complexity();

void BM_ChainRemovalOrder(benchmark::State& state) {
  TChain chain(state.range(0));
  chain.InitializeAll();
  for (auto _ : state) benchmark::DoNotOptimize(DetermineRemovalOrder(chain.Links.front(), &chain.DataSet));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ChainRemovalOrder)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Complexity();

}  // namespace
