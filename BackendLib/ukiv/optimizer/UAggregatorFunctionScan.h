/*
 * Folds the records that pass two compile-time filters into an aggregator's state and turns that
 * state into the result for one tree node. Aggregate is the entry: it binds the level's category
 * attribute, initializes the items read, prepares filters and aggregator, and then picks one pass
 * by scope, level and visible data. The passes differ only in which records they offer; RunPass
 * supplies the shared filter test and accumulation. CategoryPass instead fills one state per
 * category value, which sibling nodes then look up until the category key changes. Attribute and
 * filters have to be set before Aggregate, because the passes read them as they stand.
 */
#pragma once

// The member bodies of TAggregatorFunction: the common scan. Included only where the instances are
// made (UAggregatorFunctionInstances*.cpp), so that other units compile none of them.

#include "UAssert.h"
#include "model/UDependencyCallback.h"
#include "model/URecordVisibility.h"
#include "tables/UTable.h"
#include "ukiv/optimizer/UAggregatorFunctionInstances.h"

#include <algorithm>
#include <array>
#include <memory>
#include <type_traits>
#include <vector>

namespace DudizezAzevoz {

template <typename A, typename F1, typename F2>
void TAggregatorFunction<A, F1, F2>::SetAttr(TTableItem* attribute, const TDependencyCallback& callback) {
  // An aggregator that is not derived from TAggregatorWithAttribute has nothing to bind, so for it
  // the call only drops the category table.
  if constexpr (std::is_base_of_v<TAggregatorWithAttribute, A>) FAggregator.SetAttr(attribute, callback);
  // A filled category table was computed with the old attribute or filter: it is stale now.
  FCategoryStatesFilled = false;
}

template <typename A, typename F1, typename F2>
void TAggregatorFunction<A, F1, F2>::SetFilter(int32_t index, TTableItem* attribute, int32_t constant) {
  LU_ASSERT_REPORT(index == 0 || index == 1, "false", __LINE__, "only 2 filters implemented");
  if (index == 0)
    FFirstFilter.Set(attribute, constant);
  else
    FSecondFilter.Set(attribute, constant);
  // The flag is the only thing that catches a changed constant: the category key hashes the
  // filter's values item, not the constant it is compared with.
  FCategoryStatesFilled = false;
}

template <typename A, typename F1, typename F2>
void TAggregatorFunction<A, F1, F2>::BindCategory(TTableItem* attribute, const TDependencyCallback& callback) {
  // A level without an attribute counts as one value, and a negative count is taken as zero.
  const int32_t count = attribute != nullptr ? std::max(attribute->UniqueValueCount(), 0) : 1;
  const bool rebind = attribute != FCategoryAttr;
  // This runs for every node, so an unchanged binding returns at once. The test for empty states
  // lets a first call with a null attribute through to size the table.
  if (!rebind && count == FCategoryValueCount && !FCategoryStates.empty()) return;
  FCategoryValueCount = count;
  // The four extra slots hold the negative value indexes -4 to -1, as a value index v lives at
  // slot v + 4. With 3 values there are 7 slots: -4 goes to slot 0, 0 to slot 4 and 2 to slot 6.
  FCategoryStates.resize(static_cast<size_t>(count) + 4);
  if (!rebind) return;
  FCategoryAttr = attribute;
  // Reached for a new attribute only, so the values item is fetched and its UID reported once per
  // binding, not when just the count changes.
  FCategoryValues = attribute != nullptr ? attribute->InstantiatedValueIndexesItem() : nullptr;
  if (FCategoryValues != nullptr) callback(FCategoryValues->UID());
}

template <typename A, typename F1, typename F2>
std::array<std::pair<TTableItem*, TTableItem*>, 4> TAggregatorFunction<A, F1, F2>::BoundItems() const {
  // The positions are fixed: first filter, second filter, aggregated attribute, category. A part
  // that is absent stays a pair of nulls, which callers have to skip. CategoryKey relies on the
  // positions, since it stores each hash at the index of its item.
  std::array<std::pair<TTableItem*, TTableItem*>, 4> items{};
  if constexpr (std::is_base_of_v<TFilterAttrBase, F1>) items[0] = {FFirstFilter.FFilterAttr, FFirstFilter.FFilterValues};
  if constexpr (std::is_base_of_v<TFilterAttrBase, F2>)
    items[1] = {FSecondFilter.FFilterAttr, FSecondFilter.FFilterValues};
  if constexpr (std::is_base_of_v<TAggregatorWithAttribute, A>) items[2] = {FAggregator.FAttr, FAggregator.FValues};
  items[3] = {FCategoryAttr, FCategoryValues};
  return items;
}

template <typename A, typename F1, typename F2>
void TAggregatorFunction<A, F1, F2>::InitializeItems() {
  // The level attribute's values too: a category pass over an array cleared by a new computation
  // would read past it.
  for (const auto& [attribute, values] : BoundItems())
    for (TTableItem* item : {attribute, values})
      if (item != nullptr && !item->Initialized()) item->Initialize();
}

template <typename A, typename F1, typename F2>
int32_t TAggregatorFunction<A, F1, F2>::ScannedRecords(const TTable* table) const {
  // The scan length is the smallest of the table's record count and the lengths of all bound value
  // arrays, so indexing by record stays within each of them. With 100 table records and a filter
  // array of 80 it is 80; a null table gives 0. InitializeItems has to run first, or the lengths
  // may be those of arrays not yet computed.
  uint64_t records = table != nullptr ? static_cast<uint64_t>(std::max(table->DataCount(), 0)) : 0;
  for (const auto& bound : BoundItems())
    if (bound.second != nullptr) records = std::min(records, bound.second->RecordValueIndexes()->size());
  return static_cast<int32_t>(records);
}

template <typename A, typename F1, typename F2>
typename TAggregatorFunction<A, F1, F2>::TCategoryKey TAggregatorFunction<A, F1, F2>::CategoryKey(
    const IRecordVisibility* visibleData, int32_t records) {
  // The key covers which visible data was scanned, its marks generation, the scan length and the
  // output hash of each bound values item. A change in any of them makes CategoryRoute scan again.
  TCategoryKey key{visibleData, visibleData != nullptr ? visibleData->MarksGeneration() : 0, records, {}};
  const auto items = BoundItems();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].second != nullptr) key.Hashes[i] = items[i].second->OutputHash();
  return key;
}

