#pragma once

// Optimized aggregations: an aggregate over the records of a node, with at most two filters that
// compare an attribute's value index with a constant, computed from the per-record value indexes
// without evaluating an expression per record.

#include "lu/enums.h"
#include "tableitems/UTableItem.h"
#include "views/UTreeLevel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class IRecordVisibility;
class TTable;
class TTableItem;
struct TDependencyCallback;

// The kinds are stored as integer constants in internal_optimized_agg nodes: the values are fixed.
LU_ENUM(TOptimizerAggregator, oaNone, oaSum, oaAvg, oaExists, oaForAll, oaCount, oaCountUnique, oaCountUniqueSorted,
        oaCountUniqueCountingSet, oaCountUniqueVector, oaMin, oaMax)
LU_ENUM(TOptimizerFilter, ofNone, ofTrue, ofFalse, ofFilterattrisconst, ofFilterattrnotisconst, ofBoolattribute,
        ofNotboolattribute)
LU_ENUM(TOptimizerScope, osNone, osRecords, osAllRecords, osCategoryscopeRecords)

// The result for one node: Code 0 (or another non-special code) with Value, or a special code -1 to -4.
struct TAggregateResult {
  int32_t Code = 0;
  double Value = 0;
  // Sums and extremes of an integer attribute also give the exact integer, which Value rounds
  // beyond 2^53; false for every other answer.
  bool HasInteger = false;
  int64_t Integer = 0;
};

class IOptimizedAggregatorFunction {
 public:
  virtual void SetAttr(TTableItem* attribute, const TDependencyCallback& callback) = 0;
  // index 0 is the first filter, 1 the second.
  virtual void SetFilter(int32_t index, TTableItem* attribute, int32_t constant) = 0;
  // unused is not read (callers pass 0).
  virtual void Aggregate(TAggregateResult& result, TTreeMapNodeConst node, TTable* table,
                         IRecordVisibility* visibleData, int32_t unused, const TDependencyCallback& callback) = 0;
  virtual ~IOptimizedAggregatorFunction() = default;
};

// One new aggregation for the kinds; null for kinds without one.
std::unique_ptr<IOptimizedAggregatorFunction> CreateOptimizedAggregatorFunction(int32_t aggregator,
                                                                                int32_t firstFilter,
                                                                                int32_t secondFilter, int32_t scope);

// What the scan asks of every aggregator besides its state type and its Reset, Accumulate and
// Result: whether its states can be kept per category, and whether it needs the records of a pass in
// ascending order.
class IAggregator {
 public:
  static constexpr bool HasCategoryStates = true;
  static constexpr bool NeedsAscendingRecords = false;
  // The aggregator's Accumulator() also takes (state, record, passes) and leaves the state as it was
  // when passes is false, without a branch: a pass with filters need not branch on them.
  static constexpr bool AccumulatesMasked = false;
  // The states keep what they accumulate: a category pass first counts the records that each state
  // will get and calls Reserve(state, count), so that no state grows record by record.
  static constexpr bool ReservesRecords = false;
  virtual ~IAggregator() = default;
  // Called by every Aggregate once the items are initialized.
  void Prepare() {}
  // Called before each pass with the most records it can accumulate into one state.
  void BeginPass(int64_t) {}
};

// An aggregator that reads the value index of one attribute per record.
class TAggregatorWithAttribute : public IAggregator {
 public:
  TTableItem* FAttr = nullptr;
  // The helper item of FAttr's flat value indexes (TTableItem::InstantiatedValueIndexesItem).
  TTableItem* FValues = nullptr;

  // A null attribute is the assertion "Object is nullptr"; reports the UIDs of FAttr, then of FValues.
  void SetAttr(TTableItem* attribute, const TDependencyCallback& callback);
  // Takes the value-index array of the computed FValues for the passes.
  void Prepare() { FRecordValues = FValues != nullptr ? FValues->RecordValueIndexes()->data() : nullptr; }

 protected:
  int32_t ValueIndex(int32_t record) const { return FRecordValues[record]; }
  const int32_t* RecordValues() const { return FRecordValues; }

 private:
  const int32_t* FRecordValues = nullptr;
};

// The filters: the scan asks Passes(r) of the first, and of the second only when the first passed.
class TFilterTrue {
 public:
  static constexpr bool Passes(int32_t) { return true; }
  void Set(TTableItem*, int32_t) {}
  void Prepare() {}
};

class TFilterFalse {
 public:
  static constexpr bool Passes(int32_t) { return false; }
  void Set(TTableItem*, int32_t) {}
  void Prepare() {}
};

// Compares the record's value index with FFilterConst as plain integers: special indexes like any
// other, and a constant that no record carries never matches.
class TFilterAttrBase {
 public:
  TTableItem* FFilterAttr = nullptr;
  // The helper item of FFilterAttr's flat value indexes.
  TTableItem* FFilterValues = nullptr;
  int32_t FFilterConst = 0;

  // A null attribute is the assertion "Object is nullptr".
  void Set(TTableItem* attribute, int32_t constant);
  // Takes the value-index array of the computed FFilterValues for the passes.
  void Prepare() { FRecordValues = FFilterValues != nullptr ? FFilterValues->RecordValueIndexes()->data() : nullptr; }

