#pragma once

#include "controls/URecordStates.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UExpressionString.h"
#include "storage/arrays/UMemoryMappedFile.h"
#include "tableitems/USelectedRecordsItem.h"
#include "tableitems/UTableItemDummy.h"
#include "tables/URecordSelection.h"
#include "tables/joins/UJoinGraph.h"
#include "uid/UUIDAndName.h"
#include "views/UTreeLevelArrays.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// One flag word per record: 0 the record passes, 2 nothing is known of it while flags travel, every
// other bit one control that excludes the record.
using TRecordFilteredDefaultUninitialized = TRecordState;

// The records of a table that the dashboard's active filter controls leave visible. Each active
// control gets a bit; its selected records become flags on its own table, which travel along the
// cheapest join paths, the farthest table first, to this item's table, where the explicitly excluded
// records, the root filter and the always-show-complete grouping are applied.
//
// Items whose marks were set from outside (the mark setters: an aggregate's given records, tests)
// compute nothing and keep those marks; a record without marks is visible.
class TTableItemPropagatedSelectedRecords : public TTableItemDummy, public ISelectedRecordsItem {
 public:
  // One hop of the flags: from the farther table into the table that keeps the list, over the join.
  struct TPropagationStep {
    TUID Table;
    TUID FartherTable;
    TUID Join;
    bool operator==(const TPropagationStep&) const = default;
  };

  // The settings; equal settings share one cached item.
  TFilterBySelectionFilters FIsFilteredBySelectionFilters = fsfFilteredBySelectionFilters;
  bool FEmptyTree = false;
  // Records of the item's table excluded explicitly; none when absent.
  std::unique_ptr<TRecordSelection> FFilteredDataRecords;
  // A set: ordered by UID, each once; names stay empty.
  std::vector<TControlRef> FControls;
  TPeriodFilterPrevious FPeriodPreviousType = pfpNone;
  TExpressionString FNumPeriodPrevious;
  TExpressionString FRootFilter;
  TTableItemRef FAlwaysShowComplete;

  // The results, cleared with the output. Maps are keyed by table UID (controls by their UID).
  TRecordStates FSelectionFiltered;
  TRecordStates FRootFiltered;
  // Empty without an always-show-complete attribute.
  TMemoryMappedFileArray<bool_t> FShowComplete;
  int32_t FVisibleCount = 0;
  bool FTooManyControls = false;
  // While the item computes: the passing records of its own table's states, when the pass that made
  // them counted them (that of its one control on its own table, or the last carry out of a join into
  // its table); -1 otherwise.
  int64_t FOwnPassing = -1;
  std::map<TUID, TRecordStates> FControlTables;
  std::map<TUID, TRecordStates> FPropagated;
  std::map<TUID, TRecordFilteredDefaultUninitialized> FUnrelatedFlags;
  std::map<TUID, std::vector<TPropagationStep>> FPropagationSteps;
  std::map<TUID, TRecordFilteredDefaultUninitialized> FControlBits;
  std::map<TUID, TRecordFilteredDefaultUninitialized> FTableControlBits;

  explicit TTableItemPropagatedSelectedRecords(TTable* table = nullptr);
  ~TTableItemPropagatedSelectedRecords() override;

  // The renderer's entry: MakeSelectedRecordsItem as this class.
  static TTableItemPropagatedSelectedRecords* Create(TTable& table, TFilterBySelectionFilters byNotSelectionFilters,
                                                     const std::vector<TTableItem*>& controls,
                                                     const TRecordSelection* excludedRecords,
                                                     const TDashboardItemSettings& settings,
                                                     const TDependencyCallback& callback);

  void SetUp(TFilterBySelectionFilters byNotSelectionFilters, const std::vector<TTableItem*>& controls,
             const TRecordSelection* excludedRecords, const TDashboardItemSettings& settings,
             const TDependencyCallback& callback) final;

  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // The results, maps in ascending UID order; a short record or a count past the stream's end is
  // refused before anything of that count is allocated.
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;
  luhash_t HashOutput(const luhash_t& settingsHash) override;
  void ClearOutput() override;