// The aggregator's accumulation for a pass: its own Accumulator() where it has one (a copy of what
// it reads), else its Accumulate.
template <typename A>
auto AccumulatorOf(A& aggregator) {
  if constexpr (requires { aggregator.Accumulator(); }) {
    return aggregator.Accumulator();
  } else {
    // The lambda refers to the aggregator itself, so it must not outlive it; RunPass uses it only
    // within the pass.
    return [&aggregator](typename A::TState& state, int32_t record) { aggregator.Accumulate(state, record); };
  }
}

template <typename A, typename F1, typename F2>
template <typename Pass>
void TAggregatorFunction<A, F1, F2>::RunPass(int64_t records, Pass&& pass) {
  // Gets the number of records offered before filtering, an upper bound on those accumulated. It
  // comes before AccumulatorOf, because an accumulator that copies what it reads would miss
  // anything BeginPass changes.
  FAggregator.BeginPass(records);
  // The pass works on copies of the filters, so they must be prepared before this point.
  const F1 first = FFirstFilter;
  const F2 second = FSecondFilter;
  const auto accumulate = AccumulatorOf(FAggregator);
  // A masked accumulator is called for each offered record with the outcome as an argument, which
  // avoids a branch per record: outcomes 1 and 0 give mask 0, and accumulate must then leave the
  // state as it is. With two true filters there is nothing to mask, so the plain call is used.
  constexpr bool branchless =
      A::AccumulatesMasked && !(std::is_same_v<F1, TFilterTrue> && std::is_same_v<F2, TFilterTrue>);
  pass([&](TState& state, int32_t record) {
    if constexpr (branchless)
      accumulate(state, record, first.Passes(record) & second.Passes(record));
    else if (first.Passes(record) && second.Passes(record))
      accumulate(state, record);
  });
}

template <typename A, typename F1, typename F2>
void TAggregatorFunction<A, F1, F2>::AllRecordsPass(TAggregateResult& result, int32_t records) {
  // FState is shared by all single-state passes, so each resets it first. When NoRecordPasses
  // holds, no scan is compiled and the result is that of an empty state.
  A::Reset(FState);
  if constexpr (!NoRecordPasses)
    RunPass(records, [&](const auto& accumulate) {
      TState& state = FState;
      for (int32_t r = 0; r < records; ++r) accumulate(state, r);
    });
  result = FAggregator.Result(FState);
}

