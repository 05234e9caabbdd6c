// A map attribute's category update over n distinct input values that each have a category already
// (an identity map whose input was read again), with the rest category last: every value is looked up
// among all n categories. By value: the update of a generated map, once per distinct value; by record:
// the update of an instantiated map, once per record (one record per value here). Both should grow
// linearly with n.

#include "attributes/clustering/UClusterEngine.h"

#include "BackendLib/tables/BenchTable.h"
#include "BenchPlainAttribute.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeMap.h"
#include "attributes/UAttributePlain.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

struct TMappedValues {
  TApplication App{nullptr};
  TClusterEngine* Engine = nullptr;
  int32_t Values = 0;

  explicit TMappedValues(int32_t n) : Values(n) {
    lu_bench::RegisterPlainAttribute();
    SetUUIDSeed(FixedUUIDSeed());
    App.Opened = true;
    TTable* table = App.MultiDataSet().AddTableWithoutNode(std::make_unique<bench::TBenchTable>("T", n), true);
    table->Initialize();
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(n));
    // Record r holds a scattered value, so that record order is not value order.
    for (int64_t r = 0; r < n; ++r) texts.push_back("Customer " + std::to_string((r * 7919) % n));
    TTableItem* input = table->AddAttribute(
        std::make_unique<TAttributePlain>(nullptr, "Customer", adtString, std::move(texts)), false, false);
    input->EnsureInitialized();
    auto made = std::make_unique<TAttributeMap>(nullptr);
    made->SetName("Customers");
    made->FDisplayName = made->Name();
    auto* map = static_cast<TAttributeMap*>(table->AddAttribute(std::move(made), false, false));
    Engine = &map->ClusterEngine();
    Engine->SetInputAttribute(input);
    Engine->Instantiate(cetIdentity);
    Engine->AddRestCluster();
  }
};

void Update(benchmark::State& state, bool byRecord) {
  const auto n = static_cast<int32_t>(state.range(0));
  TMappedValues mapped(n);
  if (byRecord) mapped.Engine->OriginalMapType = cetInstantiated;
  for (auto _ : state) mapped.Engine->UpdateClusters();
  // Every value had its category: nothing was added.
  if (mapped.Engine->ClusterCount() != n + 1) state.SkipWithError("the update added categories");
  state.SetComplexityN(n);
}

void BM_MapCategoryUpdateByValue(benchmark::State& state) { Update(state, false); }
BENCHMARK(BM_MapCategoryUpdateByValue)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_MapCategoryUpdateByRecord(benchmark::State& state) { Update(state, true); }
BENCHMARK(BM_MapCategoryUpdateByRecord)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