  // Reads: each initializes the item first and throws InitializeError after a failed computation.
  const TRecordStates& SelectionFilterFlags();
  const TRecordStates& RootFilterFlags();
  // The table must have an entry (the not-null check "t").
  const TRecordStates& PropagatedFlags(const TTable& table);
  const std::map<TUID, TRecordStates>& ControlTableFlags();
  // The hops by which flags reached the table, its tables resolved in the data set; none without.
  std::vector<TJoinPathStep> PropagationStepsInto(const TTable& table);
  TRecordFilteredDefaultUninitialized TableControlBits(const TTable& table);
  int32_t VisibleRecordCount();
  // A negative record is not visible.
  bool IsRecordVisible(int32_t record) final;
  // The same on an item already initialized (or marked from outside).
  bool IsRecordVisibleInitialized(int32_t record) const {
    return record >= 0 && VisibilityScan().IsVisible(static_cast<size_t>(record));
  }
  TRecordFilteredDefaultUninitialized UnrelatedFlagsOf(const TUID& table) const;

  TVisibilityScan VisibilityScan() const final;
  TTableItem& VisibilityItem() final { return *this; }

  // Marks from outside: the number of root filters and of other filters that exclude the record; a
  // negative record is ignored.
  void SetRootExclusion(int32_t record, uint16_t filters);
  void SetFilterExclusion(int32_t record, uint16_t filters);
  // The filter exclusion of every record r below count set to filtersOf(r), as SetFilterExclusion
  // for each would, in one pass: a filter that marks the whole table pays no call per record.
  template <typename FiltersOf>
  void SetFilterExclusions(int32_t count, FiltersOf&& filtersOf) {
    if (count <= 0) return;
    MarkedFromOutside();
    const auto records = static_cast<size_t>(count);
    if (records > FFilterExclusions.size()) FFilterExclusions.resize(records, uint16_t{0});
    uint16_t* marks = FFilterExclusions.data();
    for (size_t r = 0; r < records; ++r) marks[r] = static_cast<uint16_t>(filtersOf(static_cast<int32_t>(r)));
  }
  // The flags exist only once one was set.
  void SetShowComplete(int32_t record, bool complete);

  // New whenever a mark is set or the item computes or loads its results, and never the same for two
  // items of the process: readers that keep results over the visible records compare it.
  uint64_t MarksGeneration() const final { return FMarksGeneration; }

  // With errors no record is visible to a tree; the texts are kept sorted. A failed computation's
  // errors count.
  bool HasErrors() const { return !ErrorMessages().empty(); }
  const std::set<std::string>& ErrorMessages() const final;
  void AddErrorMessage(std::string message) { FErrorMessages.insert(std::move(message)); }

 protected:
  void InitializeImpl() override;
  // Marks set from outside are inputs too: without them, a computation over other marks would take
  // what the data cache stored for the earlier ones, and so would every item computed from this one.
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;

 private:
  // Marks set from outside; they take the place of the computation.
  bool FMarkedFromOutside = false;
  std::vector<uint16_t> FRootExclusions;
  std::vector<uint16_t> FFilterExclusions;
  std::vector<uint8_t> FShowCompleteMarks;
  std::set<std::string> FErrorMessages;
  // Whether a root word is set: without one the scan leaves the root flags out.
  bool FAnyRootFiltered = false;
  // Whether a selection word may be set: without one (no control and no selection) the scan leaves the
  // selection flags out and every record counts as visible without a read of them.
  bool FAnySelectionFiltered = false;
  uint64_t FMarksGeneration = NewMarksGeneration();

  void MarkedFromOutside();
  void EnsureReadable();
  // The compare-to period filter among the controls and what the item compares with it.
  TComparePeriodContext ComparePeriodContext(const TDependencyCallback& deps) const;
  void ProcessControls(const TJoinGraph& graph, const TDependencyCallback& deps);
  void Propagate(const TJoinGraph& graph);
  void ApplyRootFilter(const TDependencyCallback& deps);
  void ApplyShowComplete(const TDependencyCallback& deps);
  void tofromResults(const TLoadSave& ToFrom, TStream& stream);
  static uint64_t NewMarksGeneration();
};

}  // namespace DudizezAzevoz