template <typename A, typename F1, typename F2>
void TAggregatorFunction<A, F1, F2>::VisibleRecordsPass(TAggregateResult& result, int32_t records,
                                                        const IRecordVisibility& visible) {
  A::Reset(FState);
  if constexpr (!NoRecordPasses)
    RunPass(records, [&](const auto& accumulate) {
      TState& state = FState;
      visible.VisibilityScan().ForEachVisible(records, [&](int32_t r) { accumulate(state, r); });
    });
  result = FAggregator.Result(FState);
}

template <typename A, typename F1, typename F2>
void TAggregatorFunction<A, F1, F2>::NodeRecordsPass(TAggregateResult& result, const TTreeLevel& level,
                                                     int32_t nodeIndex, int32_t records) {
  std::span<const int32_t> nodeRecords = level.NodeRecords(nodeIndex);
  // The tree orders a node's records by its categories (the Rest node by the categories it
  // collects), not by record.
  if constexpr (A::NeedsAscendingRecords) {
    // Sorts a copy, since the list belongs to the tree: 7, 2, 5 is scanned as 2, 5, 7. The span
    // then points into FAscendingRecords, which must stay unchanged until the pass ends.
    if (!std::is_sorted(nodeRecords.begin(), nodeRecords.end())) {
      FAscendingRecords.assign(nodeRecords.begin(), nodeRecords.end());
      std::sort(FAscendingRecords.begin(), FAscendingRecords.end());
      nodeRecords = FAscendingRecords;
    }
  }
  A::Reset(FState);
  if constexpr (!NoRecordPasses)
    RunPass(static_cast<int64_t>(nodeRecords.size()), [&](const auto& accumulate) {
      TState& state = FState;
      for (const int32_t r : nodeRecords)
        if (r >= 0 && r < records) accumulate(state, r);
    });
  result = FAggregator.Result(FState);
}

template <typename A, typename F1, typename F2>
void TAggregatorFunction<A, F1, F2>::CategoryPass(int32_t records, const IRecordVisibility& visible) {
  // Fresh empty states, sized for the values the attribute has now; the old lists give back their storage.
  std::vector<TState>(static_cast<size_t>(FCategoryAttr->UniqueValueCount() + 4)).swap(FCategoryStates);
  FCategoryValueCount = std::max(FCategoryAttr->UniqueValueCount(), 0);
  // Set even when no record can pass: the empty states are then the right answers, and later nodes
  // need no new pass.
  FCategoryStatesFilled = true;
  if constexpr (!NoRecordPasses)
    RunPass(records, [&](const auto& accumulate) {
      // Both pointers are taken after the swap above, which replaced the storage of the states.
      const int32_t* categories = FCategoryValues->RecordValueIndexes()->data();
      TState* states = FCategoryStates.data();
      const uint64_t slots = FCategoryStates.size();
      // A first scan counts the records per slot with the same slot and filter tests as the
      // accumulation, so each state can reserve its storage before it is filled.
      if constexpr (A::ReservesRecords) {
        std::vector<int32_t> counts(slots, 0);
        visible.VisibilityScan().ForEachVisible(records, [&](int32_t r) {
          // Widening before adding avoids overflow, and the unsigned cast folds both range checks
          // into one: -1 gives slot 3, while -5 gives -1, which wraps to a huge number and fails
          // the comparison.
          const auto slot = static_cast<uint64_t>(static_cast<int64_t>(categories[r]) + 4);
          if (slot < slots && FFirstFilter.Passes(r) && FSecondFilter.Passes(r)) ++counts[slot];
        });
        for (uint64_t slot = 0; slot < slots; ++slot) A::Reserve(states[slot], counts[slot]);
      }
      visible.VisibilityScan().ForEachVisible(records, [&](int32_t r) {
        // A record outside every slot belongs to no node that can look it up.
        const auto slot = static_cast<uint64_t>(static_cast<int64_t>(categories[r]) + 4);
        if (slot < slots) accumulate(states[slot], r);
      });
    });
}

