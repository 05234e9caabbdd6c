// The optimized aggregate node against the plain aggregate it stands for, evaluated at every node of
// a level as a chart does: 1,000,000 records in 1,000 groups of 10 subgroups. The level below the root
// is answered from one pass over the table, the level below it from each node's own records.

#include "BackendLib/tables/BenchTable.h"
#include "BenchPlainAttribute.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributePlain.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/views/HiddenRecords.h"
#include "model/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;

constexpr int32_t RecordCount = 1000000;
constexpr int32_t Groups = 1000;
constexpr int32_t Subgroups = 10;

// G groups the records, H subgroups them; V is summed and F filters (F is 0 in every third record).
// Total, the sum of V over the table, may be used in applyaggregate; HidingTree is the tree of the
// same view that shows only the records of F other than 0.
struct TBenchView {
  // Seeded before the application makes its first identifier.
  bool Seeded = (SetUUIDSeed(FixedUUIDSeed()), true);
  TApplication App{nullptr};
  TTable* Table = nullptr;
  TTableItem* Filter = nullptr;
  TTableItemPropagatedSelectedRecords* Visible = nullptr;
  TAttributeAggregate* Total = nullptr;
  std::unique_ptr<lu_test::HiddenRecords> Shown;
  std::unique_ptr<TView> View;
  std::unique_ptr<TTree> Tree;
  std::unique_ptr<TTree> HidingTree;

  TTableItem* Attribute(const std::string& name, TAttributeDataType type, int32_t (*value)(int32_t)) {
    lu_bench::RegisterPlainAttribute();
    std::vector<std::string> texts;
    texts.reserve(RecordCount);
    for (int32_t r = 0; r < RecordCount; ++r) texts.push_back(std::to_string(value(r)));
    TTableItem* item =
        Table->AddAttribute(std::make_unique<TAttributePlain>(nullptr, name, type, std::move(texts)), false, false);
    App.MultiDataSet().AddToAttributeUIDCache(item);
    // The values are computed at their first read, which is not what is measured.
    item->ValueIndexOfRecord(0);
    return item;
  }

  TBenchView() {
    App.Opened = true;
    Table = App.MultiDataSet().AddTableWithoutNode(std::make_unique<bench::TBenchTable>("T", RecordCount), true);
    TTableItem* g = Attribute("G", adtInteger, [](int32_t r) { return r % Groups; });
    TTableItem* h = Attribute("H", adtInteger, [](int32_t r) { return (r / Groups) % Subgroups; });
    Attribute("V", adtInteger, [](int32_t r) { return r % 97; });
    Filter = Attribute("F", adtInteger, [](int32_t r) { return r % 3; });
    Visible = static_cast<TTableItemPropagatedSelectedRecords*>(
        Table->AddAttribute(std::make_unique<TTableItemPropagatedSelectedRecords>(Table), false, false));
    View = std::make_unique<TView>(nullptr, &App);
    View->FUID = TUID::CreateUnique();
    View->Settings.TableName.UID = Table->UID();
    const std::vector<TTableItem*> levels = {g, h};
    for (size_t i = 0; i <= levels.size(); ++i) {
      auto level = std::make_unique<TViewLevel>(View.get());
      if (i < levels.size()) level->InternalAttribute = {{levels[i]->UID(), levels[i]->Name()}};
      View->InsertLevel(std::move(level), static_cast<int32_t>(i + 1));
    }
    Tree = std::make_unique<TTree>(View->GetLevel(0), &View->Settings, Table, Visible, false);
    TTreeMapNode root;
    Tree->BuildTree(View.get(), root);
    auto total = std::make_unique<TAttributeAggregate>(nullptr);
    total->SetName("Total");
    total->FDisplayName = "Total";
    Total = static_cast<TAttributeAggregate*>(Table->AddAttribute(std::move(total), false, false));
    Total->SetTreeExpression("sum(records.V)", 0);
    Total->SetCanBeUsedInApplyAggregate();
    App.MultiDataSet().AddToAttributeUIDCache(Total);
    std::vector<int32_t> fIsZero;
    for (int32_t r = 0; r < RecordCount; r += 3) fIsZero.push_back(r);
    Shown = std::make_unique<lu_test::HiddenRecords>(*Filter, RecordCount, fIsZero);
    HidingTree = std::make_unique<TTree>(View->GetLevel(0), &View->Settings, Table, Shown.get(), false);
    HidingTree->BuildTree(View.get(), root);
  }
};

TBenchView& Bench() {
  static TBenchView view;
  return view;
}

// Evaluates text at every node of the level at depth range(0); the rate is per node. The expression
// is compiled once per run, as a chart compiles it once per level.
void OverLevel(benchmark::State& state, const std::string& text, bool hidingTree = false) {
  TBenchView& bench = Bench();
  const TTree& tree = hidingTree ? *bench.HidingTree : *bench.Tree;
  const TTreeLevel& level = *tree.TreeLevels[static_cast<size_t>(state.range(0))];
  lu_test::KivOptions options;
  // records is a tree scope, which an expression may use only when its settings allow it.
  options.Settings = TExpressionStringSettings(
      eslBoth, ertAny, TKivAvailableScopesSet::FromBits((1u << TKivAvailableScopes::Count) - 1), genNoHTML);
  options.DataSet = &bench.App.MultiDataSet();
  options.Tables = {bench.Table};
  for (auto _ : state) {
    auto kiv = lu_test::CompileKiv(text, options);
    for (int32_t i = 0; i < level.LevelNodesCount; ++i) {
      kiv->EvaluateAtNode(level.Node(i), false, &NoDependencyTracking, TKivEvalFWFlags{ffLoopReset});
      if (!kiv->FCanEvaluate) {
        state.SkipWithError(("not evaluated: " + text).c_str());
        return;
      }
      benchmark::DoNotOptimize(kiv->FEvalOut->Code);
    }
  }
  state.SetItemsProcessed(state.iterations() * level.LevelNodesCount);
}

// The value index of F = 0, which record 0 has.
std::string FilterConstant() { return std::to_string(Bench().Filter->ValueIndexOfRecord(0)); }

void BM_OptimizedSum(benchmark::State& state) {
  OverLevel(state, "internal_optimized_agg(1, 0, 0, 1, 1, V, 0, -1, 0, -1)");
}
void BM_PlainSum(benchmark::State& state) { OverLevel(state, "nooptimize(sum(records.V))"); }
void BM_OptimizedFilteredCount(benchmark::State& state) {
  OverLevel(state, "internal_optimized_agg(5, 3, 0, 1, 1, 0, F, " + FilterConstant() + ", 0, -1)");
}
void BM_PlainFilteredCount(benchmark::State& state) { OverLevel(state, "nooptimize(count(filter(records, F = 0)))"); }

// The aggregate over the shown records of a tree that hides a third of them: one copy of Total
// serves every node.
void BM_ApplyAggregateOverShownRecords(benchmark::State& state) { OverLevel(state, "applyaggregate(Total)", true); }

BENCHMARK(BM_OptimizedSum)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSum)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OptimizedFilteredCount)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFilteredCount)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyAggregateOverShownRecords)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
