// The node queries over a tree of 1,000,000 records in three levels (100 top nodes of 100 nodes of
// 100 records each), per node of the level asked. Every query should stay linear in the records it
// reads and allocate nothing.

#include "views/UTreeLevel.h"

#include "BackendLib/tables/BenchTable.h"
#include "BenchPlainAttribute.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributePlain.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// Times four per-node queries on a hand-filled tree over a table of one million records.
// TBenchTree creates the table, its one attribute and the three linked levels, then prepares the
// record counts and the attribute's values. Tree() hands the same instance to every benchmark, so
// anything a query writes stays there for the ones that follow. OverLevel takes the level from the
// first benchmark argument and runs the query on each of its nodes in every iteration.
constexpr int32_t Fanout = 100;
constexpr int32_t RecordCount = Fanout * Fanout * Fanout;

// Every tenth record node is empty; the others hold their records in order.
struct TBenchTree {
  // Seeded before the application makes its first identifier.
  bool Seeded = (SetUUIDSeed(FixedUUIDSeed()), true);
  TApplication App{nullptr};
  // Table and Values are plain pointers to objects whose unique_ptr was handed over on adding
  // them, so this struct must not delete them.
  TTable* Table = nullptr;
  TTableItem* Values = nullptr;
  std::vector<std::unique_ptr<TTreeLevel>> Levels;

  TBenchTree() {
    lu_bench::RegisterPlainAttribute();
    App.Opened = true;
    Table = App.MultiDataSet().AddTableWithoutNode(std::make_unique<bench::TBenchTable>("T", RecordCount), true);
    std::vector<std::string> texts;
    texts.reserve(RecordCount);
    // The texts repeat every 1,000 records: record 1,234 holds "234". Any 100 consecutive records
    // therefore hold 100 different values.
    for (int32_t r = 0; r < RecordCount; ++r) texts.push_back(std::to_string(r % 1000));
    Values = Table->AddAttribute(std::make_unique<TAttributePlain>(nullptr, "V", adtInteger, std::move(texts)), false,
                                 false);
    for (int32_t d = 0; d < 3; ++d) {
      Levels.push_back(std::make_unique<TTreeLevel>(nullptr, nullptr));
      Levels.back()->Depth = d;
    }
    int32_t nodes = Fanout;
    // nodes runs through 100, 10,000 and 1,000,000. The last step still multiplies it to
    // 100,000,000, which fits int32_t; a larger Fanout has to leave room for that step too.
    for (int32_t d = 0; d < 3; ++d, nodes *= Fanout) {
      TTreeLevel& level = *Levels[static_cast<size_t>(d)];
      level.Up = d > 0 ? Levels[static_cast<size_t>(d - 1)].get() : nullptr;
      level.Down = d < 2 ? Levels[static_cast<size_t>(d + 1)].get() : nullptr;
      level.Bottom = Levels.back().get();
      level.LevelNodesCount = nodes;
      std::vector<int32_t> parents(static_cast<size_t>(nodes));
      // Node 250 gets parent 2, whose children are 200 to 299, matching the first-child indices
      // written below.
      for (int32_t i = 0; i < nodes; ++i) parents[static_cast<size_t>(i)] = d == 0 ? -1 : i / Fanout;
      level.NParent = TMemoryMappedFileArray<int32_t>(std::move(parents));
      if (level.Down == nullptr) {
        std::vector<TDataRecord> records(static_cast<size_t>(nodes));
        // Index -1 marks an empty record node: 9, 19, 29 and so on. Each node of the middle level
        // thus keeps 90 records out of 100.
        for (int32_t i = 0; i < nodes; ++i) records[static_cast<size_t>(i)] = TDataRecord(i % 10 == 9 ? -1 : i);
        level.NRecord = TMemoryMappedFileArray<TDataRecord>(std::move(records));
        continue;
      }
      std::vector<int32_t> firsts(static_cast<size_t>(nodes));
      for (int32_t i = 0; i < nodes; ++i) firsts[static_cast<size_t>(i)] = i * Fanout;
      level.NFirstChild = TMemoryMappedFileArray<int32_t>(std::move(firsts));
      level.NChildCount = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(static_cast<size_t>(nodes), Fanout));
      level.NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::vector<TValueIndex>(static_cast<size_t>(nodes), 0));
      level.NLeafCount = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(static_cast<size_t>(nodes), 0));
    }
    // Runs after the loop because the counts of a top node depend on the levels beneath it, which
    // must be filled and linked by then.
    for (int32_t i = 0; i < Fanout; ++i) Levels[0]->UpdateRecordCounts(i);
    // The attribute's values are computed at their first read, which is not what is measured.
    Values->ValueIndexOfRecord(0);
  }
};

TBenchTree& Tree() {
  // Built on the first call and kept until the program ends. OverLevel makes that call before its
  // timed loop, so the cost of building stays out of the results.
  static TBenchTree tree;
  return tree;
}

// Runs query over every node of the level; the rate is per node.
template <typename Query>
void OverLevel(benchmark::State& state, Query query) {
  // The argument indexes Levels unchecked, so registrations must stay within 0 to 2.
  TTreeLevel& level = *Tree().Levels[static_cast<size_t>(state.range(0))];
  for (auto _ : state) {
    for (int32_t i = 0; i < level.LevelNodesCount; ++i) benchmark::DoNotOptimize(query(level, i));
  }
  // Counts nodes, not iterations: 5 iterations over the 10,000 nodes of level 1 report 50,000
  // items.
  state.SetItemsProcessed(state.iterations() * level.LevelNodesCount);
}

void BM_FirstDescendant(benchmark::State& state) {
  OverLevel(state, [](TTreeLevel& level, int32_t i) { return level.FirstDescendant(i, -1).Index; });
}
void BM_NodeRecords(benchmark::State& state) {
  OverLevel(state, [](TTreeLevel& level, int32_t i) { return level.NodeRecords(i).size(); });
}
void BM_UpdateRecordCounts(benchmark::State& state) {
  OverLevel(state, [](TTreeLevel& level, int32_t i) {
    level.UpdateRecordCounts(i);
    // OverLevel needs a value to hand to DoNotOptimize, so the count is read back after the
    // update; that read is part of the measured time.
    return level.RecordCount(i);
  });
}
void BM_AggregatedValueIndex(benchmark::State& state) {
  // The second argument carries the method as a number, because benchmark arguments are integers;
  // the label below shows its name in the results.
  const TAggregatedColorMethod method = TAggregatedColorMethod::FromInt(static_cast<int32_t>(state.range(1)));
  TTableItem* values = Tree().Values;
  state.SetLabel(enums::EnumName(method));
  OverLevel(state, [&](TTreeLevel& level, int32_t i) {
    // A new local for each node, so a change the call might make to it can't reach the next node
    // or the shared values pointer.
    TTableItem* over = values;
    return level.AggregatedValueIndex(i, values, method, over, nullptr, nullptr);
  });
}

BENCHMARK(BM_FirstDescendant)->DenseRange(0, 2)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_NodeRecords)->DenseRange(0, 2)->Unit(benchmark::kNanosecond);
// Stops at level 1, since the bottom level gets no child or leaf count arrays in TBenchTree.
BENCHMARK(BM_UpdateRecordCounts)->DenseRange(0, 1)->Unit(benchmark::kNanosecond);
// Every level is combined with every method, 3 * 6 = 18 runs. The order of the lists matters: the
// level is read as range(0), the method as range(1).
BENCHMARK(BM_AggregatedValueIndex)
    ->ArgsProduct({{0, 1, 2}, {acSum, acMean, acMin, acMax, acCount, acCategoryValue}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