template <typename A, typename F1, typename F2>
bool TAggregatorFunction<A, F1, F2>::CategoryLookup(TAggregateResult& result, int32_t valueIndex) {
  const auto slot = static_cast<uint64_t>(static_cast<int64_t>(valueIndex) + 4);
  // An index outside the table leaves the result untouched, and the caller has to answer the node
  // in another way.
  if (slot >= FCategoryStates.size()) return false;
  result = FAggregator.Result(FCategoryStates[slot]);
  return true;
}

template <typename A, typename F1, typename F2>
bool TAggregatorFunction<A, F1, F2>::CategoryRoute(TAggregateResult& result, int32_t valueIndex, int32_t records,
                                                   const IRecordVisibility& visible) {
  // Without category states there is nothing to share, so each node scans the visible records for
  // its own value. Either branch needs a bound category attribute, which the callers check.
  if constexpr (!A::HasCategoryStates) {
    CategoryRecordsPass(result, valueIndex, records, visible);
    return true;
  } else {
    const TCategoryKey key = CategoryKey(&visible, records);
    // The first node of a category level pays for the scan; its siblings find an equal key and
    // only look up. A level of 50 nodes thus takes one scan instead of 50.
    if (!FCategoryStatesFilled || !(key == FCategoryKey)) {
      CategoryPass(records, visible);
      FCategoryKey = key;
    }
    return CategoryLookup(result, valueIndex);
  }
}

template <typename A, typename F1, typename F2>
void TAggregatorFunction<A, F1, F2>::CategoryRecordsPass(TAggregateResult& result, int32_t valueIndex, int32_t records,
                                                         const IRecordVisibility& visible) {
  const int32_t* categories = FCategoryValues->RecordValueIndexes()->data();
  A::Reset(FState);
  if constexpr (!NoRecordPasses)
    RunPass(records, [&](const auto& accumulate) {
      TState& state = FState;
      visible.VisibilityScan().ForEachVisible(records, [&](int32_t r) {
        if (categories[r] == valueIndex) accumulate(state, r);
      });
    });
  result = FAggregator.Result(FState);
}

template <typename A, typename F1, typename F2>
void TAggregatorFunction<A, F1, F2>::CategoryNodesPass(TAggregateResult& result, const TTreeLevel& level,
                                                       int32_t valueIndex, int32_t records) {
  A::Reset(FState);
  // Limited by both the value index array and the node count, so neither is read past its end.
  const auto nodes = static_cast<int32_t>(std::min<uint64_t>(level.NValueIndex.size(), level.LevelNodesCount));
  // Counts the records of the matching nodes before the range check, so it is an upper bound for
  // BeginPass.
  int64_t candidates = 0;
  for (int32_t n = 0; n < nodes; ++n)
    if (level.NValueIndex[static_cast<uint64_t>(n)] == valueIndex)
      candidates += static_cast<int64_t>(level.NodeRecords(n).size());
  if constexpr (!NoRecordPasses) {
    const auto eachRecord = [&](const auto& visit) {
      for (int32_t n = 0; n < nodes; ++n)
        if (level.NValueIndex[static_cast<uint64_t>(n)] == valueIndex)
          for (const int32_t r : level.NodeRecords(n))
            if (r >= 0 && r < records) visit(r);
    };
    // Joining the lists of several nodes loses the order even when each is sorted: 4, 9 and 1, 6
    // must be scanned as 1, 4, 6, 9.
    if constexpr (A::NeedsAscendingRecords) {
      FAscendingRecords.clear();
      eachRecord([&](int32_t r) { FAscendingRecords.push_back(r); });
      std::sort(FAscendingRecords.begin(), FAscendingRecords.end());
    }
    RunPass(candidates, [&](const auto& accumulate) {
      TState& state = FState;
      if constexpr (A::NeedsAscendingRecords)
        for (const int32_t r : FAscendingRecords) accumulate(state, r);
      else
        eachRecord([&](int32_t r) { accumulate(state, r); });
    });
  }
  result = FAggregator.Result(FState);
}