 protected:
  int32_t ValueIndex(int32_t record) const { return FRecordValues[record]; }

 private:
  const int32_t* FRecordValues = nullptr;
};

class TFilterAttrEqualsConst : public TFilterAttrBase {
 public:
  bool Passes(int32_t record) const { return ValueIndex(record) == FFilterConst; }
};

class TFilterAttrNotEqualsConst : public TFilterAttrBase {
 public:
  bool Passes(int32_t record) const { return ValueIndex(record) != FFilterConst; }
};

// The common base of every instance of TAggregatorFunction.
class TOptimizedAggregatorFunctionBase : public IOptimizedAggregatorFunction {};

// One aggregation: the aggregator A over the records that pass the filters F1 and F2. The
// member bodies are in UAggregatorFunctionScan.h; the 160 instances are declared in
// UAggregatorFunctionInstances.h and made in UAggregatorFunctionInstances*.cpp only.
template <typename A, typename F1, typename F2>
class TAggregatorFunction : public TOptimizedAggregatorFunctionBase {
 public:
  using TState = typename A::TState;

  TTableItem* FCategoryAttr = nullptr;
  F1 FFirstFilter;
  F2 FSecondFilter;
  A FAggregator;
  // Kept as given: a value outside the enumeration scans like osRecords.
  int32_t Scope;
  std::vector<TState> FCategoryStates;
  TState FState{};
  TTableItem* FCategoryValues = nullptr;
  // The unique-value count the slots were sized for: an attribute that re-initializes keeps its
  // address but may change its values.
  int32_t FCategoryValueCount = 0;
  bool FCategoryStatesFilled = false;

  explicit TAggregatorFunction(int32_t scope) : Scope(scope) { A::Reset(FState); }

  void SetAttr(TTableItem* attribute, const TDependencyCallback& callback) override;
  // An index other than 0 and 1 is the assertion "false" ("only 2 filters implemented").
  void SetFilter(int32_t index, TTableItem* attribute, int32_t constant) override;
  void Aggregate(TAggregateResult& result, TTreeMapNodeConst node, TTable* table, IRecordVisibility* visibleData,
                 int32_t unused, const TDependencyCallback& callback) override;

  // Binds the level attribute (null: none) and sizes its slots; the same attribute with as many
  // values changes nothing. Kept slots keep their states, new ones start empty.
  void BindCategory(TTableItem* attribute, const TDependencyCallback& callback);

 private:
  // What the filled category table was computed from; another value means it is stale.
  struct TCategoryKey {
    const IRecordVisibility* VisibleData = nullptr;
    uint64_t VisibleGeneration = 0;
    int32_t Records = 0;
    std::array<luhash_t, 4> Hashes{};
    bool operator==(const TCategoryKey&) const = default;
  };

  // The attribute and value-index items read: the filters', the aggregator's, the level attribute's.
  std::array<std::pair<TTableItem*, TTableItem*>, 4> BoundItems() const;
  void InitializeItems();
  TCategoryKey CategoryKey(const IRecordVisibility* visibleData, int32_t records);
  // Starts a pass that accumulates at most the given number of records into one state, and calls
  // pass(accumulate), where accumulate(state, record) accumulates the record into the state when it
  // passes the filters: without a branch on the filters where the aggregator allows it. The filters
  // and the aggregator's arrays are locals of the pass, so that its loop keeps them in registers.
  template <typename Pass>
  void RunPass(int64_t records, Pass&& pass);
  // A false filter lets no record pass: its passes read no record at all.
  static constexpr bool NoRecordPasses = std::is_same_v<F1, TFilterFalse> || std::is_same_v<F2, TFilterFalse>;
  // The number of records that every value-index array read covers.
  int32_t ScannedRecords(const TTable* table) const;
  void AllRecordsPass(TAggregateResult& result, int32_t records);
  void VisibleRecordsPass(TAggregateResult& result, int32_t records, const IRecordVisibility& visible);
  void NodeRecordsPass(TAggregateResult& result, const TTreeLevel& level, int32_t nodeIndex, int32_t records);
  void CategoryPass(int32_t records, const IRecordVisibility& visible);
  // False when the value index has no slot (the Rest index, an index past the values).
  bool CategoryLookup(TAggregateResult& result, int32_t valueIndex);
  // The category table when it applies and has a slot for the value, else false.
  bool CategoryRoute(TAggregateResult& result, int32_t valueIndex, int32_t records, const IRecordVisibility& visible);
  // The records of every node of the level that stands for the value, in the tree's order: what the
  // plain category scope visits, where the table of visible records cannot answer (no visible
  // data, a Rest node).
  void CategoryNodesPass(TAggregateResult& result, const TTreeLevel& level, int32_t valueIndex, int32_t records);
  // One pass over the visible records of one category value: for aggregators without category
  // states, and for values without a slot.
  void CategoryRecordsPass(TAggregateResult& result, int32_t valueIndex, int32_t records,
                           const IRecordVisibility& visible);

  TCategoryKey FCategoryKey;
  // Reused by the node pass of aggregators that need the records in ascending order.
  std::vector<int32_t> FAscendingRecords;
};

}  // namespace DudizezAzevoz