template <typename A, typename F1, typename F2>
void TAggregatorFunction<A, F1, F2>::Aggregate(TAggregateResult& result, TTreeMapNodeConst node, TTable* table,
                                               IRecordVisibility* visibleData, int32_t,
                                               const TDependencyCallback& callback) {
  LU_ASSERT_REPORT(node.TreeLevel != nullptr, "node.TreeLevel", __LINE__, "");
  const TTreeLevel& level = *node.TreeLevel;
  // The order matters: binding comes first so that InitializeItems covers the category items too,
  // Prepare follows on initialized items, and the scan length is taken last.
  BindCategory(level.DivisionAttribute, callback);
  InitializeItems();
  FFirstFilter.Prepare();
  FSecondFilter.Prepare();
  FAggregator.Prepare();
  const int32_t records = ScannedRecords(table);
  // This scope ignores both the node and the visible data.
  if (Scope == osAllRecords) return AllRecordsPass(result, records);
  // A node without a value index has no slot: its own records answer it.
  const int32_t value = node.NodeIndex >= 0 && static_cast<uint64_t>(node.NodeIndex) < level.NValueIndex.size()
                            ? level.NValueIndex[static_cast<uint64_t>(node.NodeIndex)]
                            : NotFoundValueIndex;
  // The rest value is special only on a level with levels both above and below it; elsewhere it is
  // looked up like any other value.
  const bool rest = level.Up != nullptr && level.Down != nullptr && value == RestValueIndex;
  if (visibleData != nullptr) {
    const bool firstBelowRoot = level.Up != nullptr && level.Up->Up == nullptr;
    // The root covers all visible records, and so does a first level without an attribute that has
    // another level below it.
    if (level.Up == nullptr || (firstBelowRoot && FCategoryAttr == nullptr && level.Down != nullptr))
      return VisibleRecordsPass(result, records, *visibleData);
    if (Scope == osCategoryscopeRecords) {
      if (FCategoryAttr == nullptr) return VisibleRecordsPass(result, records, *visibleData);
      if (!rest) {
        // When the value has no slot in the table, a direct scan of the visible records for that
        // value answers instead.
        if (!CategoryRoute(result, value, records, *visibleData))
          CategoryRecordsPass(result, value, records, *visibleData);
        return;
      }
    }
    // In the remaining scopes a node just below the root stands for the visible records of its
    // category, so it can share the table. If the lookup fails, control falls through to the
    // node's own records.
    if (firstBelowRoot && level.DivisionAttribute != nullptr && !rest &&
        CategoryRoute(result, value, records, *visibleData))
      return;
  }
  // The nodes of the category answer as the plain loop would, rather than failing: a category scope
  // at a Rest node or without visible data is reached by a user's typed expression, and what a user
  // types must not reach an assertion. A level without an attribute is one category, the tree's records.
  if (Scope == osCategoryscopeRecords) {
    if (FCategoryAttr != nullptr) return CategoryNodesPass(result, level, value, records);
    const TTreeLevel* root = &level;
    while (root->Up != nullptr) root = root->Up;
    return NodeRecordsPass(result, *root, 0, records);
  }
  // Everything left is answered from the node's own list, such as deeper levels, Rest nodes and
  // trees without visible data.
  NodeRecordsPass(result, level, node.NodeIndex, records);
}

template <typename A, typename F1, typename F2>
std::unique_ptr<IOptimizedAggregatorFunction> MakeOptimizedAggregation(int32_t scope) {
  return std::make_unique<TAggregatorFunction<A, F1, F2>>(scope);
}

template <typename A>
std::array<TOptimizedAggregationMaker, 16> FilterPairMakers() {
#define LU_OPTIMIZED_MAKER(Aggregator, F1, F2) &MakeOptimizedAggregation<Aggregator, F1, F2>,
  // The expansion order has to match the factory's index, 4 * first class + second class: an
  // equality filter (2) followed by a false filter (1) is entry 9.
  return {LU_OPTIMIZED_FILTER_PAIRS(LU_OPTIMIZED_MAKER, A)};
#undef LU_OPTIMIZED_MAKER
}

// Makes the 16 instances of one aggregator and their makers; used at namespace scope of the
// instance units.
#define LU_OPTIMIZED_INSTANCE(A, F1, F2) template class TAggregatorFunction<A, F1, F2>;
// The instances header declares these classes as extern templates, so an aggregator listed there
// must be expanded with this macro in an instance unit, or its members are missing at link time.
#define LU_OPTIMIZED_INSTANCES(A)                              \
  LU_OPTIMIZED_FILTER_PAIRS(LU_OPTIMIZED_INSTANCE, A)          \
  template std::array<TOptimizedAggregationMaker, 16> FilterPairMakers<A>();

}  // namespace DudizezAzevoz
